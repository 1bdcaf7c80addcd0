// The channel between a running door and the sysop's viewers (kevo-snoop): a Unix-domain stream
// socket in the run directory, named after the door's BBS installation and node ("demo.node1"),
// so that the doors of several BBSes run by one user keep their own sockets.
//
// The viewer speaks first, with one of three hellos: kWatchHello (it only watches), kKeysHello
// (it also sends keys) or kInfoHello (it asks who is on). After a hello that takes keys, each key
// is a message of its own: 'K' and the key's PC characters, one character for an ordinary key, #0
// and the scan code for an extended key, so that keys from two sources never interleave inside
// one key. Any other byte ends the viewer's connection, and so does a hello that has not come
// within kHelloMilliseconds.
//
// The door sends whole screens, each as 'S', the cursor's column and row (1-based), and the 80 x
// 25 cells row after row, each as its cp437 character and its PC attribute. The door sends a
// viewer the newest screen it has whenever the viewer has taken the one before, so a viewer that
// reads slowly skips screens instead of holding the door up. To kInfoHello the door answers with
// one info message, 'I' and two texts, each as its length in one byte and its cp437 bytes: the
// caller's name and what the caller is doing; then it closes the connection.
//
// The run directory is trusted only when it is a directory (not a link) of the doors' own user
// that group and others may not enter: a socket there is then the door's own. The door makes it
// when it is missing and never changes the mode of one it finds. Both ends also check the peer's
// user id as the kernel gives it (SO_PEERCRED): a door serves only its own user and root, and a
// viewer talks only to a door of the run directory's user or root.
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console/console.h"

namespace kevo {

class Environment;

inline constexpr std::string_view kWatchHello = "SNOOP1W\n";
inline constexpr std::string_view kKeysHello = "SNOOP1K\n";
inline constexpr std::string_view kInfoHello = "SNOOP1I\n";
static_assert(kWatchHello.size() == kKeysHello.size() && kInfoHello.size() == kKeysHello.size());
inline constexpr std::int64_t kHelloMilliseconds = 3000;
inline constexpr char kKeyMessage = 'K';
inline constexpr char kScreenMessage = 'S';
inline constexpr char kInfoMessage = 'I';
inline constexpr std::size_t kScreenFrameSize = 3 + 2 * kScreenColumns * kScreenRows;

// The run directory: KEVO_RUN_DIR, or /tmp/kevo-UID (the effective user's id) when it is unset,
// so that a door started by a service and a sysop's login shell find the same one.
std::string SnoopRunDirectory(const Environment& environment);

// Why the run directory cannot be trusted as the doors of the owner's user keep it, or nothing
// when it can.
std::optional<std::string> RunDirectoryDistrust(const std::string& directory, uid_t owner);

// The installation's name as a socket's name carries it: KEVO_INSTALLATION, or else the last
// component of the BBS's system directory (a POSIX or DOS path), with every byte but a letter, a
// digit, '-' and '_' made '_', at most kInstallationNameSize of them; "bbs" when there is none.
inline constexpr std::size_t kInstallationNameSize = 32;
std::string InstallationName(const Environment& environment, std::string_view system_directory);

// A door's socket: its installation and node ("demo.node5": demo, 5).
struct NodeSocketName {
  std::string installation;
  int node = 0;
  friend bool operator==(const NodeSocketName&, const NodeSocketName&) = default;
};
std::string NodeSocketPath(std::string_view run_directory, const NodeSocketName& name);
std::optional<NodeSocketName> ParseNodeSocketName(std::string_view file_name);

// The address of a Unix-domain socket at the path; false when the path is too long for one.
bool SocketAddress(const std::string& path, sockaddr_un& address);

// The peer's user id on a connected Unix-domain socket; nothing when the kernel cannot tell.
std::optional<uid_t> PeerUser(int fd);

// One screen as the door sends it.
std::string EncodeScreenFrame(const ScreenGrid& grid, ScreenPosition cursor);

// Takes the door's bytes in as they arrive and keeps the newest whole screen.
class ScreenFrameReader {
 public:
  // False when the bytes are not screens (the peer is no door).
  bool Feed(std::string_view bytes);
  // True once per newest screen: a screen has come since the last Take.
  bool Take(ScreenGrid& grid, ScreenPosition& cursor);

 private:
  std::string partial_;
  ScreenGrid grid_;
  ScreenPosition cursor_;
  bool fresh_ = false;
};

// Who is on a node, as the door tells a viewer that asks: texts of at most 255 bytes each.
struct NodeActivity {
  std::string caller;
  std::string doing;
  friend bool operator==(const NodeActivity&, const NodeActivity&) = default;
};
std::string EncodeNodeActivity(const NodeActivity& activity);
// The activity from the door's whole answer; nothing while the bytes are not (yet) one.
std::optional<NodeActivity> DecodeNodeActivity(std::string_view bytes);

}  // namespace kevo
