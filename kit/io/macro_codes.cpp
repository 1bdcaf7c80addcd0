#include "kit/io/macro_codes.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "common/bytes.h"
#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/bbs_file.h"
#include "kit/call/display_files.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/format_date.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/control/pause.h"
#include "kit/io/fossil.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/files.h"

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

// Caller and system data for the ^F and ^K codes.

using DataText = std::string (*)(Kit& kit);

struct DataCode {
  char code;
  DataText text;
};

std::string Number(std::int64_t value) {
  return NumberToText(static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max())));
}

std::string OnOff(Kit& kit, bool on) {
  return kit.language.GetText(on ? 117 : 118);
}

bool Bit(std::uint8_t flags, int bit) {
  return (flags >> bit) & 1;
}

std::string CallerDate(Kit& kit, std::string_view date) {
  return FormatDate(kit.language, kit.exit_info, date, 0);
}

// Downloads per upload: the divisor counts one more than the uploads, so that a caller without
// uploads divides by 1. A damaged record with -1 uploads would divide by zero; it divides by 1.
std::string Ratio(std::int32_t downloads, std::int32_t uploads) {
  std::int64_t divisor = static_cast<std::int64_t>(uploads) + 1;
  if (divisor == 0) divisor = 1;
  return Number(downloads / divisor);
}

std::string FirstWord(std::string_view name) {
  return std::string(name.substr(0, name.find(' ')));
}

std::string MessageBaseFile(Kit& kit, std::string_view name) {
  return DirWithBackslash(kit.config_ra.MessageBasePath()) + std::string(name);
}

void CloseOrFail(File& file) {
  if (file.Close() != 0) RaiseFatal(RunError::kReadError, KEVO_HERE);
}

// "MsgInfo.Bbs": a word of its first 6-byte record; "0" when the file cannot be opened. A file
// that opens but holds no whole record is a read error, as for any record file.
std::string MessageInfoWord(Kit& kit, std::size_t offset) {
  constexpr std::size_t kRecordSize = 6;
  std::unique_ptr<File> file =
      OpenSharedForReading(kit.ports.files, MessageBaseFile(kit, "MsgInfo.Bbs"));
  if (!file) return "0";
  std::array<std::uint8_t, kRecordSize> record{};
  if (ReadIntoImage(*file, record) != kRecordSize) RaiseFatal(RunError::kReadError, KEVO_HERE);
  CloseOrFail(*file);
  return Number(GetU16(record, offset));
}

// "Users.Bbs": the number of whole 1016-byte user records; "0" when the file cannot be opened.
std::string UserCount(Kit& kit) {
  constexpr std::int64_t kUserRecordSize = 1016;
  std::unique_ptr<File> file =
      OpenSharedForReading(kit.ports.files, MessageBaseFile(kit, "Users.Bbs"));
  if (!file) return "0";
  SizeResult size = file->Size();
  if (!size.ok()) RaiseFatal(RunError::kReadError, KEVO_HERE);
  CloseOrFail(*file);
  return Number(size.size / kUserRecordSize);
}

// The name of group number `group` (1-based) from "FGROUPS.RA" or "MGROUPS.RA": in the start
// directory, else in the system directory; empty when neither opens or the record is not there.
std::string GroupName(Kit& kit, char kind, std::uint16_t group) {
  constexpr std::size_t kRecordSize = 153, kNameOffset = 2;
  if (group == 0) return {};
  const std::string name = std::string(1, kind) + "GROUPS.RA";
  std::unique_ptr<File> file = OpenSharedForReading(
      kit.ports.files, kit.state.StartDirectory + name, kit.state.SystemDirectory + name);
  if (!file) return {};
  std::array<std::uint8_t, kRecordSize> record{};
  IoResult read{};
  if (file->Seek(static_cast<std::int64_t>(group - 1) * kRecordSize) == 0)
    read = file->Read(record);
  file->Close();
  if (!read.ok() || read.count != kRecordSize) return {};
  return GetShortString(record, kNameOffset, kRecordSize - kNameOffset - 1);
}

std::string DayName(Kit& kit) {
  return kit.language.GetText(static_cast<std::uint16_t>(251 + kit.ports.clock.Today().weekday));
}

const ExitInfo& Info(const Kit& kit) {
  return kit.exit_info;
}

// ^K codes that give a text; those that act are handled by MacroCodes::SystemData.
constexpr std::array kSystemDataCodes{
    DataCode{'1', [](Kit& k) { return Number(Info(k).MessageArea()); }},
    DataCode{'2', [](Kit& k) { return Number(Info(k).FileArea()); }},
    DataCode{'A', [](Kit& k) { return Number(Info(k).TotalSystemCalls()); }},
    DataCode{'B', [](Kit& k) { return Info(k).LastCallerName(); }},
    DataCode{'C', [](Kit& k) { return MessageInfoWord(k, 4); }},
    DataCode{'D', [](Kit& k) { return MessageInfoWord(k, 0); }},
    DataCode{'E', [](Kit& k) { return MessageInfoWord(k, 2); }},
    DataCode{'F', [](Kit& k) { return Number(Info(k).NumberOfPages()); }},
    DataCode{'G', [](Kit& k) { return DayName(k); }},
    DataCode{'H', [](Kit& k) { return UserCount(k); }},
    DataCode{'I', [](Kit& k) { return TimeText(k.ports.clock, false, false); }},
    DataCode{'J', [](Kit& k) { return CallerDate(k, TodayText(k.ports.clock)); }},
    DataCode{'M', [](Kit& k) { return Number(Info(k).ElapsedMinutes()); }},
    DataCode{'N', [](Kit&) { return std::string("00"); }},
    DataCode{'O', [](Kit& k) { return Number(Info(k).TimeLimit()); }},
    DataCode{'P', [](Kit&) { return std::string("00"); }},
    DataCode{'R', [](Kit& k) { return Number(Info(k).BaudRate()); }},
    DataCode{'S', [](Kit& k) { return DayName(k).substr(0, 3); }},
    DataCode{'V', [](Kit& k) { return Info(k).EventStartTime(); }},
    DataCode{'W', [](Kit& k) { return PadLeft(Number(k.state.NodeNumber), 2, '0'); }},
};

// ^F codes.
constexpr std::array kCallerDataCodes{
    DataCode{'A', [](Kit& k) { return Info(k).UserName(); }},
    DataCode{'B', [](Kit& k) { return Info(k).UserLocation(); }},
    DataCode{'C', [](Kit&) { return std::string("Unknown"); }},
    DataCode{'D', [](Kit& k) { return Info(k).DataPhone(); }},
    DataCode{'E', [](Kit& k) { return Info(k).VoicePhone(); }},
    DataCode{'F', [](Kit& k) { return CallerDate(k, Info(k).LastCallDate()); }},
    DataCode{'G', [](Kit& k) { return Info(k).LastCallTime(); }},
    DataCode{'H', [](Kit& k) { return FlagsText(Info(k).UserFlags(0)); }},
    DataCode{'I', [](Kit& k) { return FlagsText(Info(k).UserFlags(1)); }},
    DataCode{'J', [](Kit& k) { return FlagsText(Info(k).UserFlags(2)); }},
    DataCode{'K', [](Kit& k) { return FlagsText(Info(k).UserFlags(3)); }},
    DataCode{'L', [](Kit& k) { return Number(Info(k).NetmailCredit()); }},
    DataCode{'M', [](Kit& k) { return Number(Info(k).MessagesPosted()); }},
    DataCode{'N', [](Kit& k) { return Number(Info(k).HighestRead()); }},
    DataCode{'O', [](Kit& k) { return Number(Info(k).SecurityLevel()); }},
    DataCode{'P', [](Kit& k) { return Number(Info(k).TimesCalled()); }},
    DataCode{'Q', [](Kit& k) { return Number(Info(k).UploadCount()); }},
    DataCode{'R', [](Kit& k) { return Number(Info(k).UploadKilobytes()); }},
    DataCode{'S', [](Kit& k) { return Number(Info(k).DownloadCount()); }},
    DataCode{'T', [](Kit& k) { return Number(Info(k).DownloadKilobytes()); }},
    DataCode{'U', [](Kit& k) { return Number(Info(k).ElapsedMinutes()); }},
    DataCode{'V', [](Kit& k) { return Number(Info(k).ScreenLength()); }},
    DataCode{'W', [](Kit& k) { return FirstWord(Info(k).UserName()); }},
    DataCode{'X', [](Kit& k) { return OnOff(k, Bit(Info(k).UserAttributes(), 3)); }},
    DataCode{'Y', [](Kit& k) { return OnOff(k, Bit(Info(k).UserAttributes(), 2)); }},
    DataCode{'Z', [](Kit& k) { return OnOff(k, Bit(Info(k).UserAttributes(), 1)); }},
    DataCode{'0', [](Kit& k) { return OnOff(k, Bit(Info(k).UserAttributes(), 6)); }},
    DataCode{'1', [](Kit& k) { return OnOff(k, Bit(Info(k).UserAttributes(), 7)); }},
    DataCode{'2', [](Kit& k) { return OnOff(k, Bit(Info(k).UserAttributes2(), 0)); }},
    DataCode{'8', [](Kit& k) { return OnOff(k, Bit(Info(k).UserAttributes2(), 1)); }},
    DataCode{';', [](Kit& k) { return OnOff(k, Bit(Info(k).UserAttributes2(), 2)); }},
    DataCode{'(', [](Kit& k) { return OnOff(k, Bit(Info(k).UserAttributes2(), 7)); }},
    DataCode{'3', [](Kit& k) { return Info(k).UserHandle(); }},
    DataCode{'4', [](Kit& k) { return CallerDate(k, Info(k).FirstCallDate()); }},
    DataCode{'5', [](Kit& k) { return CallerDate(k, Info(k).BirthDate()); }},
    DataCode{'6', [](Kit& k) { return CallerDate(k, Info(k).SubscriptionDate()); }},
    DataCode{'<',
             [](Kit& k) {
               return k.language.GetText(static_cast<std::uint16_t>(476 + Info(k).DateFormat()));
             }},
    DataCode{'=', [](Kit& k) { return OnOff(k, !Info(k).ForwardTo().empty()); }},
    DataCode{'>',
             [](Kit& k) {
               std::string forward = Info(k).ForwardTo();
               return forward.empty() ? k.language.GetText(489) : forward;
             }},
    DataCode{'?', [](Kit& k) { return Ratio(Info(k).DownloadCount(), Info(k).UploadCount()); }},
    DataCode{'@',
             [](Kit& k) { return Ratio(Info(k).DownloadKilobytes(), Info(k).UploadKilobytes()); }},
    DataCode{'[', [](Kit& k) { return Number(Info(k).DownloadLimit()); }},
    DataCode{'\\', [](Kit& k) { return k.language.LanguageName; }},
    DataCode{']', [](Kit& k) { return Info(k).UserComment(); }},
    DataCode{'$', [](Kit& k) { return Info(k).UserAddress1(); }},
    DataCode{'%', [](Kit& k) { return Info(k).UserAddress2(); }},
    DataCode{'&', [](Kit& k) { return Info(k).UserAddress3(); }},
    DataCode{
        '\'',
        [](Kit& k) { return k.language.GetText(static_cast<std::uint16_t>(651 + Info(k).Sex())); }},
    DataCode{'!', [](Kit& k) { return std::string(1, Info(k).DefaultProtocol()); }},
    DataCode{'#', [](Kit& k) { return GroupName(k, 'F', Info(k).FileGroup()); }},
    DataCode{')', [](Kit& k) { return GroupName(k, 'M', Info(k).MessageGroup()); }},
    DataCode{'*', [](Kit& k) { return Number(Info(k).FileGroup()); }},
    DataCode{'+', [](Kit& k) { return Number(Info(k).MessageGroup()); }},
};

template <std::size_t N>
std::string LookUp(const std::array<DataCode, N>& table, Kit& kit, char code) {
  for (const DataCode& entry : table) {
    if (entry.code == code) return entry.text(kit);
  }
  return {};
}

std::string SystemDataText(Kit& kit, char code) {
  return LookUp(kSystemDataCodes, kit, code);
}
std::string CallerDataText(Kit& kit, char code) {
  return LookUp(kCallerDataCodes, kit, code);
}

}  // namespace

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
    return CallerData(UpCaseChar(ch));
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

std::string MacroCodes::DataCodeText(char prefix, char code) {
  const char u = UpCaseChar(code);
  if (prefix == kSystemDataPrefix) return SystemData(u, false);
  if (prefix == kCallerDataPrefix) return CallerData(u);
  return {};
}

// The ^K codes that act rather than give a text.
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
      return SystemDataText(kit_, code);
  }
}

std::string MacroCodes::CallerData(char code) {
  return CallerDataText(kit_, code);
}

}  // namespace kevo
