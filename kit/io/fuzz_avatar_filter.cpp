// Fuzzes the AVATAR stage: bytes a door or a display file could write pass AvatarFilter, go to the
// caller and are shown by the local ANSI display. The first byte picks the caller's terminal
// (bits 0-1) and the status line (bit 2); the rest is cut into write calls, each a length byte and
// that many bytes. After every write the window is the door's own and the cursor is inside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/io/screen_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kevo;
  if (size == 0) return 0;
  constexpr Caller kCallers[] = {Caller::kPlain, Caller::kAnsi, Caller::kAvatar, Caller::kBoth};
  ScreenRig rig(kCallers[data[0] & 3], (data[0] & 4) != 0);
  const TextWindow window = rig.kit.screen.Local().Window();
  const char* text = reinterpret_cast<const char*>(data);
  for (std::size_t i = 1; i < size;) {
    const std::size_t length = std::min<std::size_t>(data[i], size - i - 1);
    rig.kit.Write(std::string_view(text + i + 1, length));
    i += length + 1;
    const ScreenPosition cursor = rig.Cursor();
    if (!(rig.kit.screen.Local().Window() == window) || cursor.column < window.left ||
        cursor.column > window.right || cursor.row < window.top || cursor.row > window.bottom) {
      __builtin_trap();
    }
    rig.link.sent.clear();
  }
  return 0;
}
