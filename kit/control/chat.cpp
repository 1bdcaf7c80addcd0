#include "kit/control/chat.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "kit/control/call_watch.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/io/macro_codes.h"
#include "kit/io/screen.h"
#include "kit/io/text_device.h"
#include "kit/kit.h"

namespace kevo {
namespace {

constexpr std::uint16_t kTextChatBegins = 69, kTextChatEnded = 71;
constexpr char kBackspaceKey = 8, kEnterKey = 13, kEscapeKey = 27;

// Bytes that a terminal acts on instead of showing (ANSI's and AVATAR's controls): a cell that
// holds one is drawn again as a blank.
bool IsActedOn(std::uint8_t ch) {
  constexpr std::string_view kActedOn("\x00\x07\x08\x09\x0a\x0c\x0d\x16\x19\x1b", 10);
  return kActedOn.find(static_cast<char>(ch)) != std::string_view::npos;
}

// The time does not count while the chat runs, and counts again as it did before, however the
// chat ends.
class TimeStopped {
 public:
  explicit TimeStopped(CallWatch& watch) : watch_(watch), was_frozen_(watch.TimeFrozen) {
    watch_.TimeFrozen = true;
  }
  ~TimeStopped() { watch_.TimeFrozen = was_frozen_; }
  TimeStopped(const TimeStopped&) = delete;
  TimeStopped& operator=(const TimeStopped&) = delete;

 private:
  CallWatch& watch_;
  bool was_frozen_;
};

void SetColour(Kit& kit, std::uint8_t attribute) {
  kit.screen.CurrentAttribute = attribute;
  kit.screen.SendAttribute();
}

// One key of either side, in that side's colour.
void WriteChatKey(Kit& kit, char key, std::uint8_t attribute) {
  SetColour(kit, attribute);
  if (key == kEnterKey) {
    kit.Write("\r\n");
  } else if (key == kBackspaceKey) {
    if (kit.screen.CurrentColumn() > 1) kit.Write("\b \b");
  } else {
    kit.Write(PlainText(std::string_view(&key, 1)));
  }
}

void Converse(Kit& kit) {
  KeyInput& keys = kit.keys;
  for (;;) {
    const PcKey key = keys.ReadPcKey();
    const bool sysop = keys.LastKeyLocal;
    if (key.Extended()) {
      if (!sysop) continue;
      if (key.scan_code == kScanAltC) return;
      // The chat runs as a hotkey, so the others reach it as keys: they act here as anywhere.
      if (key.scan_code < kHotkeySlots && keys.HotkeyTable[key.scan_code]) {
        keys.HotkeyTable[key.scan_code]();
      }
      continue;
    }
    if (key.key == kEscapeKey) return;
    WriteChatKey(kit, key.key, sysop ? kSysopChatAttribute : kCallerChatAttribute);
  }
}

// The saved rows again, on both screens through the same bytes: each row up to its last cell that
// a clear screen would not have left, a run of cells of one colour at a time. The last cell of
// the screen is left out, since writing it scrolls a terminal.
void DrawAgain(Kit& kit, const ScreenSaveBlock& saved) {
  Screen& screen = kit.screen;
  screen.ClearScreen();
  const Cell cleared = screen.Local().Cells().At(1, 1);
  for (int row = 0; row < saved.height; ++row) {
    auto begin = saved.cells.begin() + row * saved.width;
    auto end = begin + saved.width;
    if (saved.top + row == kScreenRows) --end;
    while (end != begin && *(end - 1) == cleared) --end;
    if (begin == end) continue;
    screen.GotoXY(saved.left, saved.top + row);
    while (begin != end) {
      const std::uint8_t attribute = begin->attribute;
      std::string run;
      for (; begin != end && begin->attribute == attribute; ++begin) {
        run += IsActedOn(begin->character) ? ' ' : static_cast<char>(begin->character);
      }
      SetColour(kit, attribute);
      SendAndDisplay(kit, run);
    }
  }
  screen.GotoXY(saved.cursor_column, saved.cursor_row);
  SetColour(kit, saved.attribute);
}

}  // namespace

void InstallChatHotkey(Kit& kit) {
  kit.keys.HotkeyTable[kScanAltC] = [&kit] { SysopChat(kit); };
}

void SysopChat(Kit& kit) {
  TimeStopped time_stopped(kit.call_watch);
  Screen& screen = kit.screen;
  const ScreenSaveBlock saved =
      screen.SaveScreenArea(1, 1, kScreenColumns, static_cast<std::uint8_t>(screen.LastDoorRow()));
  const std::uint8_t attribute = screen.CurrentAttribute;
  screen.ClearScreen();
  SetColour(kit, kSysopChatAttribute);
  kit.Write(kit.language.GetText(kTextChatBegins) + "\r\n\r\n");
  Converse(kit);
  if (screen.Terminal() == CallerTerminal::kPlain) {
    SetColour(kit, kSysopChatAttribute);
    kit.Write("\r\n" + kit.language.GetText(kTextChatEnded) + "\r\n");
    SetColour(kit, attribute);
  } else {
    DrawAgain(kit, saved);
    screen.CurrentAttribute = attribute;
  }
}

}  // namespace kevo
