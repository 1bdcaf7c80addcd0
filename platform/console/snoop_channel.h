// The channel between a running door and the sysop's viewers (kevo-snoop): a Unix-domain stream
// socket named after the door's node in the run directory.
//
// The viewer speaks first, with one of two hellos: kWatchHello (it only watches) or kKeysHello
// (it also sends keys). After a hello that takes keys, each key is a message of its own: 'K' and
// the key's PC characters, one character for an ordinary key, #0 and the scan code for an extended
// key, so that keys from two sources never interleave inside one key. Any other byte ends the
// viewer's connection.
//
// The door sends whole screens, each as 'S', the cursor's column and row (1-based), and the 80 x
// 25 cells row after row, each as its cp437 character and its PC attribute. The door sends a
// viewer the newest screen it has whenever the viewer has taken the one before, so a viewer that
// reads slowly skips screens instead of holding the door up.
#pragma once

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
static_assert(kWatchHello.size() == kKeysHello.size());
inline constexpr char kKeyMessage = 'K';
inline constexpr char kScreenMessage = 'S';
inline constexpr std::size_t kScreenFrameSize = 3 + 2 * kScreenColumns * kScreenRows;

// The run directory: KEVO_RUN_DIR, or /tmp/kevo-UID (the effective user's id) when it is unset,
// so that a door started by a service and a sysop's login shell find the same one.
std::string SnoopRunDirectory(const Environment& environment);

// The socket of a node in a run directory, and the node of a socket's file name ("node5": 5).
std::string NodeSocketPath(std::string_view run_directory, int node);
std::optional<int> NodeOfSocketName(std::string_view name);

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

}  // namespace kevo
