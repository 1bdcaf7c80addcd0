/*
 * Puts file contents into the fake kit's directory, sets the caller, clock or configuration, calls
 * kit.node_files and compares the files, kit state or output afterwards. The fixtures build on
 * each other: the message tests inherit the multi-line setting and node 3 that the activity tests
 * set up, and add an output that notes the waiting keys. Order matters in two places. An update of
 * USERON.BBS rests on the record an earlier scan kept in memory, and a clear screen looks for
 * messages or skips the look depending on what the clear or delete before it did.
 */
#include "kit/call/node_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/call/bbs_fixture.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/call/user_on_record.h"
#include "kit/io/macro_codes.h"
#include "kit/io/output_sink.h"
#include "kit/io/screen.h"
#include "tests/fakes/faulty_files.h"

namespace kevo {
namespace {

// A USERON.BBS record with a name, a line and a byte that no field names, so that a rewrite of
// the record shows whether it kept the bytes it did not change.
UserOnBbsRecord UserOn(std::string_view name, std::uint8_t line, std::uint8_t reserved = 0) {
  UserOnBbsRecord record;
  record.SetUserName(name);
  record.SetUserHandle("handle of " + std::string(name));
  record.SetLine(line);
  record.SetUserLocation("Somewhere");
  record.Bytes()[200] = reserved;
  return record;
}

// Records are joined without separators, so record n starts at n times the record size, which is
// where the update seeks to.
std::string UserOnFile(const std::vector<UserOnBbsRecord>& records) {
  std::string bytes;
  for (const UserOnBbsRecord& record : records) bytes += ImageBytes(record);
  return bytes;
}

// The scan compares each record with this caller name, so it is set before any test body runs.
class UserOnTest : public BbsFixture {
 protected:
  UserOnTest() { kit.exit_info.SetUserName("JOHN DOE"); }
};

TEST_F(UserOnTest, FindsTheCallersLine) {
  struct Case {
    std::string_view name;
    std::vector<UserOnBbsRecord> records;
    // Appended unparsed, which lets a row end the file in the middle of a record.
    std::string extra;  // bytes after the whole records
    bool found;
    std::uint8_t node;
    std::int32_t index;
  };
  const std::vector<Case> cases{
      {"caller on record 2 of 4",
       {UserOn("ANN", 1), UserOn("BOB", 2), UserOn("JOHN DOE", 3), UserOn("EVE", 4)},
       "",
       true,
       3,
       2},
      {"the last of two matches counts",
       {UserOn("ANN", 1), UserOn("JOHN DOE", 5), UserOn("BOB", 2), UserOn("JOHN DOE", 7)},
       "",
       true,
       7,
       3},
      {"a name that differs in case does not match",
       {UserOn("John Doe", 4), UserOn("JOHN DOE ", 5)},
       "",
       false,
       1,
       0},
      {"a record cut short at the end does not count",
       {UserOn("ANN", 1)},
       ImageBytes(UserOn("JOHN DOE", 6)).substr(0, 100),
       false,
       1,
       0},
      {"no records", {}, "", false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSystem("USERON.BBS", UserOnFile(c.records) + c.extra);
    NodeFiles& node = kit.node_files;
    // The scan writes these three only on a match and never resets them. Without the reset, the
    // third row would still see node 7 and index 3 from the second.
    kit.state.NodeNumber = 1;
    node.UserOnFound = false;
    node.UserOnIndex = 0;
    node.FindUserOnRecord();
    EXPECT_EQ(node.UserOnFound, c.found);
    EXPECT_EQ(kit.state.NodeNumber, c.node);
    EXPECT_EQ(node.UserOnIndex, c.index);
  }
}

// With no match the update returns before opening anything, so it cannot create the file either.
TEST_F(UserOnTest, MissingFileLeavesNodeOne) {
  kit.node_files.FindUserOnRecord();
  EXPECT_FALSE(kit.node_files.UserOnFound);
  EXPECT_EQ(kit.state.NodeNumber, 1);
  kit.node_files.UpdateUserOnRecord();
  EXPECT_FALSE(fake.directory.Exists("ra/USERON.BBS"));
}

// The caller's entry is written back from the copy in memory, not merged with the file. Byte 200
// was 0x33 at the scan and 0x99 in the changed file, and it ends as 0x33. EVE's 0x98 survives
// because the write covers record 2 alone.
TEST_F(UserOnTest, UpdateRewritesOnlyTheCallersRecordAsReadAtStartUp) {
  const std::vector<UserOnBbsRecord> records{UserOn("ANN", 1, 0x11), UserOn("BOB", 2, 0x22),
                                             UserOn("JOHN DOE", 3, 0x33), UserOn("EVE", 4, 0x44)};
  WriteSystem("USERON.BBS", UserOnFile(records));
  kit.node_files.FindUserOnRecord();

  // Meanwhile the BBS changes the caller's record and another node's.
  std::vector<UserOnBbsRecord> changed = records;
  changed[2].Bytes()[200] = 0x99;
  changed[3].Bytes()[200] = 0x98;
  WriteSystem("USERON.BBS", UserOnFile(changed));
  kit.exit_info.SetUserName("JOHN Q DOE");
  kit.exit_info.SetUserHandle("Johnny");
  kit.exit_info.SetUserLocation("SHELBYVILLE");
  kit.node_files.UpdateUserOnRecord();

  // Starts from the record as scanned, not from changed[2], since the update overwrites what the
  // BBS put there meanwhile.
  UserOnBbsRecord expected = records[2];
  expected.SetUserName("JOHN Q DOE");
  expected.SetUserHandle("Johnny");
  expected.SetUserLocation("SHELBYVILLE");
  EXPECT_EQ(ReadSystem("USERON.BBS"), UserOnFile({changed[0], changed[1], expected, changed[3]}));
}

TEST_F(UserOnTest, UpdateWithoutTheCallerWritesNothing) {
  const std::string bytes = UserOnFile({UserOn("ANN", 1), UserOn("BOB", 2)});
  WriteSystem("USERON.BBS", bytes);
  kit.node_files.FindUserOnRecord();
  kit.node_files.UpdateUserOnRecord();
  EXPECT_EQ(ReadSystem("USERON.BBS"), bytes);
}

// A failed open just returns and leaves UserOnFound set, so the same scan serves both updates.
TEST_F(UserOnTest, UpdateThatCannotOpenGivesUpButAFailedWriteIsFatal) {
  WriteSystem("USERON.BBS", UserOnFile({UserOn("JOHN DOE", 2)}));
  kit.node_files.FindUserOnRecord();
  fake.files.Inject({"USERON.BBS", FileOperation::kOpen, 13});
  EXPECT_EQ(FatalErrorOf([&] { kit.node_files.UpdateUserOnRecord(); }), std::nullopt);
  // With the open fault gone, the second update gets past the open and reaches the write that
  // fails.
  fake.files.Clear();
  fake.files.Inject({"USERON.BBS", FileOperation::kWrite, 28});
  EXPECT_EQ(FatalErrorOf([&] { kit.node_files.UpdateUserOnRecord(); }), RunError::kWriteError);
}

class PagingTest : public BbsFixture {
 protected:
  // Weekday 2 selects the paging hours of day 2, the default day in Hours().
  PagingTest() {
    fake.clock.SetDate(2026, 12, 22, 2);  // a Tuesday
  }
  void Hours(std::string_view start, std::string_view end, std::size_t day = 2) {
    kit.config_ra.SetPagingStart(day, start);
    kit.config_ra.SetPagingEnd(day, end);
  }
  // The 30 seconds must not count: at 08:00:30 the compared text is still "08:00", so a start of
  // 08:00 has not yet passed.
  bool AvailableAt(std::uint8_t hour, std::uint8_t minute) {
    fake.clock.SetTime(hour, minute, 30);
    return kit.node_files.SysopAvailable();
  }
};

TEST_F(PagingTest, ReadsTheSwitch) {
  EXPECT_EQ(kit.node_files.ReadPageStatus(), kPagingHours);  // no file
  // Only the first line counts, so "1\r\n3\r\n" gives 1. A number is narrowed to one byte, so 258
  // becomes 258 - 256 = 2. Text that is not wholly a number, such as "2x", falls back to 1.
  const std::vector<std::pair<std::string_view, std::uint8_t>> cases{
      {"2\r\n", 2}, {"3", 3},    {"1\r\n3\r\n", 1}, {"abc\r\n", 1},
      {"", 1},      {"\r\n", 1}, {"258\r\n", 2},    {"2x\r\n", 1},
  };
  for (auto [contents, value] : cases) {
    WriteSystem("PAGESTAT.RA", contents);
    EXPECT_EQ(kit.node_files.ReadPageStatus(), value) << contents;
  }
}

TEST_F(PagingTest, WritesTheSwitchAndFailsLoudly) {
  kit.node_files.WritePageStatus(kPagingOff);
  EXPECT_EQ(ReadSystem("PageStat.RA"), "2\r\n");
  EXPECT_EQ(kit.node_files.ReadPageStatus(), kPagingOff);
  // The open now fails because the directory does not exist, which is reported as a missing path
  // rather than as denied access.
  kit.state.SystemDirectory = fake.directory.Path("missing") + "/";
  EXPECT_EQ(FatalErrorOf([&] { kit.node_files.WritePageStatus(kPagingOn); }),
            RunError::kPathNotFound);
}

// When the start is not before the end, a time counts if it is after the start or before the end.
// For 22:00-06:00, 23:30 passes the first test and 05:00 the second, while 12:00 passes neither.
// Equal bounds take the same branch, so 00:00-00:00 leaves out just the minute 00:00.
TEST_F(PagingTest, PagingHoursExcludeBothEnds) {
  struct Case {
    std::string_view start, end;
    std::uint8_t hour, minute;
    bool available;
  };
  const std::vector<Case> cases{
      {"08:00", "22:00", 7, 59, false}, {"08:00", "22:00", 8, 0, false},
      {"08:00", "22:00", 8, 1, true},   {"08:00", "22:00", 21, 59, true},
      {"08:00", "22:00", 22, 0, false}, {"22:00", "06:00", 23, 30, true},
      {"22:00", "06:00", 5, 0, true},   {"22:00", "06:00", 12, 0, false},
      {"22:00", "06:00", 22, 0, false}, {"22:00", "06:00", 6, 0, false},
      {"00:00", "00:00", 0, 0, false},  {"00:00", "00:00", 0, 1, true},
      {"00:00", "00:00", 23, 59, true},
  };
  for (const Case& c : cases) {
    Hours(c.start, c.end);
    EXPECT_EQ(AvailableAt(c.hour, c.minute), c.available)
        << c.start << "-" << c.end << " at " << int(c.hour) << ":" << int(c.minute);
  }
}

TEST_F(PagingTest, SwitchOverridesTheHoursOfToday) {
  Hours("08:00", "22:00");
  // Both ends are exclusive, so no minute of Wednesday is open. Noon on that day can then tell
  // whether the right day's hours were read.
  Hours("00:00", "00:01", 3);  // Wednesday's hours
  const std::vector<std::pair<std::string_view, bool>> at_noon{
      {"2\r\n", false}, {"3\r\n", true}, {"1\r\n", true}, {"abc\r\n", true}};
  for (auto [contents, available] : at_noon) {
    WriteSystem("PAGESTAT.RA", contents);
    EXPECT_EQ(AvailableAt(12, 0), available) << contents;
  }
  // 23:00 lies outside Tuesday's hours, so only the switch can make the sysop available here.
  WriteSystem("PAGESTAT.RA", "3\r\n");
  EXPECT_TRUE(AvailableAt(23, 0));
  WriteSystem("PAGESTAT.RA", "1\r\n");
  fake.clock.SetDate(2026, 12, 23, 3);
  EXPECT_FALSE(AvailableAt(12, 0));
}

class UserDoesTest : public BbsFixture {
 protected:
  // SetUserDoes writes no file on a single-line BBS, and the node number becomes the file's
  // extension.
  UserDoesTest() {
    kit.config_ra.SetMultiLine(true);
    kit.state.NodeNumber = 3;
  }
};

TEST_F(UserDoesTest, WritesTheActivityInTheNodeFilesDirectory) {
  kit.node_files.SetUserDoes("Using a door created with KEVO v3.00");
  EXPECT_EQ(ReadSystem("UserDoes.3"), "Using a door created with KEVO v3.00\r\n");

  fake.directory.MakeDirectory("nodes");
  kit.config_ra.SetNodeFilesPath(fake.directory.Path("nodes"));
  // Five characters over the limit of 70; the line end is added after the cut and does not count
  // towards it.
  const std::string long_text(75, 'x');
  kit.node_files.SetUserDoes(long_text);
  EXPECT_EQ(fake.directory.ReadFile("nodes/UserDoes.3"), long_text.substr(0, 70) + "\r\n");
  kit.node_files.ClearUserDoes();
  EXPECT_FALSE(fake.directory.Exists("nodes/UserDoes.3"));
  // The path is worked out anew at each call, so the clear deletes in the new directory and leaves
  // the earlier file behind.
  EXPECT_TRUE(fake.directory.Exists("ra/UserDoes.3"));
}

// Unlike SetUserDoes, the clear does not ask for a multi-line BBS, so a leftover file goes in
// either case.
TEST_F(UserDoesTest, SingleLineBbsGetsNoActivityButClearStillDeletes) {
  kit.config_ra.SetMultiLine(false);
  kit.node_files.SetUserDoes("Hello");
  EXPECT_FALSE(fake.directory.Exists("ra/UserDoes.3"));
  WriteSystem("UserDoes.3", "left over\r\n");
  kit.node_files.ClearUserDoes();
  EXPECT_FALSE(fake.directory.Exists("ra/UserDoes.3"));
  kit.node_files.ClearUserDoes();  // nothing left to delete
}

// A link planted in the shared directory at the name of a file the kit writes sends nothing
// through: the activity file is passed over, the paging switch fails as unwritable, and the
// caller's USERON.BBS entry is left alone; what the links name stays as it was.
TEST_F(UserDoesTest, LinksPlantedAtTheNodeFilesSendNoWriteElsewhere) {
  fake.directory.WriteFile("precious", "precious");
  const std::string target = fake.directory.Path("precious");
  for (const char* name : {"ra/UserDoes.3", "ra/PageStat.RA", "ra/UserOn.BBS"}) {
    // Asserted, because without the links the checks below would pass or fail for other reasons.
    ASSERT_EQ(::symlink(target.c_str(), fake.directory.Path(name).c_str()), 0) << name;
  }
  kit.node_files.SetUserDoes("Hello");
  EXPECT_EQ(FatalErrorOf([&] { kit.node_files.WritePageStatus(kPagingOn); }),
            RunError::kAccessDenied);
  // Set by hand since no scan found a caller; otherwise the update would return before it tried
  // the link.
  kit.node_files.UserOnFound = true;
  kit.node_files.UpdateUserOnRecord();
  EXPECT_EQ(fake.directory.ReadFile("precious"), "precious");
}

TEST_F(UserDoesTest, UnwritableActivityFileIsPassedOver) {
  fake.files.Inject({"UserDoes.3", FileOperation::kOpen, 13});
  kit.node_files.SetUserDoes("Hello");
  EXPECT_FALSE(fake.directory.Exists("ra/UserDoes.3"));
}

// Records each write of the door's output with the local keys still waiting at that moment, so
// a test sees what was shown before a key was read.
class KeyAwareOutput : public OutputSink {
 public:
  explicit KeyAwareOutput(const FakeConsole& console) : console_(console) {}
  void Write(std::string_view text) override {
    // Empty writes are dropped so that the indexes into writes count visible texts only.
    if (!text.empty()) writes.push_back({std::string(text), console_.keys.size()});
  }
  std::string All() const {
    std::string all;
    for (const auto& [text, keys] : writes) all += text;
    return all;
  }

  std::vector<std::pair<std::string, std::size_t>> writes;

 private:
  const FakeConsole& console_;
};

class NodeMessagesTest : public UserDoesTest {
 protected:
  NodeMessagesTest() {
    kit.state.KitStarted = true;
    kit.state.LocalCall = true;
    kit.exit_info.SetTimeLimit(60);
    kit.exit_info.SetStatusLinePage(kNoStatusLinePage);
    // The member is constructed before this body runs, so its address is already good to hand out.
    kit.standard_output = &shown;
  }
  KeyAwareOutput shown{fake.console};
};

TEST_F(NodeMessagesTest, ControlAWaitsForEnterThenTheFileIsGone) {
  WriteSystem("NODE3.RA", "Hello\x01world\r\n");
  fake.console.Feed("x\r");
  kit.node_files.ShowNodeMessages();
  ASSERT_GE(shown.writes.size(), 2u);
  // Both keys, "x" and Enter, are still waiting when "Hello" appears. The wait passes over "x" and
  // takes Enter, so none is left when "world" is written.
  EXPECT_EQ(shown.writes[0], (std::pair<std::string, std::size_t>{"Hello", 2}));
  EXPECT_EQ(shown.writes[1], (std::pair<std::string, std::size_t>{"world\r\n", 0}));
  // "Hello" and "world\r\n" make 5 + 7 = 12 characters; the rest is the clear screen.
  EXPECT_EQ(shown.All().substr(12), ":\b \b");  // the clear screen that follows
  EXPECT_FALSE(fake.directory.Exists("ra/NODE3.RA"));
}

// A lone line feed, a lone carriage return and the pair each end a line, so "\r\r" yields an empty
// line in between. Of the 300 letters, 255 fit the reader's line capacity and the other 45 are
// dropped, not carried to a new line.
TEST_F(NodeMessagesTest, EveryLineEndsWithALineEnd) {
  WriteSystem("NODE3.RA", "one\ntwo\r\rthree\r\n" + std::string(300, 'z'));
  kit.node_files.ShowNodeMessages();
  EXPECT_EQ(shown.All(), "one\r\ntwo\r\n\r\nthree\r\n" + std::string(255, 'z') + "\r\n" + ":\b \b");
}

TEST_F(NodeMessagesTest, MessagesAreShownAsUntrustedText) {
  WriteSystem("NODE3.RA", "one\r\ntwo\r\n");
  struct UntrustedAtEachWrite : OutputSink {
    explicit UntrustedAtEachWrite(const Kit& kit) : kit(kit) {}
    void Write(std::string_view text) override {
      // Sampled during the write, because the flag is already back to false when ShowNodeMessages
      // returns.
      if (!text.empty()) untrusted.push_back(kit.macros.UntrustedText);
    }
    const Kit& kit;
    std::vector<bool> untrusted;
  } recorder{kit};
  kit.standard_output = &recorder;
  kit.node_files.ShowNodeMessages();
  const std::vector<bool>& untrusted = recorder.untrusted;
  EXPECT_EQ(untrusted, (std::vector<bool>{true, true, false}));  // the clear screen is the kit's
}

// The return comes before the file is opened, so not even the clear screen is sent.
TEST_F(NodeMessagesTest, SingleLineBbsIgnoresTheFile) {
  kit.config_ra.SetMultiLine(false);
  WriteSystem("NODE3.RA", "Hello\r\n");
  kit.node_files.ShowNodeMessages();
  EXPECT_EQ(shown.All(), "");
  EXPECT_TRUE(fake.directory.Exists("ra/NODE3.RA"));
}

// The skip flag starts out set and the first clear uses it up. The second clear looks, shows
// "Hello", deletes the file and clears again, which makes three clears in the output. The look
// after that last one finds no file and ends the chain.
TEST_F(NodeMessagesTest, ClearScreenLooksForMessagesFromTheSecondClearOn) {
  WriteSystem("NODE3.RA", "Hello\r\n");
  kit.screen.ClearScreen();  // the clear that ends the start-up
  EXPECT_EQ(shown.All(), ":\b \b");
  kit.screen.ClearScreen();
  EXPECT_EQ(shown.All(), ":\b \b:\b \bHello\r\n:\b \b");
  EXPECT_FALSE(fake.directory.Exists("ra/NODE3.RA"));
}

// The failed delete sets the skip flag, so the clear that follows the messages does not look
// again; without it, showing and clearing would call each other endlessly. That clear also uses
// the flag up, so the next separate ClearScreen shows the messages once more.
TEST_F(NodeMessagesTest, UndeletableFileIsShownOncePerLook) {
  WriteSystem("NODE3.RA", "Hello\r\n");
  fake.files.Inject({"NODE3.RA", FileOperation::kDelete, 13});
  kit.node_files.ShowNodeMessages();
  EXPECT_EQ(shown.All(), "Hello\r\n:\b \b");
  kit.screen.ClearScreen();
  EXPECT_EQ(shown.All(), "Hello\r\n:\b \b:\b \bHello\r\n:\b \b");
}

}  // namespace
}  // namespace kevo
