#include "kit/control/status_line.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "kit/call/exit_info.h"
#include "kit/call/node_files.h"
#include "kit/call/ra_records.h"
#include "kit/control/format_date.h"
#include "kit/control/language.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console/console.h"

namespace kevo {
namespace {

constexpr std::uint8_t kFirstPage = 1, kCallerPage = 1;
constexpr std::size_t kLineWidth = kScreenColumns;
constexpr int kLastDoorRowWithPage = kScreenRows - 2;

constexpr std::string_view kChatMarker = "[WANTS CHAT]";
constexpr int kChatMarkerColumn = 57;

constexpr std::uint8_t kDayMonthNameYear = 4;  // the date format of page 2

// The fixed texts of pages 6 and 7 are kept in the program only in their stored, scrambled form.
// Scrambling and unscrambling are the same step: position i mixes with the scrambled character
// before it.
constexpr char MixChar(char c, char scrambled_before, std::size_t i) {
  return static_cast<char>(c ^ scrambled_before ^ static_cast<char>(i));
}

template <std::size_t N>
consteval std::array<char, N> Stored(const char (&text)[N]) {
  static_assert(N - 1 <= kShortStringCapacity);
  std::array<char, N> stored{};
  stored[0] = static_cast<char>(N - 1);
  for (std::size_t i = 1; i < N; ++i) stored[i] = MixChar(text[i - 1], stored[i - 1], i);
  return stored;
}

template <std::size_t N>
std::string UnscrambleStored(const std::array<char, N>& stored) {
  return Unscramble(std::string_view(stored.data(), stored.size()));
}

// Page 6: a notice of the kit's version, each line centred.
constexpr auto kNoticeLineA = Stored("This door was made with the KEVO door kit, version 3.00");
constexpr auto kNoticeLineB =
    Stored("KEVO v3.00: RemoteAccess doors on Linux, with the caller watched all the way");

// Page 7: the caller's EMSI data. The label for a call without EMSI, then those of the mailer or
// terminal's name (line 24) and of the rest of it (line 25).
constexpr auto kNoEmsiLabel = Stored("No EMSI session on this call");
constexpr auto kEmsiSoftwareLabel = Stored("EMSI software : ");
constexpr auto kEmsiVersionLabel = Stored("Version       : ");

// Page 9: the sysop's keys. Characters 24 and 25 are the up and down arrows of code page 437. The
// F keys named are those of the pages with facts on them, and F10, which takes the line away.
constexpr std::string_view kHelpLineA =
    "ALT: [C]hat [E]dit [J]Dos shell [H]angup [L]ockOut [N]extOn [Q]uit to BBS";
constexpr std::string_view kHelpLineB =
    "     [S]ecurity [O]verride Paging  \x18-Inc Time \x19-Dec Time [F1-F7]=Stats [F10]=Off";

std::string Pad(std::string_view text, std::size_t width) {
  return PadRightSpaces(text, static_cast<std::uint8_t>(width));
}

std::string Number(std::int32_t value) {
  return NumberToText(value);
}

std::string Centred(std::string_view text) {
  const std::size_t half = text.size() / 2;
  return std::string(half < kLineWidth / 2 ? kLineWidth / 2 - half : 0, ' ') + std::string(text);
}

}  // namespace

std::string Unscramble(std::string_view stored) {
  if (stored.empty()) return {};
  std::string s(stored.substr(0, 1 + static_cast<std::uint8_t>(stored[0])));
  for (std::size_t i = s.size() - 1; i >= 1; --i) s[i] = MixChar(s[i], s[i - 1], i);
  return s.substr(1);
}

std::uint8_t StatusLine::StatusColour() const {
  const ConfigRa& config = kit_.config_ra;
  return static_cast<std::uint8_t>(config.StatusLineForeground() +
                                   16 * config.StatusLineBackground());
}

std::uint8_t StatusLine::ChatMarkerColour() const {
  const ConfigRa& config = kit_.config_ra;
  return static_cast<std::uint8_t>(config.ChatMarkerForeground() +
                                   16 * config.ChatMarkerBackground()) |
         kBlinkBit;
}

void StatusLine::ShowStatusPage(std::uint8_t p) {
  ExitInfo& record = kit_.exit_info;
  if (p == record.StatusLinePage()) return;
  if (p > kNoStatusLinePage) p -= kRedrawStatusPage;
  if (p < kFirstPage || p > kNoStatusLinePage) return;

  if (p == kNoStatusLinePage) {
    GiveBackDoorRows();
  } else {
    StatusPageLines lines = BuildPage(p);
    ScreenWriteAt(1, kStatusLineRowA, Pad(lines.a, kLineWidth), StatusColour());
    ScreenWriteAt(1, kStatusLineRowB, Pad(lines.b, kLineWidth), StatusColour());
  }
  if (p == kCallerPage && record.WantsChat()) WriteChatMarker();
  FitWindowToPage(p);
  record.SetStatusLinePage(p);
}

void StatusLine::WriteChatMarker() {
  ScreenWriteAt(kChatMarkerColumn, kStatusLineRowB, kChatMarker, ChatMarkerColour());
}

std::string StatusLine::ClockField() {
  return "[Time:" + TimeText(kit_.ports.clock, false, false) + "]";
}

void StatusLine::FitWindowToPage(std::uint8_t p) {
  Screen& screen = kit_.screen;
  const int x = screen.CurrentColumn();
  int y = screen.CurrentRow();
  if (p == kNoStatusLinePage) {
    screen.SetTextWindow(1, 1, kScreenColumns, kScreenRows);
  } else {
    if (y > kLastDoorRowWithPage) y = kLastDoorRowWithPage;
    screen.SetTextWindow(1, 1, kScreenColumns, kLastDoorRowWithPage);
  }
  screen.LocalGotoXY(x, y);
  screen.Present();
}

void StatusLine::ScreenWriteAt(int x, int y, std::string_view text, std::uint8_t attribute) {
  if (x < 1 || x > kScreenColumns || y < 1 || y > kScreenRows) return;
  text = text.substr(0, std::min<std::size_t>(text.size(), kScreenColumns - x + 1));
  if (y >= kStatusLineRowA) KeepDoorRows();
  ScreenGrid& cells = kit_.screen.Local().Cells();
  for (std::size_t i = 0; i < text.size(); ++i) {
    cells.At(x + static_cast<int>(i), y) = {static_cast<std::uint8_t>(text[i]), attribute};
  }
  kit_.screen.Present();
}

void StatusLine::KeepDoorRows() {
  if (covering_) return;
  const ScreenGrid& cells = kit_.screen.Local().Cells();
  for (int column = 1; column <= kScreenColumns; ++column) {
    door_rows_[column - 1] = cells.At(column, kStatusLineRowA);
    door_rows_[kScreenColumns + column - 1] = cells.At(column, kStatusLineRowB);
  }
  covering_ = true;
}

// Where nothing covered the lines, they are the door's already.
void StatusLine::GiveBackDoorRows() {
  if (!covering_) return;
  ScreenGrid& cells = kit_.screen.Local().Cells();
  for (int column = 1; column <= kScreenColumns; ++column) {
    cells.At(column, kStatusLineRowA) = door_rows_[column - 1];
    cells.At(column, kStatusLineRowB) = door_rows_[kScreenColumns + column - 1];
  }
  covering_ = false;
  kit_.screen.Present();
}

Cell StatusLine::DoorCell(int column, int row) {
  if (covering_ && row >= kStatusLineRowA && row <= kStatusLineRowB && column >= 1 &&
      column <= kScreenColumns) {
    return door_rows_[(row - kStatusLineRowA) * kScreenColumns + column - 1];
  }
  return kit_.screen.Local().Cells().At(column, row);
}

StatusPageLines StatusLine::BuildPage(std::uint8_t p) {
  switch (p) {
    case 1:
      return CallerPage();
    case 2:
      return ContactPage();
    case 3:
      return TransferPage();
    case 4:
      return SystemPage();
    case 5:
      return MessagePage();
    case 6:
      return {Centred(UnscrambleStored(kNoticeLineA)), Centred(UnscrambleStored(kNoticeLineB))};
    case 7:
      return EmsiPage();
    case 8:
      return {"   ", "   "};  // a blank bar in the status colour
    case 9:
      return {std::string(kHelpLineA), std::string(kHelpLineB)};
    default:
      return {};
  }
}

// Page 1: the caller and the connection. The minutes left start in column 23 of line B; the call
// monitor rewrites them and the chat marker in place.
StatusPageLines StatusLine::CallerPage() {
  const ExitInfo& record = kit_.exit_info;
  std::string a =
      CutTo(record.UserName() + " of " + record.UserLocation() + " at " + Number(record.BaudRate()),
            kLineWidth);
  if (record.ErrorFreeConnect()) {
    std::string correction = kit_.modem_ra.ErrorCorrectedText();
    if (!correction.starts_with('/')) a += '/';
    a += correction;
  }
  a += " bps";
  if (record.EmsiSession()) a = Pad(CutTo(a, 50), 51) + "[EMSI]";
  a = Pad(CutTo(a, 57), 58) + "[PAGE " + (kit_.node_files.SysopAvailable() ? "ON" : "OFF") + "]";
  a = Pad(a, 69) + "[Line:" + PadLeftSpaces(Number(kit_.state.NodeNumber), 2) + "]";

  std::string b = "Security: " + Pad(Number(record.SecurityLevel()), 5) +
                  " Time: " + Number(record.TimeLimit()) + " mins ";
  if (record.SysopNext()) b = Pad(b, 38) + "[SN]";
  if (record.RipMode()) {
    b = Pad(b, 43) + "[RIP]";
  } else {
    if (kit_.state.UseAnsi) b = Pad(b, 43) + "[ANSI]";
    if (kit_.state.UseAvatar) b = Pad(b, 50) + "[AVT]";
  }
  b = Pad(b, 69) + "[F9]=Help";
  return {a, b};
}

// Page 2: contact and history.
StatusPageLines StatusLine::ContactPage() {
  const ExitInfo& record = kit_.exit_info;
  auto date = [this](const std::string& text) {
    return FormatDate(kit_.language, kit_.exit_info, text, kDayMonthNameYear);
  };
  std::string a = CutTo(Pad("Voice#: " + record.VoicePhone(), 22), 29) +
                  "Last Call    : " + record.LastCallTime() + " on " + date(record.LastCallDate()) +
                  "  First Call : " + date(record.FirstCallDate());
  std::string b = CutTo(Pad("Data #: " + record.DataPhone(), 22), 29) +
                  "Times Called : " + Number(record.TimesCalled());
  b = Pad(b, 47) + "Age : " + Number(CallerAge());
  b = Pad(b, 58) + "Birthdate : " + date(record.BirthDate());
  return {a, b};
}

// Page 3: transfers and the four flag sets.
StatusPageLines StatusLine::TransferPage() {
  const ExitInfo& record = kit_.exit_info;
  std::string a = "UpLoads: " + Number(record.UploadKilobytes()) + "k, " +
                  Number(record.UploadCount()) + " files";
  a = Pad(a, 32) + "Downloads: " + Number(record.DownloadKilobytes()) + "k, " +
      Number(record.DownloadCount()) + " files";
  std::string b = "Flags:";
  constexpr std::array<std::string_view, 4> kSetLabels{" (A):", "  (B):", "  (C):", "  (D):"};
  for (std::size_t set = 0; set < kSetLabels.size(); ++set) {
    b += std::string(kSetLabels[set]) + FlagsText(record.UserFlags(set));
  }
  return {a, b};
}

// Page 4: the system. The clock at column 68 of line A is rewritten by the call monitor.
StatusPageLines StatusLine::SystemPage() {
  const ExitInfo& record = kit_.exit_info;
  std::string a = "Last Caller: " + record.LastCallerName() +
                  "    Total System Calls : " + Number(record.TotalSystemCalls());
  a = Pad(a, kStatusClockColumn - 1) + ClockField();
  std::string b = record.EventStatus() == 1 ? "Next Event: " + record.EventStartTime() + ", " +
                                                  "errlvl: " + Number(record.EventErrorLevel())
                                            : std::string("Next Event: none, errlvl: 0");
  std::string comment = Trim(record.UserComment());
  if (!comment.empty()) b += ", Com: " + comment;
  return {a, b};
}

// Page 5: messages and language. The language's name ends in column 65 when there is room.
StatusPageLines StatusLine::MessagePage() {
  const ExitInfo& record = kit_.exit_info;
  const std::string& language = kit_.language.LanguageName;
  std::string a = "Msgs posted    : " + Number(record.MessagesPosted());
  a = Pad(a, 29) + "Highread : " + Number(record.HighestRead());
  a = Pad(a, 65 - std::min<std::size_t>(language.size(), 65)) + language;
  a = Pad(a, 67) + "Group : " + Number(record.UserGroup());
  std::string b = "Netmail credit : " + Number(record.NetmailCredit());
  b = Pad(b, 29) + "Handle   : " + record.UserHandle();
  return {a, b};
}

// Page 7: the caller's EMSI data. A name too long for line 24 goes on in line 25 from its last
// word, and the requests end in column 79.
StatusPageLines StatusLine::EmsiPage() {
  const ExitInfo& record = kit_.exit_info;
  StatusPageLines lines{UnscrambleStored(kNoEmsiLabel), ""};
  if (!record.EmsiSession()) return lines;
  const std::string software = record.EmsiSoftware();
  lines.a = CutTo(UnscrambleStored(kEmsiSoftwareLabel) + software, kLineWidth);
  if (software.find(' ') != std::string::npos) {
    const std::size_t last_space = lines.a.rfind(' ');
    lines.b = lines.a.substr(last_space + 1);
    lines.a.resize(last_space + 1);
  }
  lines.b = UnscrambleStored(kEmsiVersionLabel) + lines.b;
  const std::string requests = record.EmsiRequests();
  lines.b = Pad(lines.b, 79 - requests.size()) + requests;
  return lines;
}

// The birth year's two digits are taken in the century that puts them at or before this year, so
// that a caller born in 1960 is not taken for one born in 2060. A birth date later this year
// (or one that is no date) gives 0.
std::uint8_t StatusLine::CallerAge() {
  const std::string birth = kit_.exit_info.BirthDate();
  auto part = [&birth](std::size_t at) {
    return TextToNumber(at < birth.size() ? std::string_view(birth).substr(at, 2) : "");
  };
  const std::int32_t month = part(0), day = part(3), year = part(6);
  if (year < 0 || year > 99 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const Date today = kit_.ports.clock.Today();
  int birth_year = today.year - today.year % 100 + year;
  if (birth_year > today.year) birth_year -= 100;
  int age = today.year - birth_year - 1;
  if (today.month > month || (today.month == month && today.day >= day)) ++age;
  return static_cast<std::uint8_t>(std::clamp(age, 0, 255));
}

}  // namespace kevo
