#include "kit/io/ansi_display.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "kit/io/screen.h"
#include "platform/byte_set.h"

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

// Text and the sequences between it are taken a run and a whole sequence at a time; what they
// leave goes to the byte path.
void AnsiDisplayStage::AnsiDisplay(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t taken = 0;
    if (state_ == State::kText) {
      taken = TextAndSequences(bytes);
    } else if (state_ == State::kSequence) {
      taken = SequenceBytes(bytes);
    }
    if (taken == 0) {
      AnsiDisplay(static_cast<std::uint8_t>(bytes.front()));
      taken = 1;
    }
    bytes.remove_prefix(taken);
  }
}

// Each run of text, up to the byte that starts a sequence or sounds the bell, goes to the screen
// in one step, and each ESC [ with the common sequence after it is performed, until a byte wants
// the byte path (BEL, an ESC not followed by '[', another form of sequence, the end of the bytes
// inside one) or AVATAR insert mode pushes the line at each character. The bytes taken.
std::size_t AnsiDisplayStage::TextAndSequences(std::string_view bytes) {
  static constexpr ByteSet kNotText("\x1b\x07");
  if (screen_.AvatarInsertMode) return 0;
  LocalScreen& local = screen_.Local();
  std::size_t at = 0;
  for (;;) {
    const std::string_view rest = bytes.substr(at);
    const std::size_t run = kNotText.RunWithout(rest);
    if (run > 0) local.WriteText(rest.substr(0, run), screen_.CurrentAttribute);
    at += run;
    if (!bytes.substr(at).starts_with("\x1b[")) return at;
    StartSequence();
    at += 2;
    const std::size_t whole = WholeSequence(bytes.substr(at));
    if (whole == 0) return at;
    at += whole;
  }
}

// The bytes of the sequence under way, up to its end, an ESC or the end of the bytes.
std::size_t AnsiDisplayStage::SequenceBytes(std::string_view bytes) {
  if (count_ == 0 && !ignored_) {
    if (const std::size_t whole = WholeSequence(bytes)) return whole;
  }
  std::size_t taken = 0;
  while (taken < bytes.size() && state_ == State::kSequence && bytes[taken] != kEscape) {
    Sequence(static_cast<std::uint8_t>(bytes[taken++]));
  }
  return taken;
}

// The common form of a sequence, parameters of digits and semicolons up to the final byte, read
// in one pass when the bytes hold it whole; the bytes taken, final byte included. Any other form
// (a private marker, an intermediate byte, a parameter past 255 or beyond kMaxParameters, an
// ESC) and a sequence cut off by the end of the bytes take nothing here and go through Sequence
// a byte at a time, which the parameters written meanwhile do not disturb: Sequence begins each
// parameter afresh. Called at the start of the parameters.
std::size_t AnsiDisplayStage::WholeSequence(std::string_view bytes) {
  int count = 0, value = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto ch = static_cast<std::uint8_t>(bytes[at]);
    if (const unsigned digit = ch - unsigned{'0'}; digit < 10) {
      value = value * 10 + static_cast<int>(digit);
      if (value > kMaxParameterValue) return 0;
    } else if (ch == ';') {
      if (count == kMaxParameters) return 0;
      parameters_[count++] = static_cast<std::uint8_t>(value);
      value = 0;
    } else if (IsParameterOrIntermediate(ch) || ch == kEscape) {
      return 0;
    } else {
      // Every byte before the final one was a digit or a semicolon: a parameter was begun.
      if (at > 0) {
        if (count == kMaxParameters) return 0;
        parameters_[count++] = static_cast<std::uint8_t>(value);
      }
      count_ = count;
      state_ = State::kText;
      Perform(ch);
      return at + 1;
    }
  }
  return 0;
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
  state_ = State::kSequence;
}

// A parameter is 0 from its beginning until its digits come.
void AnsiDisplayStage::BeginParameter() {
  ++count_;
  if (count_ <= kMaxParameters) parameters_[count_ - 1] = 0;
}

void AnsiDisplayStage::AddDigit(int digit) {
  if (count_ == 0) BeginParameter();
  if (count_ > kMaxParameters) return;
  const int value = parameters_[count_ - 1] * 10 + digit;
  if (value > kMaxParameterValue) {
    state_ = State::kText;  // the sequence ends here and does nothing
    return;
  }
  parameters_[count_ - 1] = static_cast<std::uint8_t>(value);
}

void AnsiDisplayStage::NextParameter() {
  if (count_ == 0) BeginParameter();
  if (count_ <= kMaxParameters) BeginParameter();
}

int AnsiDisplayStage::Count() const {
  return count_ == 0 ? 1 : Parameter(1);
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

namespace {

// What each parameter of CSI ... m does to the attribute: it keeps the bits of `keep` and sets
// those of `set`. Parameter 25 sets the foreground that the caller's terminal had before the
// sequence, which is not in the table.
struct Rendition {
  std::uint8_t keep;
  std::uint8_t set;
};
constexpr std::uint8_t kAllBut(std::uint8_t bits) {
  return static_cast<std::uint8_t>(~bits);
}
constexpr std::array<Rendition, AnsiDisplayStage::kMaxParameterValue + 1> kRenditions = [] {
  std::array<Rendition, AnsiDisplayStage::kMaxParameterValue + 1> table{};
  // Filled here rather than by default member values, which GCC 12 reads as zero when it folds
  // a read of the table at a constant index.
  table.fill({0xFF, 0});  // a parameter not named below changes nothing
  for (int colour = 0; colour < 8; ++colour) {
    table[30 + colour] = {kAllBut(kForegroundBits), ColourOrder[colour]};
    table[40 + colour] = {kAllBut(kBackgroundBits),
                          static_cast<std::uint8_t>(ColourOrder[colour] << 4)};
  }
  table[0] = table[27] = {0, kDefaultAttribute};
  table[1] = {0xFF, kIntensityBit};
  table[2] = table[22] = {kAllBut(kIntensityBit), 0};
  table[4] = {kBackgroundBits, 1};  // underline shows as blue
  table[5] = {0xFF, kBlinkBit};
  table[7] = {0, 0x70};
  table[8] = {0, 0};
  table[24] = {kBackgroundBits, kForegroundBits};
  return table;
}();
constexpr int kRestoreForeground = 25;

}  // namespace

void AnsiDisplayStage::SelectGraphicRendition() {
  if (count_ == 0) BeginParameter();
  const std::uint8_t before = screen_.RemoteAttribute;
  std::uint8_t a = screen_.CurrentAttribute;
  const int last = std::min(count_, kMaxParameters);
  for (int i = 0; i < last; ++i) {
    const int p = parameters_[i];
    const Rendition rendition =
        p == kRestoreForeground
            ? Rendition{kBackgroundBits,
                        static_cast<std::uint8_t>(before & (kForegroundBits | kIntensityBit))}
            : kRenditions[p];
    a = static_cast<std::uint8_t>((a & rendition.keep) | rendition.set);
  }
  screen_.CurrentAttribute = screen_.RemoteAttribute = a;
}

}  // namespace kevo
