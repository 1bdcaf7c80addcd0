/*
 * Checks the exact bytes that reach the log, the file name made from the setting, and the result
 * of a failed open or write, all under a clock the fixture holds at 14:07:31 on 5 January 2027.
 */
#include "kit/call/log.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/call/bbs_fixture.h"
#include "kit/call/ra_records.h"

namespace kevo {
namespace {

class LogTest : public BbsFixture {
 protected:
  LogTest() {
    fake.clock.SetDate(2027, 1, 5, 2);
    fake.clock.SetTime(14, 7, 31);
    kit.config_ra.SetLogFilePath(kit.state.SystemDirectory + "ra.log");
  }
};

TEST_F(LogTest, LinesCarryDateTimeAndNodeOrOnlyTheTime) {
  struct Case {
    bool short_lines;
    std::uint8_t node;
    std::string line;
  } cases[] = {
      {false, 3, "> 05-Jan 14:07:31 RA03 Carrier lost.\r\n"},
      {false, 12, "> 05-Jan 14:07:31 RA12 Carrier lost.\r\n"},
      {true, 3, "> 14:07:31  Carrier lost.\r\n"},
  };
  // Grows with each case and is compared with the whole file, so a write that replaced the earlier
  // lines would fail.
  std::string expected;
  for (const Case& c : cases) {
    kit.config_ra.SetShortLogLines(c.short_lines);
    kit.state.NodeNumber = c.node;
    EXPECT_EQ(WriteLogLine(kit, "Carrier lost."), 0);
    expected += c.line;
    EXPECT_EQ(ReadSystem("RA.LOG"), expected);
  }
  EXPECT_EQ(output.text(), "");
}

TEST_F(LogTest, TheNodeNumberGoesIntoAnUpperCasedDosName) {
  // Drive C: stands for the test directory, so C:\RA\RA2.LOG must reach the existing file in its
  // lower-case ra subdirectory.
  fake.environment.Set("KEVO_DRIVE_C", fake.directory.path());
  kit.config_ra.SetLogFilePath("C:\\ra\\ra*n.log");
  kit.state.NodeNumber = 2;
  EXPECT_EQ(LogFileName(kit), "C:\\RA\\RA2.LOG");
  fake.directory.WriteFile("ra/RA2.LOG", "> earlier line\r\n");
  WriteLogLine(kit, "Keyboard inactivity timeout. User disconnected.");
  EXPECT_EQ(ReadSystem("RA2.LOG"),
            "> earlier line\r\n> 05-Jan 14:07:31 RA02 Keyboard inactivity timeout. User "
            "disconnected.\r\n");

  // Node 2 goes into a name unpadded, unlike the RA02 in the line, and the second "*N" stays.
  kit.config_ra.SetLogFilePath("C:\\RA\\*N-*N.LOG");
  EXPECT_EQ(LogFileName(kit), "C:\\RA\\2-*N.LOG");
}

TEST_F(LogTest, ALogThatCannotBeWrittenLosesTheLineSilently) {
  kit.config_ra.SetLogFilePath(fake.directory.Path("missing/dir/RA.LOG"));
  EXPECT_NE(WriteLogLine(kit, "Carrier lost."), 0);

  kit.config_ra.SetLogFilePath(kit.state.SystemDirectory + "RA.LOG");
  // Here the open succeeds and the write fails, so the injected 28 must come back unchanged.
  fake.files.Inject({"RA.LOG", FileOperation::kWrite, 28});
  EXPECT_EQ(WriteLogLine(kit, "Carrier lost."), 28);
  EXPECT_EQ(output.text(), "");
}

}  // namespace
}  // namespace kevo
