# Shared by the scripts: the project's root, the Debian packages it needs, and a build helper.
# shellcheck shell=bash

KEVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages that building, running and testing need.
KEVO_PACKAGES=(cmake make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
  libncurses-dev libfmt-dev pkgconf python3 python3-pyte tmux libfaketime
  dpkg-dev lintian clang-format)

# Installs the packages that are missing. Needs root (or sudo) on a fresh machine; says what it
# will install only once it can, and otherwise why it cannot.
kevo_ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "error: these Debian packages are missing: ${missing[*]}" >&2
      echo "Installing them needs root, and sudo is not installed: run, as root," >&2
      echo "  apt-get install ${missing[*]}" >&2
      return 1
    fi
    echo "These Debian packages are missing: ${missing[*]}"
    echo "Installing them needs root: asking sudo."
    if ! sudo -v; then
      echo "error: sudo refused, so the missing Debian packages cannot be installed; run, as" >&2
      echo "root, apt-get install ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "Installing Debian packages: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q ||
    { echo "error: apt-get update failed (its messages above say why)" >&2; return 1; }
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" ||
    { echo "error: apt-get install failed (its messages above say why)" >&2; return 1; }
}

kevo_jobs() { nproc 2>/dev/null || echo 2; }

# kevo_configure_build DIR [CMAKE ARGS...]: configures and builds the tree in DIR.
kevo_configure_build() {
  local dir=$1
  shift
  cmake -S "$KEVO_ROOT" -B "$dir" "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$(kevo_jobs)"
}
