/*
 * Judges a directory from a single lstat, and makes missing ones only below a directory that
 * passes. MakeOwnDirectory climbs from the wanted path to the nearest ancestor that exists, has
 * OwnDirectoryDistrust judge that one, then creates the names it collected on the way. For both,
 * an empty optional is the good outcome.
 */
#include "platform/own_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kevo {

namespace {

std::string OctalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::optional<std::string> OwnDirectoryDistrust(const std::string& path, uid_t owner,
                                                OthersMay others) {
  struct stat status {};
  // lstat looks at the link itself; stat would follow it, and the symbolic link test could never
  // be true.
  if (::lstat(path.c_str(), &status) != 0) {
    return std::string("cannot be looked at: ") + std::strerror(errno);
  }
  if (S_ISLNK(status.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(status.st_mode)) return "is not a directory";
  if (status.st_uid != owner) {
    return "belongs to user " + std::to_string(status.st_uid) + ", not to user " +
           std::to_string(owner);
  }
  // Tested before the write bits, so under kNothing mode 0775 is reported as open, not as
  // writable: 0775 & 077 is 075.
  if (others == OthersMay::kNothing && (status.st_mode & 077) != 0) {
    return "is open to other users (mode " + OctalMode(status.st_mode) + ")";
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "may be written by group or others (mode " + OctalMode(status.st_mode) + ")";
  }
  return std::nullopt;
}

std::optional<std::string> MakeOwnDirectory(const std::string& path) {
  namespace fs = std::filesystem;
  std::vector<fs::path> missing;
  fs::path existing = fs::path(path).lexically_normal();
  std::error_code failed;
  while (fs::symlink_status(existing, failed).type() == fs::file_type::not_found) {
    missing.push_back(existing);
    if (!existing.has_relative_path()) break;
    existing = existing.parent_path();
  }
  if (missing.empty()) return std::nullopt;
  if (std::optional<std::string> distrust = OwnDirectoryDistrust(existing.string())) {
    return "cannot make " + path + ": " + existing.string() + " " + *distrust;
  }
  // The deepest name was collected first: for a/b/c the vector holds a/b/c, a/b, a, and mkdir
  // needs the parent before the child.
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
    // A path that ends in a slash is collected both as a/b/ and as a/b, so the second mkdir meets
    // EEXIST.
    if (::mkdir(made->c_str(), 0700) != 0 && errno != EEXIST) {
      return "cannot make " + made->string() + ": " + std::strerror(errno);
    }
  }
  return std::nullopt;
}

}  // namespace kevo
