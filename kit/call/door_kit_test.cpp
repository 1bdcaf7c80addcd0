#include "kit/call/door_kit.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/call/bbs_fixture.h"
#include "kit/call/drop_files.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/call_watch.h"
#include "kit/control/key_input.h"
#include "kit/io/screen.h"
#include "kit/io/text_device.h"
#include "platform/link/caller_link.h"

namespace kevo {
namespace {

// A multi-line BBS with the caller's drop files in node1/ and CONFIG.RA in ra/; the door is
// started in node1/ from a program file in bin/.
class DoorKitTest : public BbsFixture {
 protected:
  DoorKitTest() {
    fake.directory.MakeDirectory("bin");
    fake.directory.MakeDirectory("elsewhere");
    fake.environment.Set("RA", fake.directory.Path("ra"));
    config.SetVersion(0x0200);
    config.SetSystemPath(fake.directory.Path("ra") + "/");
    config.SetMultiLine(true);
    config.SetLogFilePath(fake.directory.Path("ra") + "/RA*N.LOG");
    record.SetUserName("Jane Caller");
    record.SetBaudRate(0);
    record.SetTimeLimit(45);
    record.SetScreenLength(24);
    record.SetUserAttributes(0x08);
    record.SetStatusLinePage(3);
  }

  void Install() {
    WriteSystem("CONFIG.RA", ImageBytes(config));
    WriteStart("EXITINFO.BBS", ImageBytes(record));
    WriteStart("DORINFO1.DEF", "BBS\r\nJANE\r\nCALLER\r\nCOM1\r\n");
  }

  // Program load and StartDoor as the door runs them; the exit code when start-up ended the
  // program.
  std::optional<int> Start() {
    Install();
    EnterStartDirectory();
    kit.door_kit.InitDoorKit(fake.directory.Path("bin") + "/bmuffin");
    return EndCode([&] { kit.door_kit.StartDoor(); });
  }

  std::optional<int> Exit(ProgramEnding ending) {
    std::optional<int> code;
    std::optional<int> ended = EndCode([&] { code = kit.door_kit.DoorExitHandler(ending); });
    return ended ? ended : code;
  }

  ExitInfo Written() {
    ExitInfo written;
    std::string bytes = ReadStart("EXITINFO.BBS");
    std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), written.Bytes().size()),
              written.Bytes().begin());
    return written;
  }

  std::string Log() { return ReadSystem("RA1.LOG"); }

  ConfigRa config;
  ExitInfo record;
};

TEST_F(DoorKitTest, InitDoorKitFixesTheDirectoriesAndTheDefaults) {
  EnterStartDirectory();
  kit.state.NodeNumber = 7;
  kit.state.ComPortNumber = 3;
  kit.call_watch.TimeFrozen = true;
  kit.keys.HotkeysEnabled = false;
  kit.keys.HotkeyTable[46] = [] {};
  kit.door_kit.InitDoorKit(fake.directory.Path("bin") + "/bmuffin");
  EXPECT_EQ(kit.state.ProgramDirectory, fake.directory.Path("bin") + "/");
  EXPECT_EQ(kit.state.StartDirectory, fake.directory.Path("node1") + "/");
  EXPECT_EQ(kit.state.NodeNumber, 1);
  EXPECT_EQ(kit.state.ComPortNumber, 0);
  EXPECT_FALSE(kit.call_watch.TimeFrozen);
  EXPECT_TRUE(kit.keys.HotkeysEnabled);
  EXPECT_FALSE(kit.keys.HotkeyTable[46]);
}

TEST_F(DoorKitTest, ALocalCallStartsWithoutAModem) {
  ASSERT_EQ(Start(), std::nullopt);
  EXPECT_TRUE(kit.state.KitStarted);
  EXPECT_TRUE(kit.state.LocalCall);
  EXPECT_TRUE(fake.links.asked.empty());
  EXPECT_EQ(kit.standard_output, &kit.text_device);
  EXPECT_TRUE(fake.console.shown);
  EXPECT_EQ(kit.exit_info.UserName(), "Jane Caller");
  EXPECT_TRUE(kit.state.UseAnsi);
  EXPECT_FALSE(kit.state.UseAvatar);
  EXPECT_EQ(kit.door_kit.ShellEnterText, "\r\n\r\n");  // text 72 has no built-in wording
  EXPECT_EQ(fake.directory.ReadFile("ra/UserDoes.1"), "Using a door created with KEVO v3.00\r\n");
  // The status page of the record is drawn, on rows 24 and 25.
  EXPECT_EQ(kit.exit_info.StatusLinePage(), 3);
  EXPECT_EQ(kit.screen.LastDoorRow(), 23);
}

TEST_F(DoorKitTest, ARemoteCallOpensThePortOfDorInfo) {
  record.SetBaudRate(2400);
  FakeCallerLink& link = fake.links.Add(0);
  ASSERT_EQ(Start(), std::nullopt);
  EXPECT_FALSE(kit.state.LocalCall);
  ASSERT_FALSE(link.events.empty());
  EXPECT_EQ(link.events.front(), "init");
  // The first output goes to the caller: the clear screen of the start.
  EXPECT_NE((link.sent + link.queued).find("\x1b[2J"), std::string::npos);
}

TEST_F(DoorKitTest, ARemoteCallWithoutACallerNameOpensNoPort) {
  record.SetBaudRate(2400);
  record.SetUserName("");
  fake.links.Add(0);
  // Without a link there is no carrier: the first run of the call monitor ends the call.
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(fake.links.asked.empty());
  EXPECT_NE(Log().find("Carrier lost."), std::string::npos);
}

TEST_F(DoorKitTest, WithoutABbsTheStartEndsAndTheExitHandlerWritesNothing) {
  fake.environment.Unset("RA");
  EnterStartDirectory();
  kit.door_kit.InitDoorKit(fake.directory.Path("bin") + "/bmuffin");
  WriteStart("EXITINFO.BBS", ImageBytes(record));
  EXPECT_EQ(EndCode([&] { kit.door_kit.StartDoor(); }), 0);
  EXPECT_FALSE(kit.state.KitStarted);
  EXPECT_EQ(Exit({}), 0);
  EXPECT_EQ(ReadStart("EXITINFO.BBS"), ImageBytes(record));
}

TEST_F(DoorKitTest, TheExitHandlerWritesTheRecordBackAndGivesTheConsoleBack) {
  record.SetBaudRate(2400);
  FakeCallerLink& link = fake.links.Add(0);
  ASSERT_EQ(Start(), std::nullopt);
  kit.exit_info.SetTimeLimit(44);
  ASSERT_EQ(fake.files.ChangeDirectory(fake.directory.Path("elsewhere")), 0);
  EXPECT_EQ(Exit({}), 0);
  ExitInfo written = Written();
  EXPECT_EQ(written.TimeLimit(), 44);
  EXPECT_EQ(written.StatusLinePage(), 3);  // the sysop's page, though the screen lost it
  EXPECT_EQ(fake.console.grid.At(1, 24).attribute, 7);  // the rows as the door left them: blank
  EXPECT_EQ(link.events.back(), "deinit");
  EXPECT_EQ(kit.standard_output, &output);
  EXPECT_FALSE(fake.directory.Exists("ra/UserDoes.1"));
  EXPECT_EQ(fake.files.CurrentDirectory(), fake.directory.Path("node1"));
  EXPECT_EQ(Log().find("Runtime error"), std::string::npos);
}

// Every call leaves its start and its end in the log, the caller's name kept on its line.
TEST_F(DoorKitTest, TheLogSaysWhenACallStartsAndEnds) {
  record.SetUserName("Jane\r\n> Caller");
  ASSERT_EQ(Start(), std::nullopt);
  EXPECT_EQ(Exit({}), 0);
  const std::string log = Log();
  EXPECT_NE(log.find(" RA01 Door BMUFFIN started for Jane?\?> Caller on node 1\r\n> "),
            std::string::npos)
      << log;
  EXPECT_TRUE(log.ends_with(" RA01 Door BMUFFIN ended for Jane?\?> Caller\r\n")) << log;
}

TEST_F(DoorKitTest, AnEndWithAnExitCodeOtherThanZeroLogsIt) {
  ASSERT_EQ(Start(), std::nullopt);
  FatalError fatal{RunError::kOutOfMemory, {1, 2}};
  EXPECT_EQ(Exit({fatal.Number(), fatal}), 203);
  EXPECT_TRUE(Log().ends_with(" RA01 Door BMUFFIN ended for Jane Caller, exit code 203\r\n"))
      << Log();
}

// A call that never had its link logs why, and no start or end of its own.
TEST_F(DoorKitTest, ACallWhoseLinkDidNotOpenLogsNoStartOrEnd) {
  record.SetBaudRate(2400);
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(Exit({}), 0);
  EXPECT_EQ(Log().find("Door BMUFFIN"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Unable to initialize fossil driver!! COM1 has no link"), std::string::npos)
      << Log();
}

TEST_F(DoorKitTest, AFatalErrorIsLoggedAndItsNumberIsTheExitCode) {
  ASSERT_EQ(Start(), std::nullopt);
  FatalError fatal{RunError::kReadError, {0x0E21, 0x0094}};
  EXPECT_EQ(Exit({fatal.Number(), fatal}), 100);
  EXPECT_NE(Log().find(" RA01 Runtime error 100 at 0E21:0094 within door, back to the BBS.\r\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Written().UserName(), "Jane Caller");
}

TEST_F(DoorKitTest, ARecordThatCannotBeWrittenBackEndsTheProgramThere) {
  ASSERT_EQ(Start(), std::nullopt);
  ASSERT_EQ(fake.files.Delete(fake.directory.Path("node1/EXITINFO.BBS")), 0);
  EXPECT_EQ(Exit({}), 0);
  // The rest of the shut-down did not run: the activity text stays, and the output is the kit's.
  EXPECT_TRUE(fake.directory.Exists("ra/UserDoes.1"));
  EXPECT_EQ(kit.standard_output, &kit.text_device);
}

TEST_F(DoorKitTest, AWriteErrorOnTheRecordIsLoggedAndIsTheExitCode) {
  ASSERT_EQ(Start(), std::nullopt);
  fake.files.Inject({"EXITINFO.BBS", FileOperation::kWrite});
  EXPECT_EQ(FatalErrorOf([&] { Exit({}); }), RunError::kWriteError);
  EXPECT_NE(Log().find(" RA01 Runtime error 101 at "), std::string::npos) << Log();
  const std::string report =
      "The caller's record was not written back: " + kit.drop_files.ExitInfoPath +
      ": Input/output error";
  EXPECT_EQ(kit.door_kit.RecordNotWrittenBack, report);
  EXPECT_NE(Log().find(" RA01 " + report + "\r\n"), std::string::npos) << Log();
}

// A link that notes how many bytes the kit had sent when it asked for the caller's character set.
class AskedLink : public FakeCallerLink {
 public:
  void DetectCharset() override {
    FakeCallerLink::DetectCharset();
    sent_before_asking = transmitted;
  }
  int sent_before_asking = -1;
};

struct TerminalCase {
  const char* name;
  std::uint8_t attributes;   // bit 3 ANSI
  std::uint8_t attributes2;  // bit 1 AVATAR
  LinkCharset charset;
  bool asked;                // the link is asked for the terminal's character set
  bool ansi, avatar;         // how the kit speaks to the caller
  const char* clear_screen;  // the start's clear screen on the wire
};

const TerminalCase kTerminalCases[] = {
    {"Ansi", 0x08, 0, LinkCharset::kCp437, true, true, false, "\x1b[0;36m\x1b[2J\x1b[H"},
    {"AnsiAndAvatar", 0x08, 0x02, LinkCharset::kCp437, true, true, true, "\x16\x01\x03\x0c"},
    {"Avatar", 0, 0x02, LinkCharset::kCp437, false, false, true, "\x16\x01\x03\x0c"},
    {"Plain", 0, 0, LinkCharset::kCp437, false, false, false, "\x16\x01\x03\x0c"},
    {"AvatarOnUtf8", 0, 0x02, LinkCharset::kUtf8, false, true, false, "\x1b[0;36m\x1b[2J\x1b[H"},
    {"AnsiAndAvatarOnUtf8", 0x08, 0x02, LinkCharset::kUtf8, true, true, false,
     "\x1b[0;36m\x1b[2J\x1b[H"},
    {"PlainOnUtf8", 0, 0, LinkCharset::kUtf8, false, false, false, "\x16\x01\x03\x0c"},
};

class DoorKitTerminalTest : public DoorKitTest,
                            public ::testing::WithParamInterface<TerminalCase> {};

// Only an ANSI caller's terminal is asked, before the first byte to the caller; a caller on a
// UTF-8 link is spoken to in ANSI instead of AVATAR, also after an external program, and the
// record keeps its flags.
TEST_P(DoorKitTerminalTest, TheTerminalFlagsAndTheLinksCharacterSetChooseTheCodes) {
  const TerminalCase& c = GetParam();
  record.SetBaudRate(2400);
  record.SetUserAttributes(c.attributes);
  record.SetUserAttributes2(c.attributes2);
  AskedLink& link = fake.links.Add<AskedLink>(0);
  link.charset = c.charset;
  ASSERT_EQ(Start(), std::nullopt);
  EXPECT_EQ(link.sent_before_asking, c.asked ? 0 : -1);
  EXPECT_EQ(kit.state.UseAnsi, c.ansi);
  EXPECT_EQ(kit.state.UseAvatar, c.avatar);
  EXPECT_NE((link.sent + link.queued).find(c.clear_screen), std::string::npos);
  kit.drop_files.LoadExitInfo();
  EXPECT_EQ(kit.state.UseAnsi, c.ansi);
  EXPECT_EQ(kit.state.UseAvatar, c.avatar);
  EXPECT_EQ(Exit({}), 0);
  EXPECT_EQ(Written().UserAttributes(), c.attributes);
  EXPECT_EQ(Written().UserAttributes2(), c.attributes2);
}

INSTANTIATE_TEST_SUITE_P(Terminals, DoorKitTerminalTest, ::testing::ValuesIn(kTerminalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RuntimeErrorLineTest, ShowsTheNumberAndTheLocationInHexadecimal) {
  EXPECT_EQ(RuntimeErrorLine({RunError::kReadError, {0x0E21, 0x0094}}),
            "Runtime error 100 at 0E21:0094 within door, back to the BBS.");
  EXPECT_EQ(RuntimeErrorLine({RunError::kOutOfMemory, {0xABCD, 0x0001}}),
            "Runtime error 203 at ABCD:0001 within door, back to the BBS.");
}

}  // namespace
}  // namespace kevo
