/*
 * Drives DropFiles against files in a scratch node directory and checks both what reaches the kit
 * and what goes back to disk. The record tests write an ExitInfo image, load it, change it in
 * memory and compare the saved file byte by byte. Failures are told apart by how the program ends:
 * an exit code from EndCode for a file that cannot be opened, a fatal error for one that fails
 * after the open. The port tests feed whole DORINFO1.DEF texts through LoadDorInfo.
 */
#include "kit/call/drop_files.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/call/bbs_fixture.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "platform/files.h"

namespace kevo {
namespace {

class DropFilesTest : public BbsFixture {
 protected:
  // No start-up code runs in these tests, so the path that it would fix is set by hand.
  DropFilesTest() { kit.drop_files.ExitInfoPath = kit.state.StartDirectory + "EXITINFO.BBS"; }

  // The extra text lands behind the record, to show what a load and a save do with a file longer
  // than the image.
  void WriteExitInfo(const ExitInfo& record, std::string_view extra = {}) {
    WriteStart("EXITINFO.BBS", ImageBytes(record) + std::string(extra));
  }
  // Gives nothing when the load returned normally, and the exit code when it ended the program;
  // Save works the same way.
  std::optional<int> Load() {
    return EndCode([&] { kit.drop_files.LoadExitInfo(); });
  }
  std::optional<int> Save() {
    return EndCode([&] { kit.drop_files.SaveExitInfo(); });
  }
};

TEST_F(DropFilesTest, LoadsTheRecordAndTheCallersTerminal) {
  // 0xF7 is all bits but 0x08 and 0xFD all bits but 0x02, so the last case shows that no
  // neighbouring bit switches a terminal mode on.
  struct Case {
    std::uint8_t attributes, attributes2;
    bool ansi, avatar;
  } cases[] = {
      {0x08, 0x00, true, false},
      {0x00, 0x02, false, true},
      {0x08 | 0x02, 0x02, true, true},
      {0xF7, 0xFD, false, false},  // every other bit set
  };
  for (const Case& c : cases) {
    ExitInfo record;
    record.SetUserName("Jane Caller");
    record.SetBaudRate(28800);
    record.SetTimeLimit(45);
    record.SetUserAttributes(c.attributes);
    record.SetUserAttributes2(c.attributes2);
    WriteExitInfo(record);
    // Both flags start as the opposite of what is expected, so a load that left them alone would
    // fail the case.
    kit.state.UseAnsi = !c.ansi;
    kit.state.UseAvatar = !c.avatar;
    kit.drop_files.ExitInfoRead = false;
    ASSERT_EQ(Load(), std::nullopt);
    EXPECT_EQ(kit.exit_info.UserName(), "Jane Caller");
    EXPECT_EQ(kit.exit_info.BaudRate(), 28800);
    EXPECT_EQ(kit.exit_info.TimeLimit(), 45);
    EXPECT_EQ(kit.state.UseAnsi, c.ansi) << int(c.attributes);
    EXPECT_EQ(kit.state.UseAvatar, c.avatar) << int(c.attributes2);
    EXPECT_TRUE(kit.drop_files.ExitInfoRead);
  }
  EXPECT_EQ(output.text(), "");
}

TEST_F(DropFilesTest, ATimeLimitOfZeroIsReadAsOneMinute) {
  WriteExitInfo(ExitInfo{});
  ASSERT_EQ(Load(), std::nullopt);
  EXPECT_EQ(kit.exit_info.TimeLimit(), 1);
}

TEST_F(DropFilesTest, AShortFileLeavesTheBytesBeyondItsEnd) {
  ExitInfo record;
  record.SetBaudRate(2400);
  // The cut at 300 keeps BaudRate (offset 0) but drops TimeLimit (1293) and StatusLinePage (2263),
  // whose values must then be those set in memory before the load.
  WriteStart("EXITINFO.BBS", ImageBytes(record).substr(0, 300));
  kit.exit_info.SetTimeLimit(30);
  kit.exit_info.SetStatusLinePage(4);
  ASSERT_EQ(Load(), std::nullopt);
  EXPECT_EQ(kit.exit_info.BaudRate(), 2400);
  EXPECT_EQ(kit.exit_info.TimeLimit(), 30);
  EXPECT_EQ(kit.exit_info.StatusLinePage(), 4);
}

TEST_F(DropFilesTest, WritingBackKeepsReservedAndExtraBytesAndStampsTheTime) {
  ExitInfo record;
  ByteSpan bytes = record.Bytes();
  // A pattern of nonzero steps makes a lost or moved byte visible: byte 0 is 3, byte 36 is 255 and
  // byte 37 wraps to 6.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  record.SetTimeLimit(20);
  const std::string extra = "beyond the record";
  WriteExitInfo(record, extra);
  ASSERT_EQ(Load(), std::nullopt);

  kit.exit_info.SetTimeLimit(12);
  fake.clock.SetTime(14, 7, 31);
  ASSERT_EQ(Save(), std::nullopt);

  std::string file = ReadStart("EXITINFO.BBS");
  ASSERT_EQ(file.size(), kExitInfoSize + extra.size());
  // The time is stored as a length byte and five characters. The literal is split because the
  // digits after \x05 would otherwise be read as part of the escape.
  EXPECT_EQ(file.substr(1307, 6),
            "\x05"
            "14:07");
  EXPECT_EQ(file.substr(kExitInfoSize), extra);
  std::string expected = ImageBytes(record);
  // TimeLimit 12 is 0C 00, low byte first. The explicit length 2 is needed because the zero byte
  // would end the text early.
  expected.replace(1293, 2, "\x0C\x00", 2);
  expected.replace(1307, 6,
                   "\x05"
                   "14:07");
  EXPECT_EQ(file.substr(0, kExitInfoSize), expected);
}

TEST_F(DropFilesTest, AMissingRecordEndsTheProgramWithItsMessage) {
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(output.text(), "\xFE Error opening EXITINFO.BBS! (READ)\r\n");
  EXPECT_FALSE(kit.drop_files.ExitInfoRead);
}

TEST_F(DropFilesTest, SavingARecordNeverReadEndsTheProgramSilently) {
  // The file is there and could be opened; a save that went ahead would leave its time stamp at
  // offset 1307.
  WriteExitInfo(ExitInfo{});
  EXPECT_EQ(Save(), 0);
  EXPECT_EQ(output.text(), "");
  EXPECT_EQ(ReadStart("EXITINFO.BBS"), ImageBytes(ExitInfo{}));
}

TEST_F(DropFilesTest, ARecordThatCannotBeWrittenBackEndsTheProgramWithItsMessage) {
  const std::string expected =
      "Error while opening: EXITINFO.BBS (Write)\r\nPlease check this out and run again.\r\n\a\a\a";
  WriteExitInfo(ExitInfo{});
  ASSERT_EQ(Load(), std::nullopt);

  // Another process has the file open.
  OpenResult other =
      fake.posix_files.Open(kit.drop_files.ExitInfoPath, {Access::kRead, Share::kDenyWrite});
  // SaveExitInfo asks for read and write access, which the share mode of this handle refuses.
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(Save(), 0);
  EXPECT_EQ(output.text(), expected);
  EXPECT_EQ(kit.drop_files.WriteBackFailure,
            kit.drop_files.ExitInfoPath + ": Resource temporarily unavailable");
  // Closed first, so that the second failure can only come from the missing file.
  other.file->Close();

  // The file is gone: it is not created again.
  fake.directory.WriteFile("node1/EXITINFO.BBS", "");
  ASSERT_EQ(fake.files.Delete(kit.drop_files.ExitInfoPath), 0);
  EXPECT_EQ(Save(), 0);
  // The output is not cleared between the two saves, hence the message twice.
  EXPECT_EQ(output.text(), expected + expected);
  EXPECT_FALSE(fake.directory.Exists("node1/EXITINFO.BBS"));
  EXPECT_EQ(kit.drop_files.WriteBackFailure,
            kit.drop_files.ExitInfoPath + ": No such file or directory");
}

TEST_F(DropFilesTest, ReadAndWriteErrorsAfterTheOpenAreFatal) {
  WriteExitInfo(ExitInfo{});
  fake.files.Inject({"EXITINFO.BBS", FileOperation::kRead});
  EXPECT_EQ(FatalErrorOf([&] { kit.drop_files.LoadExitInfo(); }), RunError::kReadError);

  fake.files.Clear();
  ASSERT_EQ(Load(), std::nullopt);
  fake.files.Inject({"EXITINFO.BBS", FileOperation::kWrite});
  EXPECT_EQ(FatalErrorOf([&] { kit.drop_files.SaveExitInfo(); }), RunError::kWriteError);
  EXPECT_EQ(kit.drop_files.WriteBackFailure, kit.drop_files.ExitInfoPath + ": Input/output error");
}

// A port number that no case's file gives, so that a file which leaves the port alone shows.
constexpr std::uint8_t kUntouchedPort = 9;

// Tests the port alone; LoadDorInfo needs no record to have been loaded.
class DorInfoTest : public BbsFixture {
 protected:
  std::uint8_t PortFrom(std::string_view contents) {
    WriteStart("DORINFO1.DEF", contents);
    kit.config_ra.SetMultiLine(true);
    kit.state.ComPortNumber = kUntouchedPort;
    kit.drop_files.LoadDorInfo();
    return kit.state.ComPortNumber;
  }
};

TEST_F(DorInfoTest, ThePortDigitIsTheFourthCharacterOfTheFourthLine) {
  const std::string lines = "RA BBS\r\nJOHN\r\nSYSOP\r\n";
  // The 90-character line is longer than the reader's capacity of 80 but still counts as one line,
  // so COM5 stays on line four. An empty line counts too, which puts COM6 on line five.
  struct Case {
    std::string contents;
    std::uint8_t port;
  } cases[] = {
      {lines + "COM2\r\n19200 BAUD,N,8,1\r\n", 2},
      {lines + "COM0\r\n", 0},
      {lines + "COM3", 3},                 // no line end at the end of the file
      {"RA BBS\nJOHN\nSYSOP\nCOM4\n", 4},  // line feeds only
      {std::string(90, 'x') + "\r\nJOHN\r\nSYSOP\r\nCOM5\r\n", 5},
      {lines + "COM\r\nCOM7\r\n", kUntouchedPort},  // no port digit on line 4
      {lines, kUntouchedPort},                      // no fourth line
      {"RA BBS\r\nJOHN\r\nSYSOP\r\n\r\nCOM6\r\n", kUntouchedPort},
  };
  for (const Case& c : cases) EXPECT_EQ(PortFrom(c.contents), c.port) << c.contents;
}

TEST_F(DorInfoTest, AMissingFileLeavesThePort) {
  kit.config_ra.SetMultiLine(true);
  kit.state.ComPortNumber = 3;
  kit.drop_files.LoadDorInfo();
  EXPECT_EQ(kit.state.ComPortNumber, 3);
}

TEST_F(DorInfoTest, ASingleLineBbsReadsTheSystemDirectorysFile) {
  // The two directories give different ports, so the number shows which file was read.
  WriteStart("DORINFO1.DEF", "A\r\nB\r\nC\r\nCOM1\r\n");
  WriteSystem("DorInfo1.Def", "A\r\nB\r\nC\r\nCOM2\r\n");
  kit.config_ra.SetMultiLine(false);
  kit.drop_files.LoadDorInfo();
  EXPECT_EQ(kit.state.ComPortNumber, 2);
  kit.config_ra.SetMultiLine(true);
  kit.drop_files.LoadDorInfo();
  EXPECT_EQ(kit.state.ComPortNumber, 1);
}

}  // namespace
}  // namespace kevo
