/*
 * Keeps the local screen and the caller's terminal in step: colour, cursor and clearing operations
 * change a local cell grid and send the caller matching AVATAR or ANSI commands, or plain
 * characters that move the cursor. Two routes lead to the caller: Send puts raw bytes on the line
 * and leaves the local side to the method, while kit_.Write goes through the text device, which
 * moves the local cursor too. CurrentAttribute is the colour wanted and RemoteAttribute the one
 * the caller's terminal is taken to have; SendAttribute sends what differs. Until KitStarted is
 * set, colour, cursor and clearing operations stay local.
 */
#include "kit/io/screen.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "common/program_end.h"
#include "kit/call/exit_info.h"
#include "kit/call/node_files.h"
#include "kit/control/status_line.h"
#include "kit/io/fossil.h"
#include "kit/kit.h"
#include "platform/console/console.h"

namespace kevo {
namespace {

constexpr char kEscape = '\x1b';

std::string Avatar(std::uint8_t command) {
  return std::string{static_cast<char>(kAvatarCommand), static_cast<char>(command)};
}

// SGR parameters that turn the caller's attribute `remote` into `wanted`: a reset "0" only when
// intensity or blink must go off, then intensity, blink, foreground and background as needed.
std::string AnsiAttributeCode(std::uint8_t wanted, std::uint8_t remote) {
  const bool bold = wanted & kIntensityBit, blink = wanted & kBlinkBit;
  // ColourOrder turns the attribute's colour numbers into ANSI ones: background 1 becomes 4, so
  // going from 0x07 to 0x1F gives "1;44".
  const int foreground = ColourOrder[wanted & kForegroundBits];
  const int background = ColourOrder[(wanted & kBackgroundBits) >> 4];
  const bool reset = (!bold && (remote & kIntensityBit)) || (!blink && (remote & kBlinkBit));

  std::string list;
  bool foreground_changed, background_changed, bold_changed, blink_changed;
  if (reset) {
    list = "0;";
    // The reset leaves the terminal at foreground 7 on background 0, so the colours are compared
    // with those and not with `remote`. From 0x1F to 0x17 the result is "0;44": the background is
    // sent again although it did not change.
    foreground_changed = foreground != 7;
    background_changed = background != 0;
    bold_changed = bold;
    blink_changed = blink;
  } else {
    const std::uint8_t differs = wanted ^ remote;
    foreground_changed = differs & kForegroundBits;
    background_changed = differs & kBackgroundBits;
    bold_changed = differs & kIntensityBit;
    blink_changed = differs & kBlinkBit;
  }
  if (bold_changed && bold) list += "1;";
  if (blink_changed && blink) list += "5;";
  if (foreground_changed) list += {'3', static_cast<char>('0' + foreground), ';'};
  if (background_changed) list += {'4', static_cast<char>('0' + background), ';'};
  // Drops the last semicolon. The list must not be empty here, so `wanted` has to differ from
  // `remote`; SendAttribute returns early when they are equal.
  list.pop_back();
  return std::string{kEscape, '['} + list + 'm';
}

// The shortest ANSI code that moves the cursor from `from` to column x, row y; on equal length
// the absolute forms come first.
std::string AnsiCursorCode(ScreenPosition from, int x, int y) {
  const std::string csi{kEscape, '['};
  // The full form is always valid and is the one to beat. From column 1 to column 5 in row 1 it
  // takes 6 bytes, ";5H" after the CSI takes 5 and "4C" takes 4, so the relative move wins.
  std::string best = csi + std::to_string(y) + ';' + std::to_string(x) + 'H';
  auto consider = [&](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (x == 1) consider(csi + std::to_string(y) + 'H');
  if (y == 1) consider(csi + ';' + std::to_string(x) + 'H');
  if (x == 1 && y == 1) consider(csi + 'H');
  if (x == from.column) {
    consider(csi + std::to_string(std::abs(y - from.row)) + (y < from.row ? 'A' : 'B'));
  }
  if (y == from.row) {
    consider(csi + std::to_string(std::abs(x - from.column)) + (x < from.column ? 'D' : 'C'));
  }
  return best;
}

}  // namespace

// Writes the step through the text device while the distance that `distance` measures on the
// local screen is above 0. A write that brings the cursor no closer (output stopped by a stop
// key, a wrap in a narrow window) ends it, so the door cannot hang here.
template <typename Distance>
void Screen::WriteWhileCloser(std::string_view step, Distance distance) {
  for (int left = distance(); left > 0;) {
    kit_.Write(step);
    const int now = distance();
    if (now >= left) return;
    left = now;
  }
}

CallerTerminal Screen::Terminal() const {
  // AVATAR wins when both flags are set.
  if (kit_.state.UseAvatar) return CallerTerminal::kAvatar;
  if (kit_.state.UseAnsi) return CallerTerminal::kAnsi;
  return CallerTerminal::kPlain;
}

void Screen::LocalWrite(std::uint8_t ch) {
  if (ch == kBell) kit_.ports.console.Beep();
  local_.Write(ch, CurrentAttribute);
}

void Screen::LocalWrite(std::string_view text) {
  for (char ch : text) LocalWrite(static_cast<std::uint8_t>(ch));
}

bool Screen::StatusLineShown() const {
  return kit_.exit_info.StatusLinePage() != kNoStatusLinePage;
}

void Screen::Present() {
  kit_.ports.console.Present(local_);
}

void Screen::Send(std::string_view bytes) {
  kit_.fossil.SendString(bytes);
}

void Screen::SetForeground(std::uint8_t colour) {
  // Colours above 15 blink in the colour of their low four bits: 31 gives 0x0F plus the blink bit.
  // A colour up to 15 also switches an earlier blink off; the background stays.
  CurrentAttribute =
      (CurrentAttribute & kBackgroundBits) | (colour & 0x0F) | (colour > 15 ? kBlinkBit : 0);
  AfterColourChange();
}

void Screen::SetBackground(std::uint8_t colour) {
  CurrentAttribute = (CurrentAttribute & ~kBackgroundBits) | ((colour & 7) << 4);
  AfterColourChange();
}

void Screen::LowIntensity() {
  CurrentAttribute &= ~kIntensityBit;
  AfterColourChange();
}

void Screen::HighIntensity() {
  CurrentAttribute |= kIntensityBit;
  AfterColourChange();
}

void Screen::AfterColourChange() {
  // For a plain caller the colour changes on the local screen only.
  if (kit_.state.KitStarted && Terminal() != CallerTerminal::kPlain) SendAttribute();
}

void Screen::SendAttribute() {
  const std::uint8_t wanted = CurrentAttribute;
  if (wanted == RemoteAttribute) return;
  switch (Terminal()) {
    case CallerTerminal::kAvatar:
      // An AVATAR command ends insert mode at the terminal, so the flag goes off along with it.
      AvatarInsertMode = false;
      // ^V^B turns blink on; a change to steady needs a whole ^V^A.
      if ((wanted ^ RemoteAttribute) == kBlinkBit && (wanted & kBlinkBit)) {
        Send(Avatar(2));
      } else {
        // The attribute byte goes out without its blink bit and ^V^B adds the blink afterwards:
        // from 0x07 to 0x8F the caller gets ^V^A 0x0F, then ^V^B.
        Send(Avatar(1) + static_cast<char>(wanted & ~kBlinkBit));
        if (wanted & kBlinkBit) Send(Avatar(2));
      }
      break;
    case CallerTerminal::kAnsi:
      Send(AnsiAttributeCode(wanted, RemoteAttribute));
      break;
    case CallerTerminal::kPlain:
      return;
  }
  RemoteAttribute = wanted;
}

void Screen::GotoXY(int x, int y) {
  if (!kit_.state.KitStarted) {
    LocalGotoXY(x, y);
    return;
  }
  // Only the right and bottom limits are applied here; a column of 300 becomes the last column.
  x = std::min(x, kScreenColumns);
  y = std::min(y, LastDoorRow());
  const ScreenPosition from{CurrentColumn(), CurrentRow()};
  // Besides saving bytes, this keeps a relative ANSI move from being built with distance 0.
  if (x == from.column && y == from.row) return;
  switch (Terminal()) {
    case CallerTerminal::kAvatar:
      // Has to run before LocalGotoXY, because it works out the move from the current local
      // cursor.
      SendAvatarGotoXY(x, y);
      LocalGotoXY(x, y);
      break;
    case CallerTerminal::kAnsi:
      Send(AnsiCursorCode(from, x, y));
      LocalGotoXY(x, y);
      break;
    case CallerTerminal::kPlain:
      // No LocalGotoXY is needed: the characters written move the local cursor as well.
      WritePlainGotoXY(x, y);
      break;
  }
  Present();
}

void Screen::SendAvatarGotoXY(int x, int y) {
  AvatarInsertMode = false;
  const int column = CurrentColumn(), row = CurrentRow();
  if (x == column && y == row + 1) {
    Send(Avatar(4));  // ^V^D: down
  } else if (x == column && y == row - 1) {
    Send(Avatar(3));  // ^V^C: up
  } else if (y == row && x == column + 1) {
    Send(Avatar(6));  // ^V^F: right
  } else if (y == row && x == column - 1) {
    Send(Avatar(5));  // ^V^E: left
  } else {
    // The absolute form takes four bytes, the single steps above two. The row comes before the
    // column.
    Send(Avatar(8) + static_cast<char>(y) + static_cast<char>(x));  // ^V^H row column
  }
}

// Moves both screens with line ends, spaces and backspaces; the cursor cannot go up this way.
void Screen::WritePlainGotoXY(int x, int y) {
  // Line ends go first because they also change the column. From column 10, row 5 to column 5, row
  // 7, two line ends lead to column 1 and four spaces to column 5. The spaces overwrite what they
  // pass.
  WriteWhileCloser("\r\n", [&] { return y - CurrentRow(); });
  WriteWhileCloser(" ", [&] { return x - CurrentColumn(); });
  WriteWhileCloser("\b", [&] { return CurrentColumn() - x; });
}

void Screen::ClearScreen() {
  if (!kit_.state.KitStarted) {
    LocalClear();
    Present();
    return;
  }
  kit_.Write("");
  kit_.Write(":\b \b");
  // Both are set without SendAttribute because the sequence sent below carries the colour itself.
  // Later colour changes are then worked out from this attribute.
  CurrentAttribute = RemoteAttribute = kClearScreenAttribute;
  LocalClear();
  if (Terminal() == CallerTerminal::kAnsi) {
    Send("\x1b[0;36m\x1b[2J\x1b[H");
  } else {
    AvatarInsertMode = false;
    Send(Avatar(1) + static_cast<char>(kClearScreenAttribute) + static_cast<char>(kAvatarClear));
  }
  Present();
  kit_.node_files.AfterClearScreen();
}

void Screen::ClearToEndOfLine() {
  LocalClearToEndOfLine();
  if (kit_.state.KitStarted) {
    switch (Terminal()) {
      case CallerTerminal::kAvatar:
        AvatarInsertMode = false;
        Send(Avatar(7));
        break;
      case CallerTerminal::kAnsi:
        Send("\x1b[K");
        break;
      case CallerTerminal::kPlain:
        // Stops with the cursor on the last column, where one more space could wrap the line: from
        // column 78 two spaces are written. The cursor is not brought back.
        WriteWhileCloser(" ", [&] { return kScreenColumns - CurrentColumn(); });
        break;
    }
  }
  Present();
}

void Screen::RepeatChar(std::uint8_t ch, std::uint8_t count) {
  // The repeat code is three bytes long, so for one or two characters it would save nothing. A
  // count of 0 writes nothing.
  if (kit_.state.UseAvatar && count >= 3) {
    kit_.Write(std::string{static_cast<char>(kAvatarRepeat), static_cast<char>(ch),
                           static_cast<char>(count)});
    return;
  }
  const std::string one(1, static_cast<char>(ch));
  for (int i = 0; i < count; ++i) kit_.Write(one);
}

ScreenSaveBlock Screen::SaveScreenArea(std::uint8_t left, std::uint8_t top, std::uint8_t width,
                                       std::uint8_t height) {
  ScreenSaveBlock block;
  block.left = left;
  block.top = top;
  block.cursor_column = static_cast<std::uint8_t>(CurrentColumn());
  block.cursor_row = static_cast<std::uint8_t>(CurrentRow());
  block.width = width;
  block.height = height;
  // The attribute kept is the one the caller's terminal has, which can differ from
  // CurrentAttribute.
  block.attribute = RemoteAttribute;
  block.status_line_page = kit_.exit_info.StatusLinePage();
  try {
    // Reserving the whole area first means that a lack of memory shows here, where it becomes a
    // fatal run-time error, and not halfway through the copying.
    block.cells.reserve(static_cast<std::size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    RaiseFatal(RunError::kOutOfMemory, KEVO_HERE);
  }
  // Lines 24 and 25 as the door drew them, also when the status line covers them: a restore of
  // the whole screen puts the status line back over them.
  for (int row = top; row < top + height; ++row) {
    for (int column = left; column < left + width; ++column) {
      block.cells.push_back(kit_.status_line.DoorCell(column, row));
    }
  }
  return block;
}

// Puts back the local side only; nothing is sent to the caller. Both attributes take the saved
// value, so the next SendAttribute counts on the caller's terminal having that colour. Cells are
// read row by row, in the order SaveScreenArea stored them.
void Screen::RestoreScreenArea(ScreenSaveBlock block) {
  LocalGotoXY(block.cursor_column, block.cursor_row);
  CurrentAttribute = RemoteAttribute = block.attribute;
  auto cell = block.cells.cbegin();
  ScreenGrid& cells = local_.Cells();
  for (int row = block.top; row < block.top + block.height; ++row) {
    for (int column = block.left; column < block.left + block.width; ++column) {
      // Leaves only the inner loop, but the later rows stop here at once too, so a block with
      // fewer cells than its size says changes no cell beyond those it holds.
      if (cell == block.cells.cend()) break;
      cells.At(column, row) = *cell++;
    }
  }
  Present();
  // Only a block of full screen size brings the status page back; after a smaller one the status
  // line is not redrawn here.
  if (block.width == kScreenColumns && block.height == kScreenRows) {
    kit_.status_line.ShowStatusPage(block.status_line_page + kRedrawStatusPage);
  }
}

}  // namespace kevo
