#include "kit/io/ansi_display.h"

#include <algorithm>

#include "common/text.h"
#include "kit/io/screen.h"

namespace kevo {
namespace {

constexpr std::uint8_t kEscape = 27, kTab = 9;

bool IsDigit(std::uint8_t ch) {
  return ch >= '0' && ch <= '9';
}

// The bytes that may stand between ESC [ and the final byte: parameter bytes 0x30-0x3F (digits,
// ':', ';', '<' '=' '>' '?') and intermediate bytes 0x20-0x2F.
bool IsParameterOrIntermediate(std::uint8_t ch) {
  return ch >= 0x20 && ch <= 0x3F;
}

// Bytes that move the cursor or sound instead of taking a cell, so insert mode leaves the line.
bool TakesNoCell(std::uint8_t ch) {
  return ch == kBell || ch == kBackspace || ch == kTab || ch == kLineFeed ||
         ch == kCarriageReturn || ch == kEscape;
}

}  // namespace

void AnsiDisplayStage::AnsiDisplay(std::uint8_t ch) {
  if (ch == kEscape) {
    state_ = State::kEscape;
    return;
  }
  switch (state_) {
    case State::kText:
      Show(ch);
      break;
    case State::kEscape:
      // Only ESC [ starts a sequence; ESC and any other byte is taken and does nothing.
      if (ch == '[') {
        StartSequence();
      } else {
        state_ = State::kText;
      }
      break;
    case State::kSequence:
      Sequence(ch);
      break;
  }
}

void AnsiDisplayStage::AnsiDisplay(std::string_view bytes) {
  // The bytes that start a sequence or sound the bell, which a run leaves to the byte path.
  constexpr ByteSet kNotText("\x1b\x07");
  while (!bytes.empty()) {
    const std::size_t run =
        state_ == State::kText && !screen_.AvatarInsertMode ? kNotText.RunWithout(bytes) : 0;
    if (run > 0) {
      screen_.Local().WriteText(bytes.substr(0, run), screen_.CurrentAttribute);
      bytes.remove_prefix(run);
    } else {
      AnsiDisplay(static_cast<std::uint8_t>(bytes.front()));
      bytes.remove_prefix(1);
    }
  }
}

void AnsiDisplayStage::Show(std::uint8_t ch) {
  if (screen_.AvatarInsertMode && !TakesNoCell(ch)) screen_.Local().ShiftRowRight();
  screen_.LocalWrite(ch);
}

void AnsiDisplayStage::Sequence(std::uint8_t ch) {
  if (!IsParameterOrIntermediate(ch)) {
    state_ = State::kText;
    if (!ignored_) Perform(ch);
  } else if (ignored_) {
    return;
  } else if (IsDigit(ch)) {
    AddDigit(ch - '0');
  } else if (ch == ';') {
    NextParameter();
  } else {
    ignored_ = true;  // a private marker, ':' or an intermediate byte
  }
}

void AnsiDisplayStage::StartSequence() {
  ignored_ = false;
  count_ = 0;
  parameters_.fill(0);
  state_ = State::kSequence;
}

void AnsiDisplayStage::AddDigit(int digit) {
  if (count_ == 0) count_ = 1;
  if (count_ > kMaxParameters) return;
  const int value = parameters_[count_ - 1] * 10 + digit;
  if (value > kMaxParameterValue) {
    state_ = State::kText;  // the sequence ends here and does nothing
    return;
  }
  parameters_[count_ - 1] = static_cast<std::uint8_t>(value);
}

void AnsiDisplayStage::NextParameter() {
  if (count_ == 0) count_ = 1;
  if (count_ <= kMaxParameters) ++count_;
}

int AnsiDisplayStage::Count() {
  if (count_ == 0) parameters_[0] = 1;
  return Parameter(1);
}

void AnsiDisplayStage::Perform(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'H':  // CSI row ; column H: cursor position
    case 'f':
      MoveCursorTo(Parameter(2), Parameter(1));
      break;
    case 'A':  // CSI n A: cursor up
    case 'B':  // CSI n B: cursor down
    case 'C':  // CSI n C: cursor right
    case 'D':  // CSI n D: cursor left
      MoveCursor(final_byte);
      break;
    case 'J':  // CSI 2 J: clear the screen; other forms do nothing
      if (Parameter(1) == 2) screen_.LocalClear();
      break;
    case 'K':  // CSI K: clear to the end of the line, whatever the parameter
      screen_.LocalClearToEndOfLine();
      break;
    case 'L':  // CSI n L: insert lines
      for (int n = Count(); n > 0; --n) screen_.LocalInsertLine();
      break;
    case 'M':  // CSI n M: delete lines
      for (int n = Count(); n > 0; --n) screen_.LocalDeleteLine();
      break;
    case 'm':  // CSI ... m: select graphic rendition
      SelectGraphicRendition();
      break;
    case 's':  // CSI s: save the cursor position
      saved_column_ = screen_.CurrentColumn();
      saved_row_ = screen_.CurrentRow();
      break;
    case 'u':  // CSI u: restore the cursor position
      screen_.LocalGotoXY(saved_column_, saved_row_);
      break;
    default:
      break;
  }
}

// The cursor stops at the window's edge, as it does on the caller's terminal: art moves it right
// by more than the line has left to reach the last column.
void AnsiDisplayStage::MoveCursor(std::uint8_t direction) {
  const int n = Count();
  switch (direction) {
    case 'A':
      screen_.LocalMoveCursor(0, -n);
      break;
    case 'B':
      screen_.LocalMoveCursor(0, n);
      break;
    case 'C':
      screen_.LocalMoveCursor(n, 0);
      break;
    case 'D':
      screen_.LocalMoveCursor(-n, 0);
      break;
  }
}

// A position past the window's edge stops at the edge, as a terminal takes it.
void AnsiDisplayStage::MoveCursorTo(int column, int row) {
  const TextWindow& window = screen_.Local().Window();
  screen_.LocalGotoXY(std::clamp(column, 1, window.Width()), std::clamp(row, 1, window.Height()));
}

void AnsiDisplayStage::SelectGraphicRendition() {
  if (count_ == 0) count_ = 1;
  const std::uint8_t before = screen_.RemoteAttribute;
  std::uint8_t& a = screen_.CurrentAttribute;
  const int last = std::min(count_, kMaxParameters);
  for (int i = 1; i <= last; ++i) {
    const int p = Parameter(i);
    if (p == 0 || p == 27) {
      a = kDefaultAttribute;
    } else if (p == 1) {
      a |= kIntensityBit;
    } else if (p == 2 || p == 22) {
      a &= ~kIntensityBit;
    } else if (p == 4) {  // underline shows as blue
      a = (a & kBackgroundBits) | 1;
    } else if (p == 5) {
      a |= kBlinkBit;
    } else if (p == 7) {
      a = 0x70;
    } else if (p == 8) {
      a = 0;
    } else if (p == 24) {
      a = (a & kBackgroundBits) | kForegroundBits;
    } else if (p == 25) {
      a = (a & kBackgroundBits) | (before & (kForegroundBits | kIntensityBit));
    } else if (p >= 30 && p <= 37) {
      a = (a & ~kForegroundBits) | ColourOrder[p - 30];
    } else if (p >= 40 && p <= 47) {
      a = (a & ~kBackgroundBits) | (ColourOrder[p - 40] << 4);
    }
  }
  screen_.RemoteAttribute = a;
}

}  // namespace kevo
