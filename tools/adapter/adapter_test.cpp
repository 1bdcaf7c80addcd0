#include "tools/adapter/adapter.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "sample_description.h"
#include "tests/fakes/temp_directory.h"
#include "tools/adapter/host_drop_file.h"
#include "tools/adapter/quick_exit_info.h"
#include "tools/adapter/run_door.h"

namespace kevo {
namespace {

// Drop files shaped as a Linux host writes them: LF line ends, upper-case names.
constexpr std::string_view kDoor32Socket =
    "2\n15\n38400\nA Linux BBS  Version 3.22a\n1\nDoor Tester\nDOORTEST\n50\n240\n1\n1\n";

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
  lines.resize(52);
  lines.resize(count);
  return Lines(lines, end);
}

std::string DorInfo(std::string_view port = "COM1") {
  return Lines({"DOOR TEST BBS", "PAT", "SYSOP", std::string(port), "38400 BAUD,N,8,1", "0",
                "DOORTEST", "", "TESTVILLE, TS", "1", "50", "240"},
               "\n");
}

HostCall Parsed(DropFileKind kind, std::string_view text) {
  ValueOrReason<HostCall> call = ParseDropFile(kind, text);
  if (!call) {
    ADD_FAILURE() << call.reason();
    return HostCall{};
  }
  return *call;
}

TEST(DropFileKind, ComesFromTheNameWithoutRegardToCase) {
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
  EXPECT_FALSE(call.local);
}

TEST(DropFile, DoorSysGivesTheLinesTheKitUses) {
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
  EXPECT_EQ(call.sysop_name, "PAT SYSOP");
  EXPECT_EQ(call.com_port, 1);
  EXPECT_EQ(call.real_name, "DOORTEST");  // the last name is empty
  EXPECT_EQ(call.location, "TESTVILLE, TS");
  EXPECT_EQ(call.emulation, Emulation::kAnsi);
  EXPECT_EQ(call.security_level, 50);
  EXPECT_EQ(call.minutes_left, 240);
  EXPECT_TRUE(Parsed(DropFileKind::kDorInfo, DorInfo("COM0")).local);
}

TEST(DropFile, MissingTrailingLinesTakeDefaults) {
  HostCall door32 = Parsed(DropFileKind::kDoor32Sys, "0\n-1\n0\nBBS\n1\nA\nB\n10\n5\n");
  EXPECT_EQ(door32.emulation, Emulation::kAnsi);
  EXPECT_EQ(door32.node, 1);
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
  auto door32_with = [](std::size_t line, std::string_view value) {
    std::vector<std::string> lines = {"2", "15", "38400", "BBS", "1", "A",
                                      "B", "50", "240",   "1",   "1"};
    lines[line - 1] = value;
    return Lines(lines, "\n");
  };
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
    ASSERT_FALSE(call) << c.error;
    EXPECT_EQ(call.reason(), c.error);
  }
}

// The older EXITINFO.BBS as a host writes it for its caller, with bytes that no field names
// (the host's own extensions) at 645 on.
QuickExitInfo HostQuickRecord() {
  QuickExitInfo record;
  std::uint8_t* bytes = record.Bytes().data();
  auto put = [&](std::size_t at, std::string_view raw) {
    std::memcpy(bytes + at, raw.data(), raw.size());
  };
  put(0, std::string_view("\x00\x96\x03\x00\x00\x00", 6));  // 38400 baud, 3 calls
  put(241,
      "\x08"
      "DOORTEST");
  put(277,
      "\x0d"
      "Testville, TS");
  put(319,
      "\x0c"
      "555-555-0100"
      "\x0c"
      "555-555-0100");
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
  put(441, std::string_view("\x00\x00\xa0\x00\x01\x00", 6));  // credit, user record 1
  put(645, std::string_view("\x01\x01\x00\x18\x00\x01", 6));
  put(702, "\x01");
  return record;
}

TEST(QuickExitInfo, ConvertsIntoTheKitsRecord) {
  ExitInfo record = FromQuickExitInfo(HostQuickRecord());
  EXPECT_EQ(record.BaudRate(), 38400);
  EXPECT_EQ(record.TotalSystemCalls(), 3);
  EXPECT_EQ(record.UserName(), "DOORTEST");
  EXPECT_EQ(record.UserLocation(), "Testville, TS");
  EXPECT_EQ(record.DataPhone(), "555-555-0100");
  EXPECT_EQ(record.VoicePhone(), "555-555-0100");
  EXPECT_EQ(record.LastCallTime(), "09:11");
  EXPECT_EQ(record.LastCallDate(), "12/24/26");
  EXPECT_EQ(record.UserAttributes(), 0x0c);
  EXPECT_EQ(record.SecurityLevel(), 50);
  EXPECT_EQ(record.ScreenLength(), 24);
  EXPECT_EQ(record.TimeLimit(), 240);
  EXPECT_EQ(record.UserRecordNumber(), 1);
}

TEST(QuickExitInfo, GetsBackOnlyWhatTheDoorChanged) {
  const QuickExitInfo host = HostQuickRecord();
  const ExitInfo before = FromQuickExitInfo(host);
  ExitInfo after = before;
  after.SetTimeLimit(238);
  after.SetElapsedMinutes(2);
  after.SetSecurityLevel(60);
  after.SetTimeOfCreation("09:13");
  after.SetUserComment("not in the older record");
  QuickExitInfo written = host;
  ASSERT_TRUE(UpdateQuickExitInfo(before, after, written));
  std::string expected(reinterpret_cast<const char*>(host.Bytes().data()), kQuickExitInfoSize);
  expected.replace(373, 2, std::string_view("\x3c\x00", 2));
  expected.replace(387, 2, std::string_view("\x02\x00", 2));
  expected.replace(435, 2, std::string_view("\xee\x00", 2));
  expected.replace(453, 6,
                   "\x05"
                   "09:13");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.Bytes().data()), kQuickExitInfoSize),
            expected);
  QuickExitInfo untouched = host;
  EXPECT_FALSE(UpdateQuickExitInfo(before, before, untouched));
}

TEST(CallerRecord, TakesTheHostsTimeAndEmulation) {
  const struct {
    Emulation emulation;
    std::uint8_t attributes, attributes2;
  } cases[] = {
      {Emulation::kAscii, 0x06, 0x00},  {Emulation::kAnsi, 0x0e, 0x00},
      {Emulation::kAvatar, 0x0e, 0x02}, {Emulation::kRip, 0x0e, 0x00},
      {Emulation::kFull, 0x0e, 0x00},
  };
  ExitInfo defaults;
  defaults.SetScreenLength(24);
  defaults.SetLanguageNumber(1);
  for (const auto& c : cases) {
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
  EXPECT_EQ(CallerRecord(local, defaults).BaudRate(), 0);
  EXPECT_EQ(CallerRecord(local, defaults).ScreenLength(), 30);
}

class Descriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socket_), 0);
    ASSERT_EQ(::pipe(pipe_), 0);
  }
  void TearDown() override {
    for (int fd : {socket_[0], socket_[1], pipe_[0], pipe_[1]}) ::close(fd);
  }
  int socket_[2] = {-1, -1};
  int pipe_[2] = {-1, -1};
};

TEST_F(Descriptors, ChooseTheCallersLink) {
  HostCall socket_call = Parsed(DropFileKind::kDoor32Sys, kDoor32Socket);
  socket_call.handle = socket_[1];
  AdapterOptions plain, telnet;
  telnet.telnet = true;
  std::string fd = std::to_string(socket_[1]);
  // The link chosen, or "refused: " and the reason.
  auto chosen = [](const HostCall& call, const AdapterOptions& options) -> std::string {
    ValueOrReason<std::optional<std::string>> link = ChooseCallerLink(call, options);
    if (!link) return "refused: " + link.reason();
    return link->value_or("none");
  };
  EXPECT_EQ(chosen(socket_call, plain), "fd:" + fd);
  EXPECT_EQ(chosen(socket_call, telnet), "telnet-fd:" + fd);

  HostCall pipe_call = socket_call;
  pipe_call.handle = pipe_[0];
  EXPECT_EQ(chosen(pipe_call, plain), "refused: the caller's handle " + std::to_string(pipe_[0]) +
                                          " is neither a socket nor a terminal");
  HostCall closed_call = socket_call;
  closed_call.handle = 987;
  EXPECT_EQ(chosen(closed_call, plain), "refused: the caller's handle 987 is not open");
  AdapterOptions named;
  named.link = "fd:" + std::to_string(pipe_[1]);
  EXPECT_TRUE(chosen(socket_call, named).starts_with("refused: ")) << chosen(socket_call, named);

  HostCall local = Parsed(DropFileKind::kDoorSys, DoorSys());
  local.local = true;
  EXPECT_EQ(chosen(local, plain), "none");
}

Installation Sample() {
  return *ParseDescription(kSampleDescription, "sample-bbs.txt");
}

TEST(NodeView, HoldsTheCallerAndKeepsOtherNodesOnline) {
  TempDirectory state;
  HostDropFile first{DropFileKind::kDoor32Sys, Parsed(DropFileKind::kDoor32Sys, kDoor32Socket),
                     std::nullopt};
  HostDropFile second{DropFileKind::kDoorSys, Parsed(DropFileKind::kDoorSys, DoorSys()),
                      std::nullopt};
  ProcessEnvironment environment;
  PosixFiles files(environment);
  ValueOrReason<std::string> node1 =
      WriteNodeView(files, InstallationForCall(Sample(), first, 1), state.path(), 1);
  ASSERT_TRUE(node1) << node1.reason();
  ValueOrReason<std::string> node3 =
      WriteNodeView(files, InstallationForCall(Sample(), second, 3), state.path(), 3);
  ASSERT_TRUE(node3) << node3.reason();
  EXPECT_EQ(*node3, state.Path("node3/"));
  for (std::string_view name : {"CONFIG.RA", "MODEM.RA", "LIMITS.RA", "LANGUAGE.RA", "ENGLISH.RAL",
                                "node1/EXITINFO.BBS", "node3/DORINFO1.DEF"}) {
    EXPECT_TRUE(state.Exists(name)) << name;
  }
  ConfigRa config;
  std::string config_bytes = state.ReadFile("CONFIG.RA");
  std::memcpy(config.Bytes().data(), config_bytes.data(), ConfigRa::kSize);
  EXPECT_TRUE(config.MultiLine());

  std::string online = state.ReadFile("USERON.BBS");
  ASSERT_EQ(online.size(), 3 * kUserOnRecordSize);
  auto record_at = [&](std::size_t index) {
    UserOnBbsRecord record;
    std::memcpy(record.Bytes().data(), online.data() + index * kUserOnRecordSize,
                kUserOnRecordSize);
    return record;
  };
  EXPECT_EQ(record_at(0).UserName(), "Door Tester");
  EXPECT_EQ(record_at(0).Line(), 1);
  EXPECT_EQ(record_at(1).UserName(), "");
  EXPECT_EQ(record_at(2).UserName(), "SAM CALLER");
  EXPECT_EQ(record_at(2).Line(), 3);

  // DOOR.SYS names no BBS: the description's name stays; the caller's graphics are off.
  EXPECT_EQ(state.ReadFile("node3/DORINFO1.DEF"),
            "The Sample BBS\r\nPat\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nSAM\r\n"
            "CALLER\r\nSpringfield, ST\r\n0\r\n20\r\n60\r\n");
  ClearUserOnRecord(files, state.path(), 1);
  online = state.ReadFile("USERON.BBS");
  EXPECT_EQ(record_at(0).UserName(), "");
  EXPECT_EQ(record_at(2).UserName(), "SAM CALLER");
}

TEST(HostRecord, GetsWhatTheDoorChangedInItsOwnSize) {
  TempDirectory host;
  const QuickExitInfo quick = HostQuickRecord();
  host.WriteFile("DORINFO1.DEF", DorInfo());
  host.WriteFile("EXITINFO.BBS",
                 std::string(reinterpret_cast<const char*>(quick.Bytes().data()), quick.kSize));
  ProcessEnvironment environment;
  PosixFiles files(environment);
  ValueOrReason<HostDropFile> read = ReadHostDropFile(files, host.Path("DORINFO1.DEF"));
  ASSERT_TRUE(read) << read.reason();
  ASSERT_TRUE(read->record);
  Installation installation = InstallationForCall(Sample(), *read, 1);
  EXPECT_EQ(installation.exit_info.TimeLimit(), 240);
  EXPECT_EQ(installation.exit_info.UserName(), "DOORTEST");
  EXPECT_EQ(installation.exit_info.LanguageNumber(), 1);
  EXPECT_EQ(installation.dor_info.bbs_name, "DOOR TEST BBS");

  ExitInfo after = installation.exit_info;
  EXPECT_TRUE(WriteBackHostRecord(files, *read->record, installation.exit_info, after));
  EXPECT_EQ(host.ReadFile("EXITINFO.BBS"), read->record->bytes);
  after.SetTimeLimit(239);
  EXPECT_TRUE(WriteBackHostRecord(files, *read->record, installation.exit_info, after));
  std::string written = host.ReadFile("EXITINFO.BBS");
  ASSERT_EQ(written.size(), kQuickExitInfoSize);
  EXPECT_EQ(written.substr(435, 2), std::string_view("\xef\x00", 2));

  // A record in the kit's own layout is used as it is and gets the door's record back whole.
  TempDirectory modern;
  modern.WriteFile("DORINFO1.DEF", DorInfo());
  ExitInfo full = installation.exit_info;
  full.SetUserComment("kept");
  modern.WriteFile("exitinfo.bbs",
                   std::string(reinterpret_cast<const char*>(full.Bytes().data()), kExitInfoSize));
  read = ReadHostDropFile(files, modern.Path("DORINFO1.DEF"));
  ASSERT_TRUE(read) << read.reason();
  EXPECT_EQ(CallerRecord(*read, ExitInfo{}).UserComment(), "kept");
}

TEST(HostDropFile, UnusableFilesGiveOneLine) {
  TempDirectory host;
  host.MakeDirectory("DOOR32.SYS");
  host.WriteFile("empty/DOOR32.SYS", "");
  host.WriteFile("DORINFO1.DEF", DorInfo());
  host.WriteFile("EXITINFO.BBS", std::string(500, '\0'));
  const std::pair<std::string, std::string> cases[] = {
      {host.Path("missing/DOOR.SYS"),
       "cannot open " + host.Path("missing/DOOR.SYS") + ": No such file or directory"},
      {host.Path("DOOR32.SYS"), host.Path("DOOR32.SYS") + " is a directory, not a drop file"},
      {host.Path("empty/DOOR32.SYS"), host.Path("empty/DOOR32.SYS") + ": the file is empty"},
      {host.Path("DORINFO1.DEF"), host.Path("EXITINFO.BBS") + " holds 500 bytes, not 903 or 2363"},
      {host.Path("CHAIN.TXT"), host.Path("CHAIN.TXT") + " is none of DOOR32.SYS, DOOR.SYS, "
                                                        "DORINFO1.DEF"},
  };
  ProcessEnvironment environment;
  PosixFiles files(environment);
  for (const auto& [path, message] : cases) {
    ValueOrReason<HostDropFile> read = ReadHostDropFile(files, path);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.reason(), message);
  }
}

TEST(AdapterArguments, TakeTheOptionsTheDropFileAndTheDoor) {
  ValueOrReason<AdapterOptions> options =
      ParseAdapterArguments({"--state", "/var/lib/kd", "--telnet", "--node", "4", "--charset",
                             "UTF-8", "DOOR32.SYS", "--", "bmuffin", "ITEMS"});
  ASSERT_TRUE(options) << options.reason();
  EXPECT_EQ(options->state_directory, "/var/lib/kd");
  EXPECT_TRUE(options->telnet);
  EXPECT_EQ(options->charset, "UTF-8");
  EXPECT_EQ(options->node, 4);
  EXPECT_EQ(options->drop_file, "DOOR32.SYS");
  EXPECT_EQ(options->program, (std::vector<std::string>{"bmuffin", "ITEMS"}));

  const std::pair<std::vector<std::string>, std::string> faults[] = {
      {{}, "no drop file"},
      {{"--", "bmuffin"}, "no drop file"},
      {{"DOOR32.SYS"}, "no door to start after --"},
      {{"DOOR32.SYS", "--"}, "no door to start after --"},
      {{"DOOR32.SYS", "bmuffin"}, "no door to start after --"},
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

// The door gets the character set that the sysop gave; without one it keeps the host's.
TEST(AdapterArguments, TheCharacterSetReachesTheDoorsEnvironment) {
  const Installation installation = Sample();
  for (const std::string charset : {"auto", ""}) {
    const auto variables = DoorEnvironment(installation, "/var/lib/kd", "fd:5", charset);
    const auto named = std::find_if(variables.begin(), variables.end(), [](const auto& variable) {
      return variable.first == "KEVO_CHARSET";
    });
    if (charset.empty()) {
      EXPECT_EQ(named, variables.end());
    } else {
      ASSERT_NE(named, variables.end());
      EXPECT_EQ(named->second, charset);
    }
  }
}

TEST(RunDoor, StartsTheProgramWithoutAShellInItsDirectory) {
  TempDirectory directory;
  DoorCommand command{
      {"/bin/sh", "-c", "pwd > where; printf %s \"$KEVO_COM1\" >> where; exit 3", "ignored"},
      directory.path(),
      {{"KEVO_COM1", "fd:5"}},
      -1};
  ValueOrReason<int> code = RunDoor(command);
  ASSERT_TRUE(code) << code.reason();
  EXPECT_EQ(*code, 3);
  EXPECT_EQ(directory.ReadFile("where"), directory.path() + "\nfd:5");

  command.program = {"/no/such/door"};
  code = RunDoor(command);
  ASSERT_FALSE(code);
  EXPECT_EQ(code.reason(),
            "cannot start /no/such/door in " + directory.path() + ": No such file or directory");
  // A word with blanks or shell characters is one argument, never a command.
  command.program = {"/bin/echo", "a; touch pwned"};
  code = RunDoor(command);
  ASSERT_TRUE(code) << code.reason();
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(directory.Exists("pwned"));
}

}  // namespace
}  // namespace kevo
