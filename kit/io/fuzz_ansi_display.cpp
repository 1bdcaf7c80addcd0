// Fuzzes the local ANSI display: every byte a caller could be sent, shown on the 80 x 25 screen.
// The first byte sets the scene (bit 0 the status line, bit 1 AVATAR insert mode); the cursor must
// stay inside the text window after every byte. The same bytes shown all at once, with the screen
// read only at the end, must leave the same cells, cursor and colours.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/io/ansi_display.h"
#include "kit/io/screen_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kevo;
  if (size == 0) return 0;
  ScreenRig rig(Caller::kAnsi, (data[0] & 1) != 0);
  ScreenRig at_once(Caller::kAnsi, (data[0] & 1) != 0);
  rig.kit.screen.AvatarInsertMode = at_once.kit.screen.AvatarInsertMode = (data[0] & 2) != 0;
  const TextWindow window = rig.kit.screen.Local().Window();
  for (std::size_t i = 1; i < size; ++i) {
    rig.kit.ansi_display.AnsiDisplay(data[i]);
    const ScreenPosition cursor = rig.Cursor();
    if (cursor.column < window.left || cursor.column > window.right || cursor.row < window.top ||
        cursor.row > window.bottom || !(rig.kit.screen.Local().Window() == window)) {
      __builtin_trap();
    }
  }
  at_once.kit.ansi_display.AnsiDisplay(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const Screen& one_by_one = rig.kit.screen;
  const Screen& whole = at_once.kit.screen;
  if (!(whole.Local().Cells() == one_by_one.Local().Cells()) ||
      !(whole.Local().Cursor() == one_by_one.Local().Cursor()) ||
      whole.CurrentAttribute != one_by_one.CurrentAttribute ||
      whole.RemoteAttribute != one_by_one.RemoteAttribute) {
    __builtin_trap();
  }
  return 0;
}
