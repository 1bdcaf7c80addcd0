// Each record image written through its accessors, byte for byte: the offsets and capacities below
// are typed from the formats themselves, not taken from the layouts the kit uses, so a field that
// moves, grows or shrinks fails here. Every byte that no field names must stay zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/call/user_on_record.h"
#include "kit/control/language.h"

namespace kevo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, built by shifts so that the result does not depend on the host's byte order:
// 0x1234 gives 0x34, 0x12.
Bytes Le16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

// Takes an unsigned value so that the shifts are plain bit moves; a negative number is cast by the
// caller, and -70000 gives 0x90, 0xEE, 0xFE, 0xFF.
Bytes Le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// A short string as stored: the length byte, then the characters, cut to the capacity. Only
// those bytes: the unused rest of the field stays as it was.
Bytes ShortString(std::string_view text, std::size_t capacity) {
  // The cut comes first because the length byte must count the characters that are kept. A text
  // shorter than the capacity passes through whole.
  text = text.substr(0, capacity);
  // Every element starts as the length and the loop then overwrites all but the first: "abc" goes
  // from 3, 3, 3, 3 to 3, 'a', 'b', 'c'. The parentheses matter, as braces would ask for a list of
  // two elements.
  Bytes bytes(1 + text.size(), static_cast<std::uint8_t>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) bytes[1 + i] = static_cast<std::uint8_t>(text[i]);
  return bytes;
}

// A text longer than any field, so that each field shows its capacity.
std::string Long(char letter) {
  // 300 is beyond 255, the largest count that a length byte can hold, so even a field of the
  // greatest capacity has to cut it.
  return std::string(300, letter);
}

// One run of bytes wanted in an image. The name serves only the failure messages, so entries may
// share it, as the copies of a repeated field do; for a text the bytes begin with its length byte.
struct Expected {
  const char* field;
  std::size_t offset;
  Bytes bytes;
};

// The image must hold exactly the expected bytes and zero everywhere else.
void ExpectImage(ByteView image, std::size_t size, const std::vector<Expected>& fields) {
  // An assertion is needed rather than an expectation: it leaves the function on a wrong size,
  // before the loops below index the image up to `size`.
  ASSERT_EQ(image.size(), size);
  Bytes wanted(size, 0);
  // Remembers for each byte which entry claimed it, so that a mismatch is reported by field name.
  // A null pointer marks a byte that must stay zero because no entry covers it.
  std::vector<const char*> owner(size, nullptr);
  for (const Expected& f : fields) {
    // Stops a mistyped offset or length from writing past the end of the two tables.
    ASSERT_LE(f.offset + f.bytes.size(), size) << f.field;
    for (std::size_t i = 0; i < f.bytes.size(); ++i) {
      wanted[f.offset + i] = f.bytes[i];
      owner[f.offset + i] = f.field;
    }
  }
  int wrong = 0;
  for (std::size_t at = 0; at < size; ++at) {
    // The count goes up only on a mismatch, as && skips its right side otherwise. It keeps
    // counting past ten while the messages stop there, so a shifted text does not flood the
    // output.
    if (image[at] != wanted[at] && ++wrong <= 10) {
      // The int conversions make the bytes print as numbers; a std::uint8_t would print as a
      // character.
      ADD_FAILURE() << "offset " << at << " (" << (owner[at] ? owner[at] : "no field")
                    << "): " << int{image[at]} << ", wanted " << int{wanted[at]};
    }
  }
  // Gives the full count when messages were held back: 60 wrong bytes show as ten messages and
  // then 60 here.
  EXPECT_EQ(wrong, 0);
}

// The multi-byte numbers take byte values that run on from field to field, and each text has its
// own letter, so swapped fields or a reversed byte order show up. A text field that grows by one
// character fails at its length byte, even where the next field's write covers the extra
// character.
TEST(RecordImages, ExitInfo) {
  ExitInfo r;
  r.SetBaudRate(0x1234);
  r.SetTotalSystemCalls(0x01020304);
  r.SetLastCallerName(Long('a'));
  r.SetUserName(Long('b'));
  r.SetUserLocation(Long('c'));
  r.SetUserAddress1(Long('d'));
  r.SetUserAddress2(Long('e'));
  r.SetUserAddress3(Long('f'));
  r.SetUserHandle(Long('g'));
  r.SetUserComment(Long('h'));
  r.SetDataPhone(Long('i'));
  r.SetVoicePhone(Long('j'));
  r.SetLastCallTime(Long('k'));
  r.SetLastCallDate(Long('l'));
  r.SetUserAttributes(0xA1);
  r.SetUserAttributes2(0xA2);
  // The four flag bytes lie side by side, so the table below expects them as one run, 0xB0 to
  // 0xB3, from offset 677.
  for (std::size_t set = 0; set < 4; ++set)
    r.SetUserFlags(set, static_cast<std::uint8_t>(0xB0 + set));
  r.SetNetmailCredit(0x05060708);
  r.SetMessagesPosted(0x090A);
  r.SetSecurityLevel(0x0B0C);
  r.SetHighestRead(0x0D0E0F10);
  r.SetTimesCalled(0x11121314);
  r.SetUploadCount(0x15161718);
  r.SetDownloadCount(0x191A1B1C);
  r.SetUploadKilobytes(0x1D1E1F20);
  r.SetDownloadKilobytes(0x21222324);
  // A negative value checks the signed path: -2 must be stored as 0xFE, 0xFF. The user record
  // number does the same with -3.
  r.SetElapsedMinutes(-2);
  r.SetScreenLength(0x2526);
  r.SetUserGroup(0x2728);
  r.SetFirstCallDate(Long('m'));
  r.SetBirthDate(Long('n'));
  r.SetSubscriptionDate(Long('o'));
  r.SetLanguageNumber(0x29);
  r.SetDateFormat(0x2A);
  r.SetForwardTo(Long('p'));
  r.SetMessageArea(0x2B2C);
  r.SetFileArea(0x2D2E);
  r.SetDefaultProtocol('Z');
  r.SetFileGroup(0x2F30);
  r.SetSex(0x31);
  r.SetMessageGroup(0x3233);
  r.SetEventStatus(0x34);
  r.SetEventStartTime(Long('q'));
  r.SetEventErrorLevel(0x35);
  r.SetTimeLimit(0x3637);
  r.SetUserRecordNumber(-3);
  r.SetNumberOfPages(0x3839);
  r.SetDownloadLimit(0x3A3B);
  r.SetTimeOfCreation(Long('r'));
  // Booleans can only be stored as 1, so what tells them apart is the position, together with the
  // zeros required around them.
  r.SetWantsChat(true);
  r.SetErrorFreeConnect(true);
  r.SetSysopNext(true);
  r.SetEmsiSession(true);
  r.SetEmsiRequests(Long('s'));
  r.SetEmsiSoftware(Long('t'));
  r.SetStatusLinePage(0x3C);
  r.SetRipMode(true);
  // Gaps between entries are checked too: LastCallerName ends at offset 41 and UserName starts at
  // 241, so bytes 42 to 240 must be zero.
  ExpectImage(r.Bytes(), 2363,
              {
                  {"BaudRate", 0, Le16(0x1234)},
                  {"TotalSystemCalls", 2, Le32(0x01020304)},
                  {"LastCallerName", 6, ShortString(Long('a'), 35)},
                  {"UserName", 241, ShortString(Long('b'), 35)},
                  {"UserLocation", 277, ShortString(Long('c'), 25)},
                  {"UserAddress1", 354, ShortString(Long('d'), 50)},
                  {"UserAddress2", 405, ShortString(Long('e'), 50)},
                  {"UserAddress3", 456, ShortString(Long('f'), 50)},
                  {"UserHandle", 507, ShortString(Long('g'), 35)},
                  {"UserComment", 543, ShortString(Long('h'), 80)},
                  {"DataPhone", 628, ShortString(Long('i'), 15)},
                  {"VoicePhone", 644, ShortString(Long('j'), 15)},
                  {"LastCallTime", 660, ShortString(Long('k'), 5)},
                  {"LastCallDate", 666, ShortString(Long('l'), 8)},
                  {"UserAttributes", 675, {0xA1}},
                  {"UserAttributes2", 676, {0xA2}},
                  {"UserFlags", 677, {0xB0, 0xB1, 0xB2, 0xB3}},
                  {"NetmailCredit", 681, Le32(0x05060708)},
                  {"MessagesPosted", 689, Le16(0x090A)},
                  {"SecurityLevel", 691, Le16(0x0B0C)},
                  {"HighestRead", 693, Le32(0x0D0E0F10)},
                  {"TimesCalled", 697, Le32(0x11121314)},
                  {"UploadCount", 701, Le32(0x15161718)},
                  {"DownloadCount", 705, Le32(0x191A1B1C)},
                  {"UploadKilobytes", 709, Le32(0x1D1E1F20)},
                  {"DownloadKilobytes", 713, Le32(0x21222324)},
                  {"ElapsedMinutes", 721, {0xFE, 0xFF}},
                  {"ScreenLength", 723, Le16(0x2526)},
                  {"UserGroup", 726, Le16(0x2728)},
                  {"FirstCallDate", 1128, ShortString(Long('m'), 8)},
                  {"BirthDate", 1137, ShortString(Long('n'), 8)},
                  {"SubscriptionDate", 1146, ShortString(Long('o'), 8)},
                  {"LanguageNumber", 1156, {0x29}},
                  {"DateFormat", 1157, {0x2A}},
                  {"ForwardTo", 1158, ShortString(Long('p'), 35)},
                  {"MessageArea", 1194, Le16(0x2B2C)},
                  {"FileArea", 1196, Le16(0x2D2E)},
                  {"DefaultProtocol", 1198, {'Z'}},
                  {"FileGroup", 1199, Le16(0x2F30)},
                  {"Sex", 1202, {0x31}},
                  {"MessageGroup", 1207, Le16(0x3233)},
                  {"EventStatus", 1257, {0x34}},
                  {"EventStartTime", 1258, ShortString(Long('q'), 5)},
                  {"EventErrorLevel", 1264, {0x35}},
                  {"TimeLimit", 1293, Le16(0x3637)},
                  {"UserRecordNumber", 1299, {0xFD, 0xFF}},
                  {"NumberOfPages", 1303, Le16(0x3839)},
                  {"DownloadLimit", 1305, Le16(0x3A3B)},
                  {"TimeOfCreation", 1307, ShortString(Long('r'), 5)},
                  {"WantsChat", 1317, {1}},
                  {"ErrorFreeConnect", 1971, {1}},
                  {"SysopNext", 1972, {1}},
                  {"EmsiSession", 1973, {1}},
                  {"EmsiRequests", 2097, ShortString(Long('s'), 40)},
                  {"EmsiSoftware", 2138, ShortString(Long('t'), 40)},
                  {"StatusLinePage", 2263, {0x3C}},
                  {"RipMode", 2276, {1}},
              });
}

TEST(RecordImages, ConfigRa) {
  ConfigRa r;
  r.SetVersion(0x0210);
  // Nine characters exceed the five that a time holds, so each copy shows its cut. Lower case for
  // the starts and upper case for the ends, with a letter per day, reveals a wrong index or a
  // mix-up of the two tables.
  for (std::size_t day = 0; day < 7; ++day) {
    r.SetPagingStart(day, std::string(9, static_cast<char>('a' + day)));
    r.SetPagingEnd(day, std::string(9, static_cast<char>('A' + day)));
  }
  r.SetDisplayPath(Long('h'));
  r.SetMessageBasePath(Long('i'));
  r.SetSystemPath(Long('j'));
  r.SetLogFilePath(Long('k'));
  r.SetDirectVideo(true);
  r.SetSnowCheck(true);
  r.SetAllowExecMacro(true);
  r.SetStatusLineForeground(0x0E);
  r.SetStatusLineBackground(0x04);
  r.SetChatMarkerForeground(0x0F);
  r.SetChatMarkerBackground(0x02);
  r.SetMultiLine(true);
  r.SetShortLogLines(true);
  // A digit per command marks each copy, and 70 characters overrun the capacity of 60.
  for (std::size_t command = 0; command < 10; ++command) {
    r.SetSysopCommand(command, std::string(70, static_cast<char>('0' + command)));
  }
  r.SetNodeFilesPath(Long('n'));

  std::vector<Expected> fields{
      {"Version", 0, Le16(0x0210)},
      {"DisplayPath", 812, ShortString(Long('h'), 60)},
      {"MessageBasePath", 995, ShortString(Long('i'), 60)},
      {"SystemPath", 1056, ShortString(Long('j'), 60)},
      {"LogFilePath", 1410, ShortString(Long('k'), 60)},
      {"DirectVideo", 1475, {1}},
      {"SnowCheck", 1476, {1}},
      {"AllowExecMacro", 1496, {1}},
      {"StatusLineForeground", 1524, {0x0E}},
      {"StatusLineBackground", 1525, {0x04}},
      {"ChatMarkerForeground", 1528, {0x0F}},
      {"ChatMarkerBackground", 1529, {0x02}},
      {"MultiLine", 1538, {1}},
      {"ShortLogLines", 1547, {1}},
      {"NodeFilesPath", 3027, ShortString(Long('n'), 255)},
  };
  // The step of 6 is a length byte and five characters. The start for day 6 lies at 595 + 36 = 631
  // and ends at 636, right before the first end time at 637.
  for (std::size_t day = 0; day < 7; ++day) {
    fields.push_back({"PagingStart", 595 + 6 * day,
                      ShortString(std::string(9, static_cast<char>('a' + day)), 5)});
    fields.push_back(
        {"PagingEnd", 637 + 6 * day, ShortString(std::string(9, static_cast<char>('A' + day)), 5)});
  }
  // The step of 61 is a length byte and 60 characters, which puts command 9 at 1552 + 549 = 2101.
  for (std::size_t command = 0; command < 10; ++command) {
    fields.push_back({"SysopCommand", 1552 + 61 * command,
                      ShortString(std::string(70, static_cast<char>('0' + command)), 60)});
  }
  ExpectImage(r.Bytes(), 6331, fields);
}

// The text has the greatest capacity a length byte allows: 300 characters are cut to 255, stored
// behind a 0xFF, and fill offsets 843 to 1098.
TEST(RecordImages, ModemRa) {
  ModemRa r;
  r.SetBreakAfterPurge(true);
  r.SetErrorCorrectedText(Long('e'));
  ExpectImage(r.Bytes(), 1159,
              {
                  {"BreakAfterPurge", 10, {1}},
                  {"ErrorCorrectedText", 843, ShortString(Long('e'), 255)},
              });
}

TEST(RecordImages, LimitsRa) {
  LimitsRecord r;
  r.SetSecurityLevel(0x0102);
  r.SetDailyMinutes(0x0304);
  // The download limit for each speed; 38400 stands for any speed not listed, 0 for a local call.
  const std::uint16_t speeds[] = {300,   1200,  2400,  4800,  7200,  9600,
                                  12000, 14400, 16800, 19200, 38400, 0};
  std::vector<Expected> fields{
      {"SecurityLevel", 0, Le16(0x0102)},
      {"DailyMinutes", 2, Le16(0x0304)},
  };
  // The speeds are listed in the order of their fields, so the index alone gives the offset: 9600
  // is at index 5 and offset 14, 38400 at 24 and the local call at 26. Reordering the list would
  // break this.
  for (std::size_t i = 0; i < std::size(speeds); ++i) {
    // Adding 0x0101 changes both bytes at each step, from 0x1110 to 0x1C1B, so no two speeds share
    // a limit and a speed sent to the wrong field is noticed.
    const auto limit = static_cast<std::uint16_t>(0x1110 + 0x0101 * i);
    r.SetDownloadLimitAt(speeds[i], limit);
    // All these entries share one name; the offset in the failure message tells which speed went
    // wrong.
    fields.push_back({"Download", 4 + 2 * i, Le16(limit)});
  }
  ExpectImage(r.Bytes(), 80, fields);
}

// The handle ends at offset 71, directly before the line number at 72. Bytes 73 and 74, and
// everything from 101 to the end, must stay zero.
TEST(RecordImages, UserOnBbs) {
  UserOnBbsRecord r;
  r.SetUserName(Long('n'));
  r.SetUserHandle(Long('h'));
  r.SetLine(0x2A);
  r.SetUserLocation(Long('l'));
  ExpectImage(r.Bytes(), 214,
              {
                  {"UserName", 0, ShortString(Long('n'), 35)},
                  {"UserHandle", 36, ShortString(Long('h'), 35)},
                  {"Line", 72, {0x2A}},
                  {"UserLocation", 75, ShortString(Long('l'), 25)},
              });
}

// The name takes offsets 0 to 20, so byte 21 belongs to no field and must stay zero, as must bytes
// 83 to 143 between the two paths.
TEST(RecordImages, LanguageRa) {
  LanguageRecord r;
  r.SetLanguageName(Long('n'));
  r.SetRalPath(Long('r'));
  r.SetLanguageTextPath(Long('t'));
  ExpectImage(r.Bytes(), 466,
              {
                  {"LanguageName", 0, ShortString(Long('n'), 20)},
                  {"RalPath", 22, ShortString(Long('r'), 60)},
                  {"LanguageTextPath", 144, ShortString(Long('t'), 60)},
              });
}

// A number put into a field of another kind, as the tools copy fields between layouts, takes the
// nearest value the field holds, in the field's own bytes, and reads back as that value.
TEST(RecordFieldNumbers, TakeTheNearestValueTheFieldHolds) {
  // Each field sits at offset 1 of a six-byte image, which leaves a byte in front and at least one
  // behind, even for a four-byte long, to catch a write outside the field.
  const struct {
    RecordField field;
    // 64 bits wide, so that a case can exceed even a long: 5000000000 must come back as
    // 2147483647.
    std::int64_t put;
    Bytes bytes;
    // Differs from `put` where the value had to be fitted: a boolean given 7 reads back as 1.
    std::int64_t read;
  } cases[] = {
      {ByteField("Byte", 1), 300, {0xFF}, 255},
      {ByteField("Byte", 1), -1, {0x00}, 0},
      {FlagsField("Flags", 1), 0xA5, {0xA5}, 0xA5},
      {CharField("Char", 1), 'x', {'x'}, 'x'},
      {BooleanField("Boolean", 1), 7, {0x01}, 1},
      {BooleanField("Boolean", 1), 0, {0x00}, 0},
      {WordField("Word", 1), 70000, Le16(65535), 65535},
      {WordField("Word", 1), -5, Le16(0), 0},
      {SignedWordField("SignedWord", 1), -40000, Le16(0x8000), -32768},
      {SignedWordField("SignedWord", 1), -2, Le16(0xFFFE), -2},
      {LongField("Long", 1), 5000000000, Le32(0x7FFFFFFF), 2147483647},
      {LongField("Long", 1), -70000, Le32(static_cast<std::uint32_t>(-70000)), -70000},
  };
  for (const auto& c : cases) {
    Bytes image(6, 0);
    PutNumberField(image, c.field, c.put);
    Bytes wanted(6, 0);
    // The + 1 matches the offset that all the cases use; a case with another offset would need
    // this to follow it.
    std::copy(c.bytes.begin(), c.bytes.end(), wanted.begin() + 1);
    // The number is printed with the name because most kinds appear twice in the table.
    EXPECT_EQ(image, wanted) << c.field.name << " " << c.put;
    EXPECT_EQ(GetNumberField(image, c.field), c.read) << c.field.name << " " << c.put;
  }
}

}  // namespace
}  // namespace kevo
