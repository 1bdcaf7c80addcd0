/*
 * Answers a macro code by searching one of two constant tables that pair a character with a
 * function taking the kit. The prefix picks the table, the upper-cased code picks the entry, and
 * its function runs at that moment, so the text reflects the record, clock and files as they are
 * then. Many entries read a field of the exit record and pass it through a small formatter for
 * numbers, dates, flags or on/off words. The entries that need a BBS file open it, read what they
 * need and close it within the same request, so nothing is cached between calls.
 */
#include "kit/io/data_codes.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "common/bytes.h"
#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/bbs_file.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/format_date.h"
#include "kit/control/language.h"
#include "kit/io/macro_codes.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace kevo {
namespace {

using DataText = std::string (*)(Kit& kit);

// The lambdas in the tables capture nothing, so they convert to this plain function pointer and
// the tables can be constexpr. An entry must therefore reach all its data through the kit it is
// given.
struct DataCode {
  char code;
  DataText text;
};

// Clamps before narrowing: a negative value prints as "0" and one above 2147483647 prints as
// 2147483647, where a bare cast could turn a large count into a negative one.
std::string Number(std::int64_t value) {
  return NumberToText(static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max())));
}

// The words come from the caller's language, as text 117 for on and 118 for off.
std::string OnOff(Kit& kit, bool on) {
  return kit.language.GetText(on ? 117 : 118);
}

// Bits count from 0 at the low end, up to 7. With flags 0x48, bits 3 and 6 are set and the others
// are clear.
bool Bit(std::uint8_t flags, int bit) {
  return (flags >> bit) & 1;
}

// Today's date in the system table goes through here too, so both tables print dates in the same
// form.
std::string CallerDate(Kit& kit, std::string_view date) {
  return FormatDate(kit.language, kit.exit_info, date, 0);
}

// Downloads per upload: the divisor counts one more than the uploads, so that a caller without
// uploads divides by 1. A damaged record with -1 uploads would divide by zero; it divides by 1.
std::string Ratio(std::int32_t downloads, std::int32_t uploads) {
  // Widened before the 1 is added, so that 2147483647 uploads cannot overflow. The division drops
  // the remainder: 7 downloads and 2 uploads give 7 / 3 = 2. A negative quotient is shown as "0"
  // by Number.
  std::int64_t divisor = static_cast<std::int64_t>(uploads) + 1;
  if (divisor == 0) divisor = 1;
  return Number(downloads / divisor);
}

// Without a space, find gives npos and the whole name is returned. A name that begins with a space
// gives an empty text.
std::string FirstWord(std::string_view name) {
  return std::string(name.substr(0, name.find(' ')));
}

// The directory is read from the configuration on each call, and both message base readers build
// their paths here.
std::string MessageBaseFile(Kit& kit, std::string_view name) {
  return DirWithBackslash(kit.config_ra.MessageBasePath()) + std::string(name);
}

// Treats a failed close like a failed read, as a fatal error. GroupName closes its file directly
// instead, because there no failure is fatal.
void CloseOrFail(File& file) {
  if (file.Close() != 0) RaiseFatal(RunError::kReadError, KEVO_HERE);
}

// "MsgInfo.Bbs": a word of its first 6-byte record; "0" when the file cannot be opened. A file
// that opens but holds no whole record is a read error, as for any record file.
std::string MessageInfoWord(Kit& kit, std::size_t offset) {
  // The record holds three 16-bit words, so the offset must be 0, 2 or 4 to stay inside it; the
  // table passes just these.
  constexpr std::size_t kRecordSize = 6;
  std::unique_ptr<File> file =
      OpenSharedForReading(kit.ports.files, MessageBaseFile(kit, "MsgInfo.Bbs"));
  if (!file) return "0";
  std::array<std::uint8_t, kRecordSize> record{};
  // A short read, an empty file included, ends here, so the zeros the buffer starts with are never
  // reported as counts.
  if (ReadIntoImage(*file, record) != kRecordSize) RaiseFatal(RunError::kReadError, KEVO_HERE);
  CloseOrFail(*file);
  return Number(GetU16(record, offset));
}

// "Users.Bbs": the number of whole 1016-byte user records; "0" when the file cannot be opened.
std::string UserCount(Kit& kit) {
  // Only the size is needed, so no record is read. The integer division leaves out a partial
  // record at the end: 2540 bytes are two and a half records and give "2".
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
  // The name starts at offset 2 with its length byte, which leaves 153 - 2 - 1 = 150 bytes for the
  // characters.
  constexpr std::size_t kRecordSize = 153, kNameOffset = 2;
  // Group 0 would seek to -153, before the start of the file, so it gives an empty name without
  // opening anything.
  if (group == 0) return {};
  const std::string name = std::string(1, kind) + "GROUPS.RA";
  std::unique_ptr<File> file = OpenSharedForReading(
      kit.ports.files, kit.state.StartDirectory + name, kit.state.SystemDirectory + name);
  if (!file) return {};
  std::array<std::uint8_t, kRecordSize> record{};
  IoResult read{};
  // Records follow each other with no header, so group 3 starts at 2 * 153 = 306. The read is
  // tried only when the seek succeeds.
  if (file->Seek(static_cast<std::int64_t>(group - 1) * kRecordSize) == 0)
    read = file->Read(record);
  // Closed before the result is judged, so that the early return below needs no close of its own.
  // The result of the close is ignored, since a missing name is no error.
  file->Close();
  if (!read.ok() || read.count != kRecordSize) return {};
  return GetShortString(record, kNameOffset, kRecordSize - kNameOffset - 1);
}

// The weekday names are consecutive language texts: weekday 0 takes text 251 and weekday 6 takes
// text 257. The short form under ^K S is the first three characters of the same text.
std::string DayName(Kit& kit) {
  return kit.language.GetText(static_cast<std::uint16_t>(251 + kit.ports.clock.Today().weekday));
}

const ExitInfo& Info(const Kit& kit) {
  return kit.exit_info;
}

// ^K codes that give a text; those that act are performed by the macro stage.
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
               // The format number indexes a run of language texts that begins at 476, so format 2
               // would take text 478.
               return k.language.GetText(static_cast<std::uint16_t>(476 + Info(k).DateFormat()));
             }},
    DataCode{'=', [](Kit& k) { return OnOff(k, !Info(k).ForwardTo().empty()); }},
    DataCode{'>',
             [](Kit& k) {
               std::string forward = Info(k).ForwardTo();
               // Without a forwarding name the caller sees language text 489 instead of a blank.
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

// A template because the two tables differ in length. The first entry that matches wins, so a code
// listed twice would use the earlier one. Only that entry's function is run, so a code that needs
// no file opens none.
template <std::size_t N>
std::string LookUp(const std::array<DataCode, N>& table, Kit& kit, char code) {
  for (const DataCode& entry : table) {
    if (entry.code == code) return entry.text(kit);
  }
  return {};
}

}  // namespace

// The code is folded to upper case before the search because the tables list their letters in that
// case: ^K with "i" finds the entry "I" and gives the time. A new entry with a lower-case letter
// would never be found.
std::string DataCodeText(Kit& kit, char prefix, char code) {
  const char u = UpCaseChar(code);
  if (prefix == kSystemDataPrefix) return LookUp(kSystemDataCodes, kit, u);
  if (prefix == kCallerDataPrefix) return LookUp(kCallerDataCodes, kit, u);
  // Any other prefix gives an empty text, just as an unknown code does.
  return {};
}

}  // namespace kevo
