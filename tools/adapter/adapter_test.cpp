/*
 * Exercises the adapter that runs a door for a BBS host, from the host's files to the door's exit
 * code. A drop file is parsed into a HostCall, joined with an exit record where one lies beside
 * it, and turned into the door's own files under a state directory, while a node lock keeps two
 * calls apart. Other tests cover the choice of the caller's descriptor, the command line and
 * settings, and the start of the child process. Small builders make the host files, and tests
 * change one line or byte of them to reach one rule at a time. Fixtures hold what must live
 * through a test: descriptors that are put back afterwards, and locks whose lifetime is the
 * lifetime of a call.
 */
#include "tools/adapter/adapter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "sample_description.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/temp_directory.h"
#include "tools/adapter/door_settings.h"
#include "tools/adapter/host_drop_file.h"
#include "tools/adapter/node_lock.h"
#include "tools/adapter/quick_exit_info.h"
#include "tools/adapter/run_door.h"

namespace kevo {
namespace {

// Drop files shaped as a Linux host writes them: LF line ends, upper-case names.
constexpr std::string_view kDoor32Socket =
    "2\n15\n38400\nA Linux BBS  Version 3.22a\n1\nDoor Tester\nDOORTEST\n50\n240\n1\n1\n";

// Puts the terminator after each line, the last one too, so an empty line at the end still counts
// as a line. The fault tests depend on that when they count lines.
std::string Lines(const std::vector<std::string>& lines, std::string_view end) {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(end);
  return text;
}

// The 52-line GAP file; `count` lines of it.
std::string DoorSys(std::size_t count = 52, std::string_view end = "\r\n") {
  std::vector<std::string> lines = {"COM1:",
                                    "38400",
                                    "8",
                                    "3",
                                    "38400",
                                    "Y",
                                    "Y",
                                    "Y",
                                    "Y",
                                    "SAM CALLER",
                                    "Springfield, ST",
                                    "555-0100",
                                    "555-0199",
                                    "SECRET",
                                    "20",
                                    "5",
                                    "12/24/26",
                                    "3600",
                                    "60",
                                    "NG",
                                    "30",
                                    "N",
                                    "",
                                    "0",
                                    "01/01/70",
                                    "17",
                                    "Z",
                                    "0",
                                    "0",
                                    "0",
                                    "20240",
                                    "",
                                    "",
                                    "",
                                    "Pat Sysop",
                                    "Sammy"};
  // The first resize pads the 36 entries with empty lines up to 52, the second cuts to the length
  // asked for. With count 19 the file ends just after the minutes, with 31 it ends before the
  // sysop's name and alias.
  lines.resize(52);
  lines.resize(count);
  return Lines(lines, end);
}

std::string DorInfo(std::string_view port = "COM1") {
  // Twelve lines with LF ends. The caller's first name is DOORTEST and the last name is left
  // empty, so the joining of names is tried with one half absent.
  return Lines({"DOOR TEST BBS", "PAT", "SYSOP", std::string(port), "38400 BAUD,N,8,1", "0",
                "DOORTEST", "", "TESTVILLE, TS", "1", "50", "240"},
               "\n");
}

// Parses a text that is expected to be good. A function that returns a value cannot use the ASSERT
// macros, so a refusal is recorded as a failure and an empty call is returned; the test then goes
// on and may report more mismatches that follow from the first.
HostCall Parsed(DropFileKind kind, std::string_view text) {
  ValueOrReason<HostCall> call = ParseDropFile(kind, text);
  if (!call) {
    ADD_FAILURE() << call.reason();
    return HostCall{};
  }
  return *call;
}

TEST(DropFileKind, ComesFromTheNameWithoutRegardToCase) {
  // The whole last component of the path has to match: a directory called DOOR32.SYS does not
  // count, nor does a name with something after it. The digit in DORINFOn.DEF may differ from 1.
  // EXITINFO.BBS is no drop file in its own right; it is picked up beside one.
  const std::pair<std::string_view, std::optional<DropFileKind>> cases[] = {
      {"/srv/bbs/node1/DOOR32.SYS", DropFileKind::kDoor32Sys},
      {"door32.sys", DropFileKind::kDoor32Sys},
      {"Door.Sys", DropFileKind::kDoorSys},
      {"DORINFO1.DEF", DropFileKind::kDorInfo},
      {"dorinfo3.def", DropFileKind::kDorInfo},
      {"EXITINFO.BBS", std::nullopt},
      {"/srv/DOOR32.SYS/other", std::nullopt},
      {"DOOR32.SYS.bak", std::nullopt},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(DropFileKindOf(path), kind) << path;
}

TEST(DropFile, Door32SysGivesEveryLine) {
  // Comm type 2 on the first line is what makes this a telnet call with a usable handle, 15 on the
  // second. The two blanks inside the BBS name must come through as they are.
  HostCall call = Parsed(DropFileKind::kDoor32Sys, kDoor32Socket);
  EXPECT_EQ(call.comm, CommType::kTelnet);
  EXPECT_EQ(call.handle, 15);
  EXPECT_EQ(call.baud, 38400u);
  EXPECT_EQ(call.bbs_name, "A Linux BBS  Version 3.22a");
  EXPECT_EQ(call.user_record, 1);
  EXPECT_EQ(call.real_name, "Door Tester");
  EXPECT_EQ(call.alias, "DOORTEST");
  EXPECT_EQ(call.security_level, 50);
  EXPECT_EQ(call.minutes_left, 240);
  EXPECT_EQ(call.emulation, Emulation::kAnsi);
  EXPECT_EQ(call.node, 1);
  EXPECT_TRUE(call.node_named);
  EXPECT_FALSE(call.local);
}

TEST(DropFile, DoorSysGivesTheLinesTheKitUses) {
  // Both line ends must give the same values; a carriage return left on a line would show up in
  // the names and spoil the numbers.
  for (std::string_view end : {"\r\n", "\n"}) {
    HostCall call = Parsed(DropFileKind::kDoorSys, DoorSys(52, end));
    EXPECT_EQ(call.com_port, 1);
    EXPECT_EQ(call.baud, 38400u);
    EXPECT_EQ(call.node, 3);
    EXPECT_EQ(call.real_name, "SAM CALLER");
    EXPECT_EQ(call.location, "Springfield, ST");
    EXPECT_EQ(call.security_level, 20);
    EXPECT_EQ(call.minutes_left, 60);
    EXPECT_EQ(call.emulation, Emulation::kAscii);
    EXPECT_EQ(call.screen_length, 30);
    EXPECT_EQ(call.user_record, 17);
    EXPECT_EQ(call.sysop_name, "Pat Sysop");
    EXPECT_EQ(call.alias, "Sammy");
  }
}

TEST(DropFile, DorInfoJoinsTheNames) {
  HostCall call = Parsed(DropFileKind::kDorInfo, DorInfo());
  EXPECT_EQ(call.bbs_name, "DOOR TEST BBS");
  // First and last name come from two lines and are joined with one blank. With an empty last name
  // no blank may be left over, which the real name below checks.
  EXPECT_EQ(call.sysop_name, "PAT SYSOP");
  EXPECT_EQ(call.com_port, 1);
  EXPECT_EQ(call.real_name, "DOORTEST");  // the last name is empty
  EXPECT_EQ(call.location, "TESTVILLE, TS");
  EXPECT_EQ(call.emulation, Emulation::kAnsi);
  EXPECT_EQ(call.security_level, 50);
  EXPECT_EQ(call.minutes_left, 240);
  // COM0 marks a call at the host's own console, so the port line decides here whether the call is
  // local.
  EXPECT_TRUE(Parsed(DropFileKind::kDorInfo, DorInfo("COM0")).local);
}

// The lines that hosts fill in their own way, as each host writes its file.
TEST(DropFile, TimeLeftAndGraphicsAsTheHostMeansThem) {
  // Each row is one host's habit. Seconds are cut to whole minutes: 36059 / 60 is 600.98 and gives
  // 600. That raw figure is above 32767, the largest number of minutes a file may give, so the
  // range check must not be applied to the seconds as if they were minutes. A DORINFO text has no
  // node line, so its node is never named, and ENiGMA's thirteenth line is passed over.
  const struct {
    std::string_view host;
    DropFileKind kind;
    std::string text;
    std::uint16_t minutes;
    Emulation emulation;
    bool node_named;
  } cases[] = {
      {"Synchronet", DropFileKind::kDoor32Sys, std::string(kDoor32Socket), 240, Emulation::kAnsi,
       true},
      // WWIV's time left is in seconds: 2880 is 48 minutes, and ten hours still fit.
      {"WWIV", DropFileKind::kDoor32Sys,
       "0\n4\n38400\nWWIV 5.9.0\n2\nDOORTEST\nDOORTEST\n50\n2880\n1\n1\n", 48, Emulation::kAnsi,
       true},
      {"WWIV, ten hours", DropFileKind::kDoor32Sys,
       "0\n4\n38400\nWWIV 5.9.0\n2\nDOORTEST\nDOORTEST\n50\n36059\n1\n1\n", 600, Emulation::kAnsi,
       true},
      // ENiGMA's 2 on the graphics line is ANSI colour.
      {"ENiGMA", DropFileKind::kDorInfo,
       "KEVO Test BBS\r\nsysop1\r\nsysop1\r\nCOM1\r\n57600\r\n0\r\ndoortest\r\n"
       "doortest\r\nTestville, TS\r\n2\r\n30\r\n546\r\n-1\r\n",
       546, Emulation::kAnsi, false},
      {"a DORINFO1.DEF without graphics", DropFileKind::kDorInfo,
       Lines({"BBS", "PAT", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "SAM", "", "Here", "0", "10",
              "45"},
             "\r\n"),
       45, Emulation::kAscii, false},
      {"a DOOR.SYS", DropFileKind::kDoorSys, DoorSys(), 60, Emulation::kAscii, true},
  };
  // Every row is checked even when one fails, and the host's name is printed to tell which row it
  // was.
  for (const auto& c : cases) {
    HostCall call = Parsed(c.kind, c.text);
    EXPECT_EQ(call.minutes_left, c.minutes) << c.host;
    EXPECT_EQ(call.emulation, c.emulation) << c.host;
    EXPECT_EQ(call.node_named, c.node_named) << c.host;
  }
}

TEST(DropFile, MissingTrailingLinesTakeDefaults) {
  // Nine lines are the least a DOOR32.SYS may have, so emulation and node are the two that can be
  // absent. They become ANSI and node 1, and node_named stays false because the 1 was not read
  // from the file.
  HostCall door32 = Parsed(DropFileKind::kDoor32Sys, "0\n-1\n0\nBBS\n1\nA\nB\n10\n5\n");
  EXPECT_EQ(door32.emulation, Emulation::kAnsi);
  EXPECT_EQ(door32.node, 1);
  EXPECT_FALSE(door32.node_named);
  // The 31-line form that hosts also write has no sysop name or alias.
  HostCall short_door_sys = Parsed(DropFileKind::kDoorSys, DoorSys(31));
  EXPECT_EQ(short_door_sys.user_record, 17);
  EXPECT_EQ(short_door_sys.sysop_name, "");
  EXPECT_EQ(short_door_sys.alias, "");
  HostCall shortest = Parsed(DropFileKind::kDoorSys, DoorSys(19));
  EXPECT_EQ(shortest.emulation, Emulation::kAnsi);
  EXPECT_FALSE(shortest.screen_length.has_value());
}

TEST(DropFile, FaultsNameTheLine) {
  // Builds a good DOOR32.SYS with a single line replaced, so that the fault can come from that
  // line alone. Lines are numbered from 1, as in the messages, hence the subtraction; 0 or more
  // than 11 would index outside the list.
  auto door32_with = [](std::size_t line, std::string_view value) {
    std::vector<std::string> lines = {"2", "15", "38400", "BBS", "1", "A",
                                      "B", "50", "240",   "1",   "1"};
    lines[line - 1] = value;
    return Lines(lines, "\n");
  };
  // Does the same for DOOR.SYS by splitting the text that DoorSys makes. The loop needs CRLF after
  // every line, the last included: without it find returns npos, end + 2 wraps round to 1, and the
  // scan starts again near the front.
  auto door_sys_with = [](std::size_t line, std::string_view value) {
    std::string text = DoorSys();
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    lines[line - 1] = value;
    return Lines(lines, "\r\n");
  };
  const struct {
    DropFileKind kind;
    std::string text;
    std::string error;
  } cases[] = {
      {DropFileKind::kDoor32Sys, "", "the file is empty"},
      {DropFileKind::kDoor32Sys, "2\n15\n38400\nBBS\n", "the file ends after line 4 of 9"},
      {DropFileKind::kDoor32Sys, door32_with(1, "3"), "line 1 (comm type): 3 is outside 0 to 2"},
      {DropFileKind::kDoor32Sys, door32_with(2, "fifteen"),
       "line 2 (comm handle): \"fifteen\" is not a number"},
      {DropFileKind::kDoor32Sys, door32_with(9, "-5"),
       "line 9 (minutes left): -5 is outside 0 to 32767"},
      {DropFileKind::kDoor32Sys, door32_with(10, "5"), "line 10 (emulation): 5 is outside 0 to 4"},
      {DropFileKind::kDoor32Sys, door32_with(11, "0"), "line 11 (node): 0 is outside 1 to 255"},
      {DropFileKind::kDoor32Sys, door32_with(8, "65536"),
       "line 8 (security level): 65536 is outside 0 to 65535"},
      {DropFileKind::kDoorSys, DoorSys(18), "the file ends after line 18 of 19"},
      {DropFileKind::kDoorSys, door_sys_with(1, "LPT1:"),
       "line 1 (port): \"LPT1:\" is not a port COMn"},
      {DropFileKind::kDoorSys, door_sys_with(20, "ANSI"),
       "line 20 (graphics mode): \"ANSI\" is none of GR, NG, 7E"},
      {DropFileKind::kDoorSys, door_sys_with(4, "256"), "line 4 (node): 256 is outside 1 to 255"},
      {DropFileKind::kDorInfo, DorInfo().substr(0, 40), "the file ends after line 5 of 12"},
  };
  for (const auto& c : cases) {
    ValueOrReason<HostCall> call = ParseDropFile(c.kind, c.text);
    // Has to stop the test, since reason() on the next line is only meaningful for a refused file.
    ASSERT_FALSE(call) << c.error;
    EXPECT_EQ(call.reason(), c.error);
  }
}

// The older EXITINFO.BBS byte for byte as a Linux host writes it for its caller DOORTEST (level
// 50, 240 minutes left, ANSI): every byte that is not zero.
QuickExitInfo HostQuickRecord() {
  QuickExitInfo record;
  // Points into the record that is returned below; put writes straight through it with no check of
  // its own, so every offset plus length must stay inside the record.
  std::uint8_t* bytes = record.Bytes().data();
  auto put = [&](std::size_t at, std::string_view raw) {
    std::memcpy(bytes + at, raw.data(), raw.size());
  };
  // The length is given because a string_view made from a plain literal ends at the first zero
  // byte, and here that is the very first one. Numbers are stored low byte first: 00 96 is 0x9600,
  // which is 38400, and 03 00 00 00 is 3.
  put(0, std::string_view("\x00\x96\x03\x00\x00\x00", 6));  // 38400 baud, 3 calls
  // Text is stored as a length byte and then the characters, 8 for DOORTEST. The literal is split
  // because a hex escape takes in every hex digit that follows: written in one piece, the D would
  // become part of the escape.
  put(241,
      "\x08"
      "DOORTEST");
  put(277,
      "\x0d"
      "Testville, TS");
  // Two phone numbers of 12 characters, each with its length byte, fill 13 bytes apiece: 319 to
  // 331 and 332 to 344. The last call's time and date follow at 345 without a gap.
  put(319,
      "\x0c"
      "555-555-0100"
      "\x0c"
      "555-555-0100");
  // One length byte and 5 characters, then one and 8, take 15 bytes, so this ends right before the
  // attribute byte at 360.
  put(345,
      "\x05"
      "09:11"
      "\x08"
      "12/24/26");
  put(360, "\x0c");                           // more prompt, ANSI
  put(373, std::string_view("\x32\x00", 2));  // security level 50
  put(389, std::string_view("\x18\x00", 2));  // 24 lines
  put(420,
      "\x05"
      "09:11"
      "\x08"
      "12/24/26");                                            // logged on
  put(435, std::string_view("\xf0\x00", 2));                  // 240 minutes
  put(443, "\xa0");                                           // the host's credit, 10 MB
  put(445, "\x01");                                           // user record 1
  // Contains zero bytes in the middle, so this one also needs its length spelled out to be copied
  // in full.
  put(645, std::string_view("\x01\x01\x00\x18\x00\x01", 6));  // the session's screen, MNP
  put(701, "\x01");                                           // ANSI capable
  return record;
}

std::string BytesOf(const QuickExitInfo& record) {
  // Built from pointer and size, since the record is full of zero bytes at which a C string would
  // end.
  return std::string(reinterpret_cast<const char*>(record.Bytes().data()), kQuickExitInfoSize);
}

TEST(QuickExitInfo, ConvertsIntoTheKitsRecord) {
  QuickExitInfo host = HostQuickRecord();
  // HostQuickRecord leaves this byte and the one at 453 zero. They are set here so that the second
  // attribute byte and the chat request are seen to be carried over and not merely left at zero.
  host.Bytes()[317] = 0x02;  // AVATAR
  host.Bytes()[453] = 0x01;  // the caller wants a chat
  ExitInfo record = FromQuickExitInfo(host);
  EXPECT_EQ(record.BaudRate(), 38400);
  EXPECT_EQ(record.TotalSystemCalls(), 3);
  EXPECT_EQ(record.UserName(), "DOORTEST");
  EXPECT_EQ(record.UserLocation(), "Testville, TS");
  EXPECT_EQ(record.DataPhone(), "555-555-0100");
  EXPECT_EQ(record.VoicePhone(), "555-555-0100");
  EXPECT_EQ(record.LastCallTime(), "09:11");
  EXPECT_EQ(record.LastCallDate(), "12/24/26");
  EXPECT_EQ(record.UserAttributes(), 0x0c);
  EXPECT_EQ(record.UserAttributes2(), 0x02);
  EXPECT_EQ(record.SecurityLevel(), 50);
  EXPECT_EQ(record.ScreenLength(), 24);
  EXPECT_EQ(record.TimeLimit(), 240);
  EXPECT_EQ(record.UserRecordNumber(), 1);
  EXPECT_TRUE(record.WantsChat());
  EXPECT_TRUE(record.ErrorFreeConnect());
  // The older layout has no such field, so the converted record must leave it empty instead of
  // filling it from some other bytes.
  EXPECT_EQ(record.TimeOfCreation(), "");
}

// What a call changes goes back at the host's own offsets; every other byte stays as the host
// wrote it, the record's time of writing included, which this layout does not have.
TEST(QuickExitInfo, GetsBackOnlyWhatTheDoorChanged) {
  const QuickExitInfo host = HostQuickRecord();
  // The conversion of the untouched host record is the baseline. The update compares before with
  // after field by field, so a value that the conversion itself fills in does not count as a
  // change made by the door.
  const ExitInfo before = FromQuickExitInfo(host);
  ExitInfo after = before;
  after.SetTimeLimit(238);
  after.SetElapsedMinutes(2);
  after.SetSecurityLevel(60);
  after.SetUserFlags(0, 0x81);
  // This time, the comment and the status line page below have no place in the older record. They
  // are changed so that the comparison of all bytes would show it if one of them were written
  // somewhere anyway.
  after.SetTimeOfCreation("13:32");
  after.SetUserComment("not in the older record");
  after.SetStatusLinePage(3);
  // Starts as a copy of the host's bytes, because the update alters the record in place and leaves
  // the rest as it finds it.
  QuickExitInfo written = host;
  ASSERT_TRUE(UpdateQuickExitInfo(before, after, written));
  std::string expected = BytesOf(host);
  // Only four fields may differ: flags 0x81 at 361, level 60 as 3c 00 at 373, two elapsed minutes
  // as 02 00 at 387, and 238 minutes as ee 00 at 435. Each replacement has the length of what it
  // replaces, so later offsets do not move.
  expected.replace(361, 1, "\x81");
  expected.replace(373, 2, std::string_view("\x3c\x00", 2));
  expected.replace(387, 2, std::string_view("\x02\x00", 2));
  expected.replace(435, 2, std::string_view("\xee\x00", 2));
  EXPECT_EQ(BytesOf(written), expected);

  ExitInfo unchanged_fields = before;
  unchanged_fields.SetTimeOfCreation("13:32");
  QuickExitInfo untouched = host;
  // The result tells whether any byte had to change. A door that altered only fields the older
  // layout lacks gives false, and the record stays identical.
  EXPECT_FALSE(UpdateQuickExitInfo(before, unchanged_fields, untouched));
  EXPECT_EQ(BytesOf(untouched), BytesOf(host));
}

TEST(CallerRecord, TakesTheHostsTimeAndEmulation) {
  // ASCII gives 0x06 and every other emulation 0x0e: the difference is the ANSI bit, 0x08. AVATAR
  // sets 0x02 in the second attribute byte on top of ANSI, while RIP and full emulation get the
  // ANSI bit alone.
  const struct {
    Emulation emulation;
    std::uint8_t attributes, attributes2;
  } cases[] = {
      {Emulation::kAscii, 0x06, 0x00},  {Emulation::kAnsi, 0x0e, 0x00},
      {Emulation::kAvatar, 0x0e, 0x02}, {Emulation::kRip, 0x0e, 0x00},
      {Emulation::kFull, 0x0e, 0x00},
  };
  // Stands for the installation's own defaults. DOOR32.SYS has no line for the screen length or
  // the language, so 24 and 1 must survive into the caller's record.
  ExitInfo defaults;
  defaults.SetScreenLength(24);
  defaults.SetLanguageNumber(1);
  for (const auto& c : cases) {
    // No exit record goes with this drop file, so the caller's record is put together from the
    // parsed lines and the defaults alone.
    HostDropFile host{DropFileKind::kDoor32Sys, Parsed(DropFileKind::kDoor32Sys, kDoor32Socket),
                      std::nullopt};
    host.call.emulation = c.emulation;
    ExitInfo record = CallerRecord(host, defaults);
    EXPECT_EQ(record.UserAttributes(), c.attributes);
    EXPECT_EQ(record.UserAttributes2(), c.attributes2);
    EXPECT_EQ(record.TimeLimit(), 240);
    EXPECT_EQ(record.ElapsedMinutes(), 0);
    EXPECT_EQ(record.UserName(), "Door Tester");
    EXPECT_EQ(record.UserHandle(), "DOORTEST");
    EXPECT_EQ(record.BaudRate(), 38400);
    EXPECT_EQ(record.ScreenLength(), 24);
    EXPECT_EQ(record.LanguageNumber(), 1);
  }
  HostDropFile local{DropFileKind::kDoorSys, Parsed(DropFileKind::kDoorSys, DoorSys()),
                     std::nullopt};
  local.call.local = true;
  // The file says 38400, but a local call has no line and is given rate 0. The screen length of 30
  // from the file still replaces the default of 24.
  EXPECT_EQ(CallerRecord(local, defaults).BaudRate(), 0);
  EXPECT_EQ(CallerRecord(local, defaults).ScreenLength(), 30);
}

// The caller's end of a connection that the host hands down (inherited), the test's own end
// (close-on-exec), a pipe, and a pseudo-terminal; standard input and output can be put on any
// descriptor for a case and are given back afterwards.
class Descriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order of the descriptors' flags matters to these tests: socket_[1] alone stays
    // inheritable, and everything else made here is close-on-exec, so exactly one of them looks
    // like a socket handed down by a host.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socket_), 0);
    ::fcntl(socket_[0], F_SETFD, FD_CLOEXEC);
    ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
    // The other side of a pseudo-terminal can be opened only after grantpt and unlockpt. O_NOCTTY
    // keeps the test process from taking it as its controlling terminal.
    terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal_, 0);
    ASSERT_EQ(::grantpt(terminal_), 0);
    ASSERT_EQ(::unlockpt(terminal_), 0);
    terminal_side_ = ::open(::ptsname(terminal_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    null_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The copies are placed at 10 or above, away from the standard descriptors, and are
    // close-on-exec: if the test itself runs with a socket as its input, the copy is not mistaken
    // for one handed down.
    saved_in_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
    saved_out_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 10);
  }
  void TearDown() override {
    ::dup2(saved_in_, STDIN_FILENO);
    ::dup2(saved_out_, STDOUT_FILENO);
    // Comes after both dup2 calls, which still need the saved copies. If SetUp stopped early, some
    // entries are still -1, and closing -1 merely fails.
    for (int fd : {socket_[0], socket_[1], pipe_[0], pipe_[1], terminal_, terminal_side_, null_,
                   saved_in_, saved_out_}) {
      ::close(fd);
    }
  }
  // The link chosen, "none", or "refused: " and the reason, with standard input and output on
  // `streams`.
  std::string Chosen(const HostCall& call, const AdapterOptions& options, int streams) {
    ::fflush(stdout);
    ::dup2(streams, STDIN_FILENO);
    ::dup2(streams, STDOUT_FILENO);
    ValueOrReason<CallerLinkChoice> link = ChooseCallerLink(call, options);
    ::dup2(saved_in_, STDIN_FILENO);
    ::dup2(saved_out_, STDOUT_FILENO);
    // Folds the three outcomes into one string so that a table can state them: a reason for a
    // refusal, the link, or "none" where the call is accepted but has no link.
    if (!link) return "refused: " + link.reason();
    return link->link.value_or("none");
  }
  int socket_[2] = {-1, -1};  // [1] is the caller's, handed down
  int pipe_[2] = {-1, -1};
  int terminal_ = -1, terminal_side_ = -1, null_ = -1;
  int saved_in_ = -1, saved_out_ = -1;
};

TEST_F(Descriptors, ChooseTheCallersLink) {
  const std::string socket = std::to_string(socket_[1]);
  const std::string pipe = std::to_string(pipe_[0]);
  HostCall door32 = Parsed(DropFileKind::kDoor32Sys, kDoor32Socket);
  // The parsed handle 15 means nothing in this process, so it is replaced by a descriptor that
  // SetUp really opened.
  door32.handle = socket_[1];
  HostCall door32_pipe = door32;
  door32_pipe.handle = pipe_[0];
  HostCall door32_closed = door32;
  // A number far above what the test opens, to act as a handle that the host has already closed.
  door32_closed.handle = 987;
  // WWIV: comm type 0 with the caller's own socket, which the host goes on reading.
  HostCall wwiv = door32;
  // The handle stays a working socket, yet with this comm type and a terminal on standard input
  // and output the answer has to be stdio: two readers on one socket would take each other's
  // input.
  wwiv.comm = CommType::kLocal;
  HostCall door32_stdio = door32;
  door32_stdio.handle = -1;
  const HostCall door_sys = Parsed(DropFileKind::kDoorSys, DoorSys());
  HostCall local = door_sys;
  local.local = true;
  AdapterOptions plain, telnet, named_pipe;
  telnet.telnet = true;
  // Given on the command line, it goes before the handle in the drop file, and it is held to the
  // same rule: neither a socket nor a terminal, so refused.
  named_pipe.link = "fd:" + std::to_string(pipe_[1]);
  // The rows hold references, so every call and option set must be declared before the table and
  // outlive it. An unusable handle is refused outright even though a good socket is there to be
  // inherited; the search for a handed-down socket happens only when the caller should be on
  // standard input and output and those are neither socket nor terminal.
  const struct {
    std::string_view what;
    const HostCall& call;
    const AdapterOptions& options;
    int streams;
    std::string chosen;
  } cases[] = {
      {"the handle", door32, plain, null_, "fd:" + socket},
      {"the handle, speaking telnet", door32, telnet, null_, "telnet-fd:" + socket},
      {"a handle that is a pipe", door32_pipe, plain, null_,
       "refused: the caller's handle " + pipe + " is neither a socket nor a terminal"},
      {"a closed handle", door32_closed, plain, null_,
       "refused: the caller's handle 987 is not open"},
      {"a named pipe", door32, named_pipe, null_,
       "refused: the caller's handle " + std::to_string(pipe_[1]) +
           " is neither a socket nor a terminal"},
      {"a local call", local, plain, null_, "none"},
      {"stdio on a terminal", door_sys, plain, terminal_side_, "stdio"},
      {"comm type 0 on a terminal", wwiv, plain, terminal_side_, "stdio"},
      {"handle -1 on a terminal", door32_stdio, plain, terminal_side_, "stdio"},
      {"stdio on /dev/null: the socket handed down", door_sys, plain, null_, "fd:" + socket},
      {"the socket handed down, speaking telnet", door_sys, telnet, null_, "telnet-fd:" + socket},
      {"handle -1 on /dev/null: the socket handed down", door32_stdio, plain, null_,
       "fd:" + socket},
  };
  for (const auto& c : cases) EXPECT_EQ(Chosen(c.call, c.options, c.streams), c.chosen) << c.what;
  // The log says which descriptor was taken and why.
  ::dup2(null_, STDIN_FILENO);
  // Only standard input is on /dev/null here, and that is enough for the search to turn to the
  // descriptors handed down.
  ValueOrReason<CallerLinkChoice> handed_down = ChooseCallerLink(door_sys, plain);
  ::dup2(saved_in_, STDIN_FILENO);
  ASSERT_TRUE(handed_down) << handed_down.reason();
  EXPECT_EQ(handed_down->how, "the socket handed down as descriptor " + socket +
                                  ", since standard input and output are not a socket or terminal");

  // Both refusals below begin alike. They also assume that the test process was itself started
  // without any other connected socket left open to it.
  const std::string refused =
      "refused: the caller is to be on standard input and output, but they are not a socket or "
      "terminal, and ";
  ::fcntl(socket_[1], F_SETFD, FD_CLOEXEC);
  // With the last inheritable socket now close-on-exec there is no candidate left, since the
  // test's own end was marked that way in SetUp.
  EXPECT_EQ(Chosen(door_sys, plain, null_), refused + "no connected socket is handed down");
  ::fcntl(socket_[0], F_SETFD, 0);
  ::fcntl(socket_[1], F_SETFD, 0);
  // Now both ends would be inherited. Nothing tells which one is the caller's, so the choice is
  // refused and the option to settle it is named; the candidates are expected in ascending order.
  EXPECT_EQ(Chosen(door_sys, plain, null_),
            refused + "several connected sockets are handed down (" +
                std::to_string(std::min(socket_[0], socket_[1])) + ", " +
                std::to_string(std::max(socket_[0], socket_[1])) + "): give --link fd:N");
}

Installation Sample() {
  // Dereferenced without a check, so the sample description has to parse; its name is passed along
  // for messages.
  return *ParseDescription(kSampleDescription, "sample-bbs.txt");
}

// Two adapters on one state directory: each opens the lock file on its own.
TEST(NodeLocks, OneNodeOneCall) {
  TempDirectory state;
  // Both openings are in one process and still have to exclude each other, so a lock must belong
  // to the opening and not to the process.
  ValueOrReason<NodeLocks> first = NodeLocks::Open(state.path());
  ValueOrReason<NodeLocks> second = NodeLocks::Open(state.path());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first->Take(1, false), 1);
  EXPECT_TRUE(second->HeldElsewhere(1));
  // Elsewhere means in another opening: a node held by this very object does not count, though the
  // same question from the second one gives true.
  EXPECT_FALSE(first->HeldElsewhere(1));
  ValueOrReason<std::uint8_t> named = second->Take(1, false);
  ASSERT_FALSE(named);
  EXPECT_EQ(named.reason(), "node 1 is busy with another call, and the drop file names that node");
  // The second argument allows moving on to another node. Node 1 is taken, so the search goes up
  // and returns 2; with false, as above, the same request is refused.
  EXPECT_EQ(*second->Take(1, true), 2);
  EXPECT_EQ(*first->Take(255, false), 255);
  ValueOrReason<NodeLocks> third = NodeLocks::Open(state.path());
  EXPECT_EQ(*third->Take(255, true), 3);  // past 255 from node 1 up, 1 and 2 being busy
  { ValueOrReason<NodeLocks> gone = std::move(first); }
  // Moving the first object into a block that ends at once destroys it, which is how a finished
  // call gives its node back. Node 1 can then be taken by the second.
  EXPECT_FALSE(second->HeldElsewhere(1));
  EXPECT_EQ(*second->Take(1, false), 1);
}

class NodeView : public ::testing::Test {
 protected:
  HostDropFile door32_{DropFileKind::kDoor32Sys, Parsed(DropFileKind::kDoor32Sys, kDoor32Socket),
                       std::nullopt};
  HostDropFile door_sys_{DropFileKind::kDoorSys, Parsed(DropFileKind::kDoorSys, DoorSys()),
                         std::nullopt};
  TempDirectory state_;
  // Declared before files_, which is built from it: members are initialised in the order of their
  // declaration.
  ProcessEnvironment environment_;
  PosixFiles files_{environment_};

  // The call's node taken in a lock file of its own, as an adapter takes it, its record in
  // USERON.BBS and its view written; the lock is held as long as the object lives.
  ValueOrReason<NodeLocks> Call(const HostDropFile& host, std::uint8_t node,
                                std::span<const InstallationFile> further = {}) {
    // Goes through a call in the adapter's order: lock, user record, view. The lock comes first
    // because WriteUserOnRecord is given the locks to judge which other records belong to live
    // calls. The caller has to keep the result, since dropping it frees the node and makes this
    // call look dead to the next.
    ValueOrReason<NodeLocks> locks = NodeLocks::Open(state_.path());
    EXPECT_TRUE(locks) << locks.reason();
    EXPECT_TRUE(locks->Take(node, false));
    const Installation installation = InstallationForCall(Sample(), host, node);
    DoneOrReason online = WriteUserOnRecord(files_, installation, state_.path(), node, *locks);
    EXPECT_TRUE(online) << online.reason();
    ValueOrReason<std::string> directory =
        WriteNodeView(files_, installation, further, state_.path());
    // On failure the reason is compared in place of the path, so that it shows up in the test's
    // output. The path is expected with a slash at its end.
    EXPECT_EQ(directory ? *directory : directory.reason(),
              state_.Path("node" + std::to_string(node) + "/"));
    return locks;
  }

  // The names in USERON.BBS, record by record.
  std::vector<std::string> Online() {
    std::string online = state_.ReadFile("USERON.BBS");
    std::vector<std::string> names;
    // Steps through whole records only; a shorter piece at the end is left out. A record's place
    // is its node number less one, so node 3 is the third entry even when nobody is on node 2.
    for (std::size_t at = 0; at + kUserOnRecordSize <= online.size(); at += kUserOnRecordSize) {
      UserOnBbsRecord record;
      std::memcpy(record.Bytes().data(), online.data() + at, kUserOnRecordSize);
      // An empty record is listed as an empty string. The line number is added to the name to show
      // that the record's content agrees with its place.
      names.push_back(
          record.UserName().empty() ? "" : record.UserName() + "@" + std::to_string(record.Line()));
    }
    return names;
  }
};

TEST_F(NodeView, HoldsTheCallerAndKeepsOtherNodesOnline) {
  const InstallationFile backdrop{"display/Backdrop.ANS", "art", false};
  // Kept in a variable to the end of the test, as the one for node 3 is. If it were dropped here,
  // the second call would find node 1 unlocked and clear its record.
  ValueOrReason<NodeLocks> first = Call(door32_, 1, std::span(&backdrop, 1));
  ValueOrReason<NodeLocks> third = Call(door_sys_, 3);
  for (std::string_view name :
       {"CONFIG.RA", "MODEM.RA", "LIMITS.RA", "LANGUAGE.RA", "ENGLISH.RAL", "node1/EXITINFO.BBS",
        "node3/DORINFO1.DEF", "display/Backdrop.ANS"}) {
    EXPECT_TRUE(state_.Exists(name)) << name;
  }
  ConfigRa config;
  std::string config_bytes = state_.ReadFile("CONFIG.RA");
  std::memcpy(config.Bytes().data(), config_bytes.data(), ConfigRa::kSize);
  EXPECT_TRUE(config.MultiLine());
  EXPECT_EQ(Online(), (std::vector<std::string>{"Door Tester@1", "", "SAM CALLER@3"}));

  // DOOR.SYS names no BBS: the description's name stays; the caller's graphics are off.
  EXPECT_EQ(state_.ReadFile("node3/DORINFO1.DEF"),
            "The Sample BBS\r\nPat\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nSAM\r\n"
            "CALLER\r\nSpringfield, ST\r\n0\r\n20\r\n60\r\n");
  // Empties the one record without taking it out of the file: the list still has three entries and
  // node 3 keeps its place.
  ClearUserOnRecord(files_, state_.path(), 1);
  EXPECT_EQ(Online(), (std::vector<std::string>{"", "", "SAM CALLER@3"}));
}

// A call that ended without emptying its record (killed) leaves a caller listed; the next call
// takes every record out whose node no call holds.
TEST_F(NodeView, TheNextCallClearsTheRecordsOfCallsThatAreGone) {
  { ValueOrReason<NodeLocks> killed = Call(door32_, 1); }
  // The lock of the first call went away with its block, but nobody cleared its record. Node 2 is
  // still held when node 3 is written, so its record must stay, while the one of node 1 goes.
  ValueOrReason<NodeLocks> live = Call(door_sys_, 2);
  ValueOrReason<NodeLocks> next = Call(door_sys_, 3);
  EXPECT_EQ(Online(), (std::vector<std::string>{"", "SAM CALLER@2", "SAM CALLER@3"}));
}

// The node's directory holds the node's drop files alone: what was left or planted in it goes.
TEST_F(NodeView, TheNodeDirectoryIsMadeAfresh) {
  TempDirectory elsewhere;
  elsewhere.WriteFile("EXITINFO.BBS", "the other user's");
  // Three kinds of leftovers are planted: an ordinary file that is not a drop file, a link under a
  // name that will be written, and a pipe under the other. Writing through the link would
  // overwrite another user's file.
  state_.WriteFile("node1/CONFIG.RA", "a CONFIG.RA the door would read first");
  std::filesystem::create_symlink(elsewhere.Path("EXITINFO.BBS"),
                                  state_.Path("node1/EXITINFO.BBS"));
  // Opening a named pipe for writing waits until somebody reads from it, so an adapter that reused
  // the name instead of replacing it could hang here.
  ASSERT_EQ(::mkfifo(state_.Path("node1/DORINFO1.DEF").c_str(), 0600), 0);
  ValueOrReason<NodeLocks> call = Call(door32_, 1);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(state_.Path("node1"))) {
    // symlink_status looks at the entry itself; status would follow a link and report the regular
    // file behind it.
    EXPECT_EQ(std::filesystem::symlink_status(entry.path()).type(),
              std::filesystem::file_type::regular)
        << entry.path();
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DORINFO1.DEF", "EXITINFO.BBS"}));
  // The link had to be removed as a link, leaving the file it pointed to as it was.
  EXPECT_EQ(elsewhere.ReadFile("EXITINFO.BBS"), "the other user's");
}

TEST_F(NodeView, RefusesADirectoryInsideThatIsALink) {
  TempDirectory elsewhere;
  // This time the link is a directory on the way to a further file and lies outside the node's own
  // directory. It is not cleared away like the entries there: the whole view is refused.
  std::filesystem::create_directory_symlink(elsewhere.path(), state_.Path("display"));
  const InstallationFile backdrop{"display/Backdrop.ANS", "art", false};
  ValueOrReason<std::string> refused = WriteNodeView(
      files_, InstallationForCall(Sample(), door32_, 1), std::span(&backdrop, 1), state_.path());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.reason(), state_.Path("display") + " is a symbolic link: refused");
  EXPECT_FALSE(elsewhere.Exists("Backdrop.ANS"));
}

TEST(HostRecord, GetsWhatTheDoorChangedInItsOwnSize) {
  TempDirectory host;
  const QuickExitInfo quick = HostQuickRecord();
  host.WriteFile("DORINFO1.DEF", DorInfo());
  host.WriteFile("EXITINFO.BBS",
                 std::string(reinterpret_cast<const char*>(quick.Bytes().data()), quick.kSize));
  ProcessEnvironment environment;
  PosixFiles files(environment);
  // Only the drop file is named. The record beside it is found by the reader, which is why it is
  // checked on its own below.
  ValueOrReason<HostDropFile> read = ReadHostDropFile(files, host.Path("DORINFO1.DEF"));
  ASSERT_TRUE(read) << read.reason();
  ASSERT_TRUE(read->record);
  Installation installation = InstallationForCall(Sample(), *read, 1);
  EXPECT_EQ(installation.exit_info.TimeLimit(), 240);
  EXPECT_EQ(installation.exit_info.UserName(), "DOORTEST");
  EXPECT_EQ(installation.exit_info.LanguageNumber(), 1);
  EXPECT_EQ(installation.dor_info.bbs_name, "DOOR TEST BBS");

  // A copy that has not been changed yet: writing it back must succeed and leave the host's file
  // with the same bytes it had when it was read.
  ExitInfo after = installation.exit_info;
  EXPECT_TRUE(WriteBackHostRecord(files, *read->record, installation.exit_info, after));
  EXPECT_EQ(host.ReadFile("EXITINFO.BBS"), read->record->bytes);
  after.SetTimeLimit(239);
  EXPECT_TRUE(WriteBackHostRecord(files, *read->record, installation.exit_info, after));
  std::string written = host.ReadFile("EXITINFO.BBS");
  // The host's record keeps its older size although the door worked on the larger one. The new
  // limit of 239 minutes is stored as ef 00 at 435, the offset of the time limit in that layout.
  ASSERT_EQ(written.size(), kQuickExitInfoSize);
  EXPECT_EQ(written.substr(435, 2), std::string_view("\xef\x00", 2));

  // A record in the kit's own layout is used as it is and gets the door's record back whole.
  TempDirectory modern;
  modern.WriteFile("DORINFO1.DEF", DorInfo());
  ExitInfo full = installation.exit_info;
  // The older layout has no comment field and the defaults passed below are empty, so this text
  // can come through only if the full-size record itself is used. The file's name is in lower case
  // here, and the record must still be found.
  full.SetUserComment("kept");
  modern.WriteFile("exitinfo.bbs",
                   std::string(reinterpret_cast<const char*>(full.Bytes().data()), kExitInfoSize));
  read = ReadHostDropFile(files, modern.Path("DORINFO1.DEF"));
  ASSERT_TRUE(read) << read.reason();
  EXPECT_EQ(CallerRecord(*read, ExitInfo{}).UserComment(), "kept");
}

TEST(HostDropFile, UnusableFilesGiveOneLine) {
  TempDirectory host;
  // A directory under a drop file's name, an empty file, and a good DORINFO1.DEF with a bad record
  // beside it. The last shows that an unusable EXITINFO.BBS makes the whole read fail instead of
  // being passed over.
  host.MakeDirectory("DOOR32.SYS");
  host.WriteFile("empty/DOOR32.SYS", "");
  host.WriteFile("DORINFO1.DEF", DorInfo());
  host.WriteFile("EXITINFO.BBS", std::string(500, '\0'));
  const std::pair<std::string, std::string> cases[] = {
      {host.Path("missing/DOOR.SYS"),
       "cannot open " + host.Path("missing/DOOR.SYS") + ": No such file or directory"},
      {host.Path("DOOR32.SYS"), host.Path("DOOR32.SYS") + " is a directory"},
      {host.Path("empty/DOOR32.SYS"), host.Path("empty/DOOR32.SYS") + ": the file is empty"},
      {host.Path("DORINFO1.DEF"), host.Path("EXITINFO.BBS") + " holds 500 bytes, not 903 or 2363"},
      {host.Path("CHAIN.TXT"), host.Path("CHAIN.TXT") + " is none of DOOR32.SYS, DOOR.SYS, "
                                                        "DORINFO1.DEF"},
  };
  // CHAIN.TXT is never created, yet the message expected is about its name: the kind is judged
  // before anything is opened. DOOR.SYS in a missing directory has a good name and so gets the
  // system's error.
  ProcessEnvironment environment;
  PosixFiles files(environment);
  for (const auto& [path, message] : cases) {
    ValueOrReason<HostDropFile> read = ReadHostDropFile(files, path);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.reason(), message);
  }
}

TEST(AdapterArguments, TakeTheOptionsTheDropFileAndTheDoor) {
  ValueOrReason<AdapterOptions> options = ParseAdapterArguments(
      {"--config", "/etc/kd.conf", "--state", "/var/lib/kd", "--telnet", "--node", "4", "--charset",
       "UTF-8", "DOOR32.SYS", "--", "bmuffin", "ITEMS"});
  ASSERT_TRUE(options) << options.reason();
  EXPECT_EQ(options->settings_file, "/etc/kd.conf");
  EXPECT_EQ(options->state_directory, "/var/lib/kd");
  EXPECT_TRUE(options->telnet);
  // Kept as it was typed, in capitals, although the message for a bad value lists the names in
  // small letters: the check does not regard case.
  EXPECT_EQ(options->charset, "UTF-8");
  EXPECT_EQ(options->node, 4);
  EXPECT_EQ(options->drop_file, "DOOR32.SYS");
  // Everything after -- belongs to the door, the first word being the program and the rest its
  // arguments; none of it is read as an option of the adapter.
  EXPECT_EQ(options->program, (std::vector<std::string>{"bmuffin", "ITEMS"}));
  // The host's line may name the drop file alone: the settings name the door.
  options = ParseAdapterArguments({"/sbbs/node1/DOOR32.SYS"});
  ASSERT_TRUE(options) << options.reason();
  EXPECT_EQ(options->drop_file, "/sbbs/node1/DOOR32.SYS");
  EXPECT_TRUE(options->program.empty());

  // An option without its value is reported before the absent drop file. Leaving out -- altogether
  // is allowed, but writing it with nothing behind it is a fault, as is a door named without it.
  const std::pair<std::vector<std::string>, std::string> faults[] = {
      {{}, "no drop file"},
      {{"--", "bmuffin"}, "no drop file"},
      {{"DOOR32.SYS", "--"}, "no door to start after --"},
      {{"DOOR32.SYS", "bmuffin"}, "\"bmuffin\" after the drop file: the door goes after --"},
      {{"--config"}, "--config needs a value"},
      {{"--state"}, "--state needs a value"},
      {{"--node", "0", "DOOR32.SYS", "--", "x"}, "--node takes a node number from 1 to 255"},
      {{"--colour", "DOOR32.SYS", "--", "x"}, "unknown option --colour"},
      {{"--charset", "latin1", "DOOR32.SYS", "--", "x"}, "--charset takes cp437, utf-8 or auto"},
  };
  for (const auto& [arguments, message] : faults) {
    ValueOrReason<AdapterOptions> refused = ParseAdapterArguments(arguments);
    ASSERT_FALSE(refused) << message;
    EXPECT_EQ(refused.reason(), message);
  }
}

TEST(DoorSettings, AreReadFromTheirFile) {
  // One text tries what a hand-edited file may hold: both line ends, a comment, an empty line, a
  // name in mixed case, blanks around name and value, a blank inside a path that must stay, and a
  // last line without an end.
  ValueOrReason<DoorSettings> settings = ParseDoorSettings(
      "# kevo-door for the BBS\r\n"
      "door = /usr/bin/bmuffin\r\n"
      "\r\n"
      "  DataFile=/srv/bbs/ITEMS  \n"
      "state = /srv/bbs/kevo door\n"
      "charset = utf-8\n"
      "bbs = /srv/bbs/bbs.txt",
      "kevo-door.conf");
  ASSERT_TRUE(settings) << settings.reason();
  EXPECT_EQ(settings->door, "/usr/bin/bmuffin");
  EXPECT_EQ(settings->datafile, "/srv/bbs/ITEMS");
  EXPECT_EQ(settings->state, "/srv/bbs/kevo door");
  EXPECT_EQ(settings->charset, "utf-8");
  EXPECT_EQ(settings->bbs, "/srv/bbs/bbs.txt");

  const std::pair<std::string_view, std::string> faults[] = {
      {"# a comment\nstate /srv", "c:2: \"state /srv\" is not a setting (name = value)"},
      {"colour = blue", "c:1: unknown setting colour (door, datafile, state, charset or bbs)"},
      {"door = bmuffin", "c:1: door needs a full path"},
      {"state =", "c:1: state needs a value"},
      {"charset = latin1", "c:1: charset takes cp437, utf-8 or auto"},
  };
  for (const auto& [text, message] : faults) {
    ValueOrReason<DoorSettings> refused = ParseDoorSettings(text, "c");
    ASSERT_FALSE(refused) << message;
    EXPECT_EQ(refused.reason(), message);
  }
}

// The command line over the settings over the defaults.
TEST(DoorSettings, FillInWhatTheCommandLineLeavesOut) {
  // Everything is worked out from the adapter's own path: the door lies in the same directory, the
  // sample items under share next to bin.
  const PackagedFiles packaged = PackagedFilesBeside("/usr/bin/kevo-door");
  EXPECT_EQ(packaged.door, "/usr/bin/bmuffin");
  EXPECT_EQ(packaged.sample_items, "/usr/share/kevo/ITEMS.BM");
  FakeEnvironment home;
  home.Set("HOME", "/home/sbbs");
  // A copy of home, so both variables are set and the row that uses it shows that XDG_STATE_HOME
  // goes before HOME.
  FakeEnvironment xdg = home;
  xdg.Set("XDG_STATE_HOME", "/var/state");
  const DoorSettings none;
  // The values stand in the order of the fields: door, datafile, state, charset, bbs.
  const DoorSettings all{"/opt/door", "/srv/ITEMS", "/srv/state", "auto", "/srv/bbs.txt"};
  DoorSettings door_only;
  door_only.door = "/opt/door";
  AdapterOptions on_the_line;
  // The slash at the end is there on purpose; the expected state directory is without it.
  on_the_line.state_directory = "/x/state/";
  on_the_line.charset = "cp437";
  on_the_line.description_path = "/x/bbs.txt";
  on_the_line.program = {"/x/door", "/x/ITEMS"};
  // The sample is the packaged file to start from, given only when neither the command line nor
  // the settings name a data file and the door is pointed at ITEMS in the state directory. Where a
  // data file is named there is nothing to supply, so it is empty, even if only the door comes
  // from the settings in another row.
  const struct {
    std::string_view what;
    AdapterOptions options;
    const DoorSettings& settings;
    const Environment& environment;
    std::string state, charset, description;
    std::vector<std::string> program;
    std::optional<std::string> sample;
  } cases[] = {
      {"defaults",
       {},
       none,
       home,
       "/home/sbbs/.local/state/kevo-door",
       "",
       "",
       {"/usr/bin/bmuffin", "/home/sbbs/.local/state/kevo-door/ITEMS"},
       "/usr/share/kevo/ITEMS.BM"},
      {"XDG_STATE_HOME",
       {},
       none,
       xdg,
       "/var/state/kevo-door",
       "",
       "",
       {"/usr/bin/bmuffin", "/var/state/kevo-door/ITEMS"},
       "/usr/share/kevo/ITEMS.BM"},
      {"settings",
       {},
       all,
       home,
       "/srv/state",
       "auto",
       "/srv/bbs.txt",
       {"/opt/door", "/srv/ITEMS"},
       std::nullopt},
      {"a door of the settings on the sample items",
       {},
       door_only,
       home,
       "/home/sbbs/.local/state/kevo-door",
       "",
       "",
       {"/opt/door", "/home/sbbs/.local/state/kevo-door/ITEMS"},
       "/usr/share/kevo/ITEMS.BM"},
      {"the command line",
       on_the_line,
       all,
       home,
       "/x/state",
       "cp437",
       "/x/bbs.txt",
       {"/x/door", "/x/ITEMS"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    // ApplySettings fills in the options it is given, so it works on a copy; the fields checked
    // afterwards are those of the copy.
    AdapterOptions options = c.options;
    ValueOrReason<std::optional<std::string>> sample =
        ApplySettings(options, c.settings, packaged, c.environment);
    ASSERT_TRUE(sample) << c.what << ": " << sample.reason();
    EXPECT_EQ(*sample, c.sample) << c.what;
    EXPECT_EQ(options.state_directory, c.state) << c.what;
    EXPECT_EQ(options.charset, c.charset) << c.what;
    EXPECT_EQ(options.description_path, c.description) << c.what;
    EXPECT_EQ(options.program, c.program) << c.what;
  }
}

TEST(DoorSettings, FileIsTheUsersBeforeTheSystems) {
  TempDirectory config;
  FakeEnvironment environment;
  environment.Set("XDG_CONFIG_HOME", config.path());
  AdapterOptions options;
  config.WriteFile("kevo-door.conf", "");
  EXPECT_EQ(SettingsFilePath(options, environment), config.Path("kevo-door.conf"));
  // A file named on the command line is returned as it is, before the user's own, which still
  // exists at this point; the one named here is not created by the test.
  options.settings_file = "/srv/kd.conf";
  EXPECT_EQ(SettingsFilePath(options, environment), "/srv/kd.conf");
  FakeEnvironment home;
  home.Set("HOME", config.path());
  // Without XDG_CONFIG_HOME the user's file is looked for in .config under HOME.
  config.WriteFile(".config/kevo-door.conf", "");
  EXPECT_EQ(SettingsFilePath(AdapterOptions{}, home), config.Path(".config/kevo-door.conf"));
}

// The door gets the character set that the sysop gave; without one it keeps the host's.
TEST(AdapterArguments, TheCharacterSetReachesTheDoorsEnvironment) {
  const Installation installation = Sample();
  for (const std::string charset : {"auto", ""}) {
    const auto variables = DoorEnvironment(installation, "/var/lib/kd", "fd:5", charset);
    const auto named = std::find_if(variables.begin(), variables.end(), [](const auto& variable) {
      return variable.first == "KEVO_CHARSET";
    });
    if (charset.empty()) {
      // With no character set given the variable must be absent, not present and empty, or it
      // would hide the one that the host has set.
      EXPECT_EQ(named, variables.end());
    } else {
      ASSERT_NE(named, variables.end());
      EXPECT_EQ(named->second, charset);
    }
  }
}

// What the door wrote, one entry per line.
struct DoorLines {
  std::vector<std::string> lines;
  // The function returned holds a pointer to this object, so the object must stay where it is
  // until the run is over. Each line is copied, since the view is good only during the call.
  DoorOutputLine Taker() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

TEST(RunDoor, StartsTheProgramWithoutAShellInItsDirectory) {
  TempDirectory directory;
  DoorLines output;
  // The shell is here the door itself, not a helper of the adapter. The word after the script
  // becomes the shell's $0. The script records its directory and one variable in a file, because
  // its standard output is not captured in this run.
  DoorCommand command{
      {"/bin/sh", "-c", "pwd > where; printf %s \"$KEVO_COM1\" >> where; exit 3", "ignored"},
      directory.path(),
      {{"KEVO_COM1", "fd:5"}}};
  ValueOrReason<int> code = RunDoor(command, output.Taker());
  ASSERT_TRUE(code) << code.reason();
  EXPECT_EQ(*code, 3);
  EXPECT_EQ(directory.ReadFile("where"), directory.path() + "\nfd:5");

  // A program that cannot be started gives a reason and no exit code, so it cannot be confused
  // with a door that ran and failed.
  command.program = {"/no/such/door"};
  code = RunDoor(command, output.Taker());
  ASSERT_FALSE(code);
  EXPECT_EQ(code.reason(),
            "cannot start /no/such/door in " + directory.path() + ": No such file or directory");
  // A word with blanks or shell characters is one argument, never a command.
  command.program = {"/bin/echo", "a; touch pwned"};
  // Needed for echo's standard output to reach the collector. The two runs before added no lines,
  // so the list at the end holds this run's single line.
  command.capture_output = true;
  code = RunDoor(command, output.Taker());
  ASSERT_TRUE(code) << code.reason();
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(directory.Exists("pwned"));
  EXPECT_EQ(output.lines, std::vector<std::string>{"a; touch pwned"});
}

TEST(RunDoor, HandsBackWhatTheDoorWritesLineByLine) {
  TempDirectory directory;
  // Two full pieces and ten characters more, so a line beyond the limit must arrive as three
  // entries and lose nothing.
  const std::string long_line(2 * kLongestDoorLine + 10, 'x');
  // Without capture_output the door's standard error is still collected, but not its standard
  // output. A carriage return before the line end is dropped, and text without a line end is
  // handed over when the door is done.
  const struct {
    bool capture_output;
    std::string script;
    std::vector<std::string> lines;
  } cases[] = {
      {false, "echo not seen; echo one >&2; printf 'two\\r\\nthree' >&2", {"one", "two", "three"}},
      {true, "echo out; echo err >&2", {"out", "err"}},
      {true,
       "printf '%s' " + long_line,
       {long_line.substr(0, kLongestDoorLine), long_line.substr(0, kLongestDoorLine),
        long_line.substr(0, 10)}},
      // A child that the door leaves running keeps the pipe open: the door's end is enough.
      {true, "echo before; sleep 30 & echo after", {"before", "after"}},
  };
  for (const auto& c : cases) {
    DoorLines output;
    DoorCommand command{{"/bin/sh", "-c", c.script}, directory.path(), {}, c.capture_output};
    ValueOrReason<int> code = RunDoor(command, output.Taker());
    ASSERT_TRUE(code) << code.reason();
    EXPECT_EQ(output.lines, c.lines) << c.script;
  }
}

// A host's ignored and blocked signals do not reach the door.
TEST(RunDoor, StartsTheDoorWithDefaultSignals) {
  TempDirectory directory;
  struct sigaction ignore {
  }, saved_int{}, saved_quit{};
  // Ignored signals and the mask of blocked ones are both kept across exec, unlike handlers, so a
  // door would inherit them from the host unless the adapter resets them before the start.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &saved_int);
  ::sigaction(SIGQUIT, &ignore, &saved_quit);
  sigset_t blocked, saved_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  // The old mask is saved for later; a signal left blocked would otherwise stay so for the tests
  // that follow.
  sigprocmask(SIG_BLOCK, &blocked, &saved_mask);
  DoorLines output;
  // The program reads its own status, since /proc/self is whoever opens it and no shell stands
  // between. The pattern picks the blocked and the ignored mask and leaves out the other signal
  // lines.
  ValueOrReason<int> code = RunDoor(
      {{"/bin/grep", "^Sig[IB]", "/proc/self/status"}, directory.path(), {}, true}, output.Taker());
  ::sigaction(SIGINT, &saved_int, nullptr);
  ::sigaction(SIGQUIT, &saved_quit, nullptr);
  // Signals and mask are put back before the first ASSERT, which would leave the function on
  // failure and skip anything after it.
  sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
  ASSERT_TRUE(code) << code.reason();
  // Each mask is a hex number with one bit per signal, signal n being bit n - 1. Ignored SIGINT
  // (2) and SIGQUIT (3) would show as a 6 in the last digit, so all zeros means that nothing was
  // passed on.
  EXPECT_EQ(output.lines,
            (std::vector<std::string>{"SigBlk:\t0000000000000000", "SigIgn:\t0000000000000000"}));
}

}  // namespace
}  // namespace kevo
