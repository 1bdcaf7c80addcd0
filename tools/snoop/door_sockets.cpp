/*
 * Finds the sockets of running doors and connects to them, checking the user at both steps. Open
 * settles the run directory and the user its doors must belong to, and the object it returns
 * carries both: Sockets lists that directory, and Connect holds the listening process against that
 * user. A missing directory gives an object that lists no sockets.
 */
#include "tools/snoop/door_sockets.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

namespace kevo {

namespace {

// The user whose name a run directory of the default's form carries ("kevo-1000": 1000).
std::optional<uid_t> NamedUser(const std::string& directory) {
  const std::string file_name = std::filesystem::path(directory).filename().string();
  std::string_view name = file_name;
  constexpr std::string_view kPrefix = "kevo-";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  uid_t user = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), user);
  // The whole rest of the name must be a number that fits: "kevo-10x" and "kevo-" name no user.
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return user;
}

// kevo-snoop's own user; root may watch any user's doors, so for root the user whose name the
// run directory carries, or else its owner.
uid_t DoorsUser(const std::string& directory, const struct stat& status) {
  if (::geteuid() != 0) return ::geteuid();
  return NamedUser(directory).value_or(status.st_uid);
}

}  // namespace

ValueOrReason<DoorSockets> DoorSockets::Open(const Environment& environment) {
  std::string directory = SnoopRunDirectory(environment);
  struct stat status {};
  // lstat looks at a link itself, not at its target. Only ENOENT means that the directory is
  // missing; after another error the checks below still run.
  if (::lstat(directory.c_str(), &status) != 0 && errno == ENOENT) {
    return DoorSockets(std::move(directory), false, ::geteuid());
  }
  const uid_t doors_user = DoorsUser(directory, status);
  if (std::optional<std::string> refused = RunDirectoryDistrust(directory, doors_user)) {
    return Reason{*refused};
  }
  return DoorSockets(std::move(directory), true, doors_user);
}

std::vector<DoorSocket> DoorSockets::Sockets() const {
  std::vector<DoorSocket> sockets;
  if (!exists_) return sockets;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
    std::optional<NodeSocketName> name = ParseNodeSocketName(entry.path().filename().string());
    // The error argument keeps is_socket from throwing when an entry vanishes during the listing;
    // such an entry is left out.
    if (name && entry.is_socket(error)) sockets.push_back({std::move(*name), entry.path()});
  }
  std::sort(sockets.begin(), sockets.end(), [](const DoorSocket& one, const DoorSocket& other) {
    return std::tie(one.name.node, one.name.installation) <
           std::tie(other.name.node, other.name.installation);
  });
  return sockets;
}

ValueOrReason<std::optional<int>> DoorSockets::Connect(const DoorSocket& socket) const {
  sockaddr_un address;
  if (!SocketAddress(socket.path, address)) return Reason{socket.path + ": the path is too long"};
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Reason{std::string("socket: ") + std::strerror(errno)};
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Saved first, because close() may change errno.
    const int error = errno;
    ::close(fd);
    // The socket file is gone, or is left over with nobody listening: no door, which is an empty
    // result and not a failure.
    if (error == ENOENT || error == ECONNREFUSED) return std::optional<int>();
    return Reason{socket.path + ": " + std::strerror(error)};
  }
  const std::optional<uid_t> listener = PeerUser(fd);
  // Runs before the descriptor is handed out, so nothing has been sent to a listener that is
  // refused. With doors of user 1000, listeners of user 1000 and root pass and one of user 1001
  // does not.
  if (!listener || (*listener != doors_user_ && *listener != 0)) {
    ::close(fd);
    return Reason{"refused " + socket.path + ": it is not a door of user " +
                  std::to_string(doors_user_) + " but " +
                  (listener ? "a process of user " + std::to_string(*listener)
                            : std::string("a process of an unknown user"))};
  }
  // The caller now owns the descriptor and must close it.
  return std::optional<int>(fd);
}

}  // namespace kevo
