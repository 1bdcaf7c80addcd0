#include "kit/io/macro_codes.h"

#include <algorithm>

#include "common/text.h"
#include "kit/call/display_files.h"
#include "kit/call/ra_records.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/control/pause.h"
#include "kit/io/data_codes.h"
#include "kit/io/fossil.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "platform/byte_set.h"

namespace kevo {
namespace {

constexpr char kMarker = 'x';  // first character of a collector that is collecting
constexpr char kNameEnd = '|';
constexpr char kColon = ':';

// Characters that may follow the code letter: signs, commas, digits and the closing colon.
bool IsArgumentChar(char u) {
  return u == '+' || u == ',' || u == '-' || (u >= '0' && u <= '9') || u == kColon;
}

bool IsCodeLetter(char u) {
  return (u >= 'A' && u <= 'H') || u == 'L' || u == 'S' || u == 'X' || u == 'Y';
}

CodeArgument ParseArgument(std::string_view text) {
  return {TextToNumber(text), !text.empty() && (text.front() == '+' || text.front() == '-')};
}

// Cursor positions and counts are bytes; a value beyond a byte's range goes to its nearest end
// rather than wrapping, so "`X+300:" reaches the right edge instead of an arbitrary column.
std::uint8_t SaturatedByte(std::int64_t value) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

// A position argument: relative ones count from the cursor; the result is at least 1.
std::uint8_t Position(const CodeArgument& argument, int current) {
  std::int64_t position = argument.value;
  if (argument.relative) position += current;
  return SaturatedByte(std::max<std::int64_t>(position, 1));
}

// Appends to a collector, dropping what goes beyond its capacity.
void Collect(std::string& collector, std::size_t capacity, char ch) {
  if (collector.size() < capacity) collector.push_back(ch);
}

}  // namespace

std::string PlainText(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (char ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    if (ch == kBackquote) {
      plain += "``";
    } else if (code >= ' ' || ch == '\r' || ch == '\n') {
      plain += ch;
    }
  }
  return plain;
}

BackquoteCollector::Step BackquoteCollector::Collect(char ch) {
  const char u = UpCaseChar(ch);
  if (!IsArgumentChar(u) && !IsCodeLetter(u) && u != kBackquote) {
    Step abandoned{MacroBuffer + ch, {}};
    MacroBuffer.clear();
    return abandoned;
  }
  if (MacroBuffer.size() < kCapacity) MacroBuffer.push_back(ch);
  const bool bad_letter = MacroBuffer.size() == 2 && !IsCodeLetter(u);
  const bool bad_argument = MacroBuffer.size() > 2 && !IsArgumentChar(MacroBuffer.back());
  if (bad_letter || bad_argument) {
    // Two backquotes are the way to write one.
    Step abandoned{MacroBuffer == "``" ? std::string(1, kBackquote) : MacroBuffer, {}};
    MacroBuffer.clear();
    return abandoned;
  }
  if (ch != kColon) return {};
  // A full buffer has dropped the colon, so the last kept character goes with it.
  Step completed{{}, MacroBuffer.substr(1, MacroBuffer.size() - 2)};
  MacroBuffer.clear();
  return completed;
}

BackquoteCode ParseBackquoteCode(std::string_view code) {
  BackquoteCode parsed;
  if (code.empty()) return parsed;
  parsed.letter = UpCaseChar(code.front());
  std::string_view arguments = code.substr(1);
  const bool two_numbers = parsed.letter == 'G' || parsed.letter == 'D';
  const std::size_t comma = two_numbers ? arguments.find(',') : std::string_view::npos;
  parsed.first = ParseArgument(arguments.substr(0, comma));
  if (comma != std::string_view::npos) parsed.second = ParseArgument(arguments.substr(comma + 1));
  return parsed;
}

std::string MacroCodes::ExpandMacroChar(char ch) {
  if (ch == kBackquote || backquote.Collecting()) {
    BackquoteCollector::Step step = backquote.Collect(ch);
    if (!step.code.empty()) PerformBackquoteCode(ParseBackquoteCode(step.code));
    return step.shown;
  }
  return ControlPath(ch);
}

// The backquote and the control characters that SingleControlChar acts on.
bool MacroCodes::PassesOthers() const {
  return !backquote.Collecting() && !CallerDataPrefix && !SystemDataPrefix &&
         ColourDigits.empty() && TextNumberDigits.empty() && DisplayFileName.empty() &&
         CommandText.empty();
}

void MacroCodes::PerformBackquoteCode(const BackquoteCode& code) {
  Screen& screen = kit_.screen;
  const auto colour = static_cast<std::uint8_t>(code.first.value & 0xFF);
  switch (code.letter) {
    case 'A':  // `An: colour for a caller who can show one; no change at all otherwise
      if (kit_.state.UseAnsi || kit_.state.UseAvatar) {
        screen.CurrentAttribute = colour;
        screen.SendAttribute();
      }
      break;
    case 'B':  // `Bn: background
      screen.SetBackground(colour);
      break;
    case 'D':  // `Dk,n: the character with code k, n times
      screen.RepeatChar(static_cast<std::uint8_t>(code.first.value & 0xFF),
                        SaturatedByte(code.second.value));
      break;
    case 'E':  // `E: clear to the end of the line
      screen.ClearToEndOfLine();
      break;
    case 'F':  // `Fn: foreground, 16 and above blink
      screen.SetForeground(colour);
      break;
    case 'G':
    case 'X':
    case 'Y':
      MoveCursor(code);
      break;
    case 'H':  // `H: high intensity
      screen.HighIntensity();
      break;
    case 'L':  // `L: low intensity
      screen.LowIntensity();
      break;
    case 'S':  // `S: clear the screen
      screen.ClearScreen();
      break;
    default:  // `C: centring belongs to the start of a delivery; nothing to do here
      break;
  }
}

// `Gx,y: column and row; `Xx: column; `Yy: row. A relative argument counts from the cursor. An
// absolute 0 becomes 1 as well: the screen has no column or row 0, and a caller's terminal takes
// 0 as 1 where the local cursor would not move at all.
void MacroCodes::MoveCursor(const BackquoteCode& code) {
  Screen& screen = kit_.screen;
  const int column = screen.CurrentColumn();
  const int row = screen.CurrentRow();
  switch (code.letter) {
    case 'G':
      screen.GotoXY(Position(code.first, column), Position(code.second, row));
      break;
    case 'X':
      screen.GotoXY(Position(code.first, column), row);
      break;
    default:
      screen.GotoXY(column, Position(code.first, row));
      break;
  }
}

// Collectors and prefixes in their order of precedence, then the single control characters.
std::string MacroCodes::ControlPath(char ch) {
  if (CollectUpToBar(DisplayFileName, ch, &MacroCodes::EndDisplayFileName)) return {};
  if (CollectUpToBar(CommandText, ch, &MacroCodes::EndCommandText)) return {};
  if (!ColourDigits.empty()) {
    Collect(ColourDigits, kColourDigitsCapacity, UpCaseChar(ch));
    if (ColourDigits.size() == kColourDigitsCapacity) EndColourDigits();
    return {};
  }
  if (!TextNumberDigits.empty()) {
    Collect(TextNumberDigits, kTextNumberDigitsCapacity, UpCaseChar(ch));
    if (TextNumberDigits.size() == kTextNumberDigitsCapacity) return EndTextNumberDigits();
    return {};
  }
  if (SystemDataPrefix) {
    SystemDataPrefix = false;
    return SystemData(UpCaseChar(ch), true);
  }
  if (CallerDataPrefix) {
    CallerDataPrefix = false;
    return DataCodeText(kit_, kCallerDataPrefix, ch);
  }
  return SingleControlChar(ch);
}

// A display-file name or a command is collected up to '|', which ends it.
bool MacroCodes::CollectUpToBar(std::string& collector, char ch, void (MacroCodes::*end)()) {
  if (collector.empty()) return false;
  if (ch == kNameEnd) {
    (this->*end)();
  } else {
    Collect(collector, kNameCapacity, ch);
  }
  return true;
}

std::string MacroCodes::SingleControlChar(char ch) {
  switch (ch) {
    case '\x01':  // ^A: wait for Enter from either side
      kit_.keys.WaitForKeyIn("\r");
      return {};
    case kCallerDataPrefix:  // ^F
      CallerDataPrefix = true;
      return {};
    case '\x07':  // ^G: a bell for the caller only
      kit_.fossil.SendChar(7);
      return {};
    case kSystemDataPrefix:  // ^K
      SystemDataPrefix = true;
      return {};
    case '\x17':  // ^W: one second, keys and the call still served
      Pause(kit_, 1000);
      return {};
    case '\x18':  // ^X: a command up to '|', when the BBS lets texts start programs
      if (kit_.config_ra.AllowExecMacro() && !UntrustedText) CommandText = std::string(1, kMarker);
      return {};
    case '\x1a':  // ^Z: end-of-file mark, dropped
      return {};
    default:
      return std::string(1, ch);
  }
}

// Each collector is emptied before its code acts: the action may write output of its own, which
// passes this stage again and must not be taken for more of the name or command.
void MacroCodes::EndDisplayFileName() {
  const std::string name = DisplayFileName.substr(1);
  DisplayFileName.clear();
  if (display_nesting_ >= kMaxDisplayNesting) return;
  ++display_nesting_;
  struct Done {
    int& depth;
    ~Done() { --depth; }
  } done{display_nesting_};
  DisplayFiles& display = kit_.display_files;
  if (display.Displaying) {
    display.ShowDisplayFile(name, "", display.DisplayOption);
  } else {
    display.ShowDisplayFile(name, "sS", 1);
  }
}

void MacroCodes::EndCommandText() {
  const std::string command = CommandText.substr(1);
  CommandText.clear();
  if (!RunExternal) return;
  Screen& screen = kit_.screen;
  ScreenSaveBlock saved = screen.SaveScreenArea(1, 1, kScreenColumns, kScreenRows);
  screen.LocalClear();
  RunExternal(command);
  screen.RestoreScreenArea(std::move(saved));
}

// ^K[hh: the attribute, whatever the caller's terminal.
void MacroCodes::EndColourDigits() {
  const std::uint8_t attribute = HexToByte(std::string_view(ColourDigits).substr(1));
  ColourDigits.clear();
  kit_.screen.CurrentAttribute = attribute;
  kit_.screen.SendAttribute();
}

// ^K]nnn: language text nnn.
std::string MacroCodes::EndTextNumberDigits() {
  const std::int32_t number = TextToNumber(std::string_view(TextNumberDigits).substr(1));
  TextNumberDigits.clear();
  return kit_.language.GetText(static_cast<std::uint16_t>(number));
}

// The ^K codes that act rather than give a text; the others give their data code's text.
std::string MacroCodes::SystemData(char code, bool perform) {
  switch (code) {
    case 'X':  // ^KX: hang up
      if (perform && !kit_.state.LocalCall) kit_.fossil.SetDtr(false);
      return {};
    case '\\':  // ^K\: clear to the end of the line
      if (perform) kit_.screen.ClearToEndOfLine();
      return {};
    case '[':  // ^K[hh: colour digits follow
      if (perform) ColourDigits = std::string(1, kMarker);
      return {};
    case ']':  // ^K]nnn: a language text number follows
      if (perform) TextNumberDigits = std::string(1, kMarker);
      return {};
    case '!':  // ^K!name|: a display file
      if (perform && !UntrustedText) DisplayFileName = std::string(1, kMarker);
      return {};
    default:
      return DataCodeText(kit_, kSystemDataPrefix, code);
  }
}

}  // namespace kevo
