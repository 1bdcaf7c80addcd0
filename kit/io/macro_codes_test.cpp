#include "kit/io/macro_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/program_end.h"
#include "kit/call/display_files.h"
#include "kit/call/ra_records.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/io/data_codes.h"
#include "kit/io/text_device.h"
#include "kit/io/text_device_rig.h"
#include "tests/fakes/program_ends.h"

namespace kevo {
namespace {

using namespace std::literals;

// Feeds the text to the collector, starting each code at a backquote as the macro stage does,
// and writes what it shows, each completed code as {code}, and a trailing "..." while a code is
// still being collected.
std::string Collected(std::string_view text) {
  BackquoteCollector collector;
  std::string result;
  for (char ch : text) {
    if (ch != kBackquote && !collector.Collecting()) {
      result += ch;
      continue;
    }
    BackquoteCollector::Step step = collector.Collect(ch);
    result += step.shown;
    if (!step.code.empty()) result += "{" + step.code + "}";
  }
  if (collector.Collecting()) result += "...";
  return result;
}

TEST(BackquoteCollectorTest, CompletesAbandonsAndKeepsCollecting) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"`G1,1:`A31:`E:", "{G1,1}{A31}{E}"},
      {"`a15:", "{a15}"},
      {"`G+0,-30:", "{G+0,-30}"},
      {"``", "`"},                 // the doubled backquote shows one
      {"```A1:", "`{A1}"},         // and the third starts a new code
      {"`Q", "`Q"},                // Q is no code letter
      {"`A1x", "`A1x"},            // a character that no code takes
      {"`:", "`:"},                // a colon right after the backquote
      {"`7", "`7"},                // a digit right after the backquote
      {"`AB:", "`AB:"},            // a second letter abandons, the colon is text again
      {"`A1`A2:", "`A1`A2:"},      // a backquote inside a code abandons it whole
      {"`G1,2", "..."},            // unfinished: nothing shown yet
      {"`G1,2\r\n", "`G1,2\r\n"},  // until a line end abandons it
      // Past ten characters the rest is dropped; the colon, dropped too, still completes the
      // code, which loses its last kept character.
      {"`G10,100000:", "{G10,1000}"},
      {"`A12345678B:x", "{A1234567}x"},
      {"`A12345678x", "..."},  // x is the code letter X: dropped too
      {"`A12345678q", "`A12345678q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Collected(c.input), c.expected) << "input " << c.input;
  }
}

TEST(BackquoteCollectorTest, ACodeSplitOverCallsCompletesOnce) {
  BackquoteCollector collector;
  std::string codes;
  for (char ch : std::string_view("`G12,")) codes += collector.Collect(ch).code;
  EXPECT_TRUE(collector.Collecting());
  for (char ch : std::string_view("3:")) codes += collector.Collect(ch).code;
  EXPECT_EQ(codes, "G12,3");
  EXPECT_FALSE(collector.Collecting());
}

TEST(ParseBackquoteCodeTest, LetterAndArguments) {
  struct Case {
    std::string_view code;
    char letter;
    CodeArgument first, second;
  };
  const Case cases[] = {
      {"G1,1", 'G', {1, false}, {1, false}},
      {"g+0,-30", 'G', {0, true}, {-30, true}},
      {"G5", 'G', {5, false}, {0, false}},  // no comma: the second is an absolute 0
      {"G,7", 'G', {0, false}, {7, false}},
      {"G1,2,3", 'G', {1, false}, {0, false}},  // "2,3" is not a number
      {"D196,40", 'D', {196, false}, {40, false}},
      {"D196", 'D', {196, false}, {0, false}},
      {"X-5", 'X', {-5, true}, {0, false}},
      {"Y+2", 'Y', {2, true}, {0, false}},
      {"A1,2", 'A', {0, false}, {0, false}},  // one number only for the other letters
      {"F31", 'F', {31, false}, {0, false}},
      {"E", 'E', {0, false}, {0, false}},
  };
  for (const Case& c : cases) {
    BackquoteCode parsed = ParseBackquoteCode(c.code);
    EXPECT_EQ(parsed.letter, c.letter) << c.code;
    EXPECT_EQ(parsed.first.value, c.first.value) << c.code;
    EXPECT_EQ(parsed.first.relative, c.first.relative) << c.code;
    EXPECT_EQ(parsed.second.value, c.second.value) << c.code;
    EXPECT_EQ(parsed.second.relative, c.second.relative) << c.code;
  }
}

TEST(MacroCodesTest, CodesSendTheCallerTheirEffect) {
  struct Case {
    Caller caller;
    std::string_view text;
    std::string_view sent;
  };
  const Case cases[] = {
      {Caller::kAnsi, "`a15:x", "\x1b[1mx"},  // letters are case-blind
      {Caller::kAnsi, "`A15:x", "\x1b[1mx"},
      {Caller::kAnsi, "`A271:x", "\x1b[1mx"},   // the low 8 bits: 15
      {Caller::kAnsi, "`F31:x", "\x1b[1;5mx"},  // 16 and above blink
      {Caller::kAnsi, "`B1:`H:`L:", "\x1b[44m\x1b[1m\x1b[0;44m"},
      {Caller::kAnsi, "`E:", "\x1b[K"},
      {Caller::kAnsi, "`S:", ":\b \b\x1b[0;36m\x1b[2J\x1b[H"},
      {Caller::kAnsi, "`G5,3:", "\x1b[3;5H"},
      {Caller::kAnsi, "`G5:", "\x1b[4C"},  // one number: row 1
      {Caller::kAnsi, "`D196,3:", "\xc4\xc4\xc4"},
      {Caller::kAnsi, "`D196:", ""},
      {Caller::kAnsi, "x`C:", "x"},
      {Caller::kAnsi, "\x0b[1Fx", "\x1b[1;44mx"},
      {Caller::kAnsi, "\x0b]117|", "ON |"},
      {Caller::kAnsi, "\x0b\\", "\x1b[K"},
      {Caller::kAnsi,
       "a\x07"
       "b",
       "a\x07"
       "b"},
      {Caller::kAnsi,
       "a\x1a"
       "b",
       "ab"},
      {Caller::kAnsi, "\x18run|x", "run|x"},  // CONFIG.RA does not let texts run programs
      {Caller::kAvatar, "`A31:", "\x16\x01\x1f"},
      {Caller::kAvatar, "`F31:", "\x16\x01\x0f\x16\x02"},
      {Caller::kPlain, "`A15:`F14:`B1:x", "x"},
      {Caller::kPlain, "\x0b[1Fx", "x"},
  };
  for (const Case& c : cases) {
    DeviceRig rig(c.caller);
    rig.kit.Write(c.text);
    EXPECT_EQ(rig.Sent(), c.sent) << c.text;
  }
}

TEST(MacroCodesTest, ColourCodesAndTheCallersTerminal) {
  struct Case {
    Caller caller;
    std::string_view text;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {Caller::kAnsi, "`A15:", 0x0F},
      {Caller::kPlain, "`A15:", 0x07},  // not even the local colour changes
      {Caller::kPlain, "`F15:", 0x0F},
      {Caller::kPlain, "`F31:", 0x8F},
      {Caller::kPlain, "`B4:", 0x47},
      {Caller::kPlain, "`H:", 0x0F},
      {Caller::kPlain, "\x0b[1F", 0x1F},  // whatever the terminal
      {Caller::kPlain, "\x0b[1g", 0x01},  // a character that is no digit is skipped
      {Caller::kAnsi, "\x0b[", 0x07},     // still waiting for its digits
  };
  for (const Case& c : cases) {
    DeviceRig rig(c.caller);
    rig.kit.Write(c.text);
    EXPECT_EQ(rig.kit.screen.CurrentAttribute, c.attribute) << c.text;
  }
}

TEST(MacroCodesTest, CursorCodesWithRelativeArguments) {
  struct Case {
    ScreenPosition from;
    std::string_view text;
    ScreenPosition to;
  };
  const Case cases[] = {
      {{5, 10}, "`G+0,-30:", {5, 1}},
      {{5, 10}, "`G+3,+2:", {8, 12}},
      {{5, 10}, "`G-10,7:", {1, 7}},
      {{50, 10}, "`X-200:", {1, 10}},
      {{50, 10}, "`X-5:", {45, 10}},
      {{50, 10}, "`X+300:", {80, 10}},  // past a byte: the right edge, not a wrapped column
      {{50, 10}, "`X12:", {12, 10}},
      {{50, 10}, "`X0:", {1, 10}},
      {{50, 10}, "`Y-3:", {50, 7}},
      {{50, 10}, "`Y40:", {50, 25}},
      {{50, 10}, "`G5:", {5, 1}},
  };
  for (const Case& c : cases) {
    DeviceRig rig;
    rig.kit.screen.GotoXY(c.from.column, c.from.row);
    rig.kit.Write(c.text);
    EXPECT_EQ(rig.Cursor(), c.to) << c.text;
  }
}

TEST(MacroCodesTest, APlainCallersCursorCannotBeWalkedToColumnZero) {
  DeviceRig rig(Caller::kPlain);
  rig.kit.Write("abc`X0:d");
  EXPECT_EQ(rig.Sent(), "abc\b\b\bd");
  EXPECT_EQ(rig.Row(1).substr(0, 4), "dbc ");
}

// A caller record with something in every field the codes show.
void FillCallerRecord(Kit& kit) {
  ExitInfo& info = kit.exit_info;
  info.SetUserName("JOHN SMITH");
  info.SetUserLocation("Springfield");
  info.SetUserHandle("Johnny");
  info.SetLastCallDate("12-31-95");
  info.SetDateFormat(1);
  info.SetUserFlags(0, 5);
  info.SetUserAttributes(0x08);
  info.SetUserAttributes2(0x02);
  info.SetDownloadCount(5);
  info.SetUploadCount(4);
  info.SetDownloadKilobytes(100);
  info.SetElapsedMinutes(-3);
  info.SetTimeLimit(45);
  info.SetTotalSystemCalls(1234);
  info.SetSex(2);
  info.SetDefaultProtocol('Z');
  info.SetFileGroup(7);
  kit.state.NodeNumber = 3;
  kit.language.LanguageName = "English";
}

TEST(MacroCodesTest, DataCodesGiveTheirTexts) {
  struct Case {
    std::string_view text;
    std::string_view shown;
    std::function<void(Kit&)> change = [](Kit&) {};
  };
  const Case cases[] = {
      {"\x06"
       "A",
       "JOHN SMITH"},
      {"\x06"
       "a",
       "JOHN SMITH"},  // the letter in either case
      {"\x06"
       "B|\x06"
       "3",
       "Springfield|Johnny"},
      {"\x06W", "JOHN"},
      {"\x06W", "SYSOP", [](Kit& kit) { kit.exit_info.SetUserName("SYSOP"); }},
      {"\x06"
       "C",
       "Unknown"},
      {"\x06"
       "F",
       "31-12-95 "},  // in the caller's date format
      {"\x06H\x06I",
       "X-X-----"
       "--------"},
      {"\x06X\x06Y", "ON OFF"},
      {"\x06"
       "8\x06"
       "2",
       "ON OFF"},
      {"\x06?", "1"},
      {"\x06?", "5", [](Kit& kit) { kit.exit_info.SetUploadCount(0); }},
      // A damaged record with -1 uploads must not divide by zero.
      {"\x06?", "5", [](Kit& kit) { kit.exit_info.SetUploadCount(-1); }},
      {"\x06@", "100"},
      {"\x06U", "0"},  // negative numbers show as 0
      {"\x06<", "DD-MM-YY"},
      {"\x06=\x06>", "OFFNobody"},
      {"\x06>", "SYSOP", [](Kit& kit) { kit.exit_info.SetForwardTo("SYSOP"); }},
      {"\x06'", "Female"},
      {"\x06!\x06*", "Z7"},
      {"\x06\\", "English"},
      {"\x06~", ""},  // no such code
      {"\x0b"
       "A",
       "1234"},
      {"\x0bO\x0bN\x0bP", "450000"},
      {"\x0bW", "03"},
      {"\x0bG \x0bS", "Tuesday Tue"},
      {"\x0bI", "12:00"},
      {"\x0bJ", "22-12-26 "},
      {"\x0bq", ""},
      {"\x06\x0b"
       "A",
       "A"},  // ^K after ^F is just an unknown caller code
  };
  for (const Case& c : cases) {
    DeviceRig rig;
    FillCallerRecord(rig.kit);
    c.change(rig.kit);
    rig.kit.Write(c.text);
    EXPECT_EQ(rig.Sent(), c.shown) << c.text;
  }
}

TEST(MacroCodesTest, APrefixAtTheEndOfAWriteAppliesToTheNextWrite) {
  DeviceRig rig;
  FillCallerRecord(rig.kit);
  rig.kit.Write("<\x06");
  rig.kit.Write("W>\x0b]1");
  rig.kit.Write("18!");
  EXPECT_EQ(rig.Sent(), "<JOHN>OFF!");
}

TEST(MacroCodesTest, MeasuringADataCodeChangesNothing) {
  DeviceRig rig;
  FillCallerRecord(rig.kit);
  MacroCodes& macros = rig.kit.macros;
  EXPECT_EQ(DataCodeText(rig.kit, kCallerDataPrefix, 'w'), "JOHN");
  for (char code : {'[', ']', '!', 'X', '\\'}) {
    EXPECT_EQ(DataCodeText(rig.kit, kSystemDataPrefix, code), "") << code;
  }
  EXPECT_TRUE(macros.ColourDigits.empty());
  EXPECT_TRUE(macros.TextNumberDigits.empty());
  EXPECT_TRUE(macros.DisplayFileName.empty());
  EXPECT_FALSE(macros.SystemDataPrefix);
  EXPECT_EQ(std::count(rig.link.events.begin(), rig.link.events.end(), "dtr off"), 0);
  EXPECT_EQ(rig.Sent(), "");
}

TEST(MacroCodesTest, HangUpCode) {
  DeviceRig rig;
  rig.kit.macros.ExpandMacroChar(kSystemDataPrefix);
  rig.kit.macros.ExpandMacroChar('x');
  EXPECT_EQ(std::count(rig.link.events.begin(), rig.link.events.end(), "dtr off"), 1);

  DeviceRig local;
  local.kit.state.LocalCall = true;
  local.kit.macros.ExpandMacroChar(kSystemDataPrefix);
  local.kit.macros.ExpandMacroChar('X');
  EXPECT_EQ(std::count(local.link.events.begin(), local.link.events.end(), "dtr off"), 0);
}

std::string Word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string GroupRecord(std::string_view name) {
  std::string record(153, '\0');
  record[2] = static_cast<char>(name.size());
  record.replace(3, name.size(), name);
  return record;
}

TEST(MacroCodesTest, CodesThatReadTheBbsFiles) {
  struct Case {
    std::string_view text;
    std::string_view shown;
    std::function<void(DeviceRig&)> files = [](DeviceRig&) {};
  };
  const auto message_info = [](DeviceRig& rig) {
    rig.directory.WriteFile("msgbase/MSGINFO.BBS", Word(10) + Word(20) + Word(30));
  };
  const Case cases[] = {
      {"\x0b"
       "C\x0b"
       "D\x0b"
       "E",
       "301020", message_info},
      {"\x0b"
       "C",
       "0"},  // no "MsgInfo.Bbs"
      {"\x0bH", "10",
       [](DeviceRig& rig) {
         rig.directory.WriteFile("msgbase/USERS.BBS", std::string(10160, 'u'));
       }},
      {"\x0bH", "0"},
      {"\x06#", "Games",
       [](DeviceRig& rig) {
         std::string records;
         for (int i = 1; i <= 7; ++i) records += GroupRecord(i == 7 ? "Games" : "Other");
         rig.directory.WriteFile("FGROUPS.RA", records);
       }},
      // Not in the start directory: the system directory's file.
      {"\x06)", "Fidonet",
       [](DeviceRig& rig) {
         rig.kit.exit_info.SetMessageGroup(1);
         rig.directory.WriteFile("system/MGROUPS.RA", GroupRecord("Fidonet"));
       }},
      {"\x06#", "",
       [](DeviceRig& rig) { rig.directory.WriteFile("FGROUPS.RA", GroupRecord("Games")); }},
      {"\x06)", ""},  // message group 0
  };
  for (const Case& c : cases) {
    DeviceRig rig;
    FillCallerRecord(rig.kit);
    c.files(rig);
    rig.kit.Write(c.text);
    EXPECT_EQ(rig.Sent(), c.shown) << c.text;
  }
}

TEST(MacroCodesTest, AMessageInfoFileWithoutARecordIsAReadError) {
  DeviceRig rig;
  rig.directory.WriteFile("msgbase/MSGINFO.BBS", "abc");
  const auto show_message_info = [&] {
    rig.kit.Write(
        "\x0b"
        "D");
  };
  EXPECT_EQ(FatalErrorOf(show_message_info), RunError::kReadError) << "no run-time error";
}

TEST(MacroCodesTest, CommandCodeRunsTheCommandAroundASavedScreen) {
  DeviceRig rig;
  rig.kit.config_ra.SetAllowExecMacro(true);
  rig.kit.Write("before");
  const ScreenGrid before = rig.kit.screen.Local().Cells();
  std::vector<std::string> commands;
  bool cleared = false;
  rig.kit.macros.RunExternal = [&](std::string_view command) {
    commands.emplace_back(command);
    cleared = rig.Row(1).find("before") == std::string::npos;
    rig.kit.screen.LocalWrite("program output");
    rig.kit.Write("ok");  // output while the command runs is not taken for more of it
  };
  rig.kit.Write(
      "\x18"
      "door.sh *N");
  EXPECT_TRUE(commands.empty());  // until the '|'
  rig.kit.Write("|!");
  EXPECT_EQ(commands, std::vector<std::string>{"door.sh *N"});
  EXPECT_TRUE(cleared);
  EXPECT_EQ(rig.Sent(), "beforeok!");
  EXPECT_EQ(rig.Row(1).substr(0, 8), "before! ");
  EXPECT_EQ(rig.At(1, 2), before.At(1, 2));
}

// A text that another caller wrote keeps its colours and its wait for Enter, but the codes that
// would show a file or start a program are dropped and what follows them shows as it stands.
TEST(MacroCodesTest, UntrustedTextOpensNoFileAndRunsNoProgram) {
  DeviceRig rig;
  rig.kit.exit_info.SetScreenLength(24);
  rig.kit.config_ra.SetAllowExecMacro(true);
  rig.directory.WriteFile("SECRET.TXT", "secret");
  std::vector<std::string> commands;
  rig.kit.macros.RunExternal = [&](std::string_view command) { commands.emplace_back(command); };
  rig.console.Feed("\r");
  rig.kit.macros.UntrustedText = true;
  rig.kit.Write("<\x0b!" + rig.directory.Path("SECRET.TXT") + "|\x18rm -rf x|\x0b[1Fy\x01z>");
  EXPECT_EQ(rig.Sent(), "<" + rig.directory.Path("SECRET.TXT") + "|rm -rf x|\x1b[1;44myz>");
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(rig.console.keys.empty());  // ^A took the Enter

  rig.kit.macros.UntrustedText = false;
  rig.kit.Write("\x18run|");
  EXPECT_EQ(commands, std::vector<std::string>{"run"});
}

TEST(MacroCodesTest, BellCodeReachesOnlyTheCaller) {
  DeviceRig rig;
  rig.kit.Write(
      "a\x07"
      "b");
  EXPECT_EQ(rig.Sent(),
            "a\x07"
            "b");
  EXPECT_EQ(rig.console.beeps, 0);
  EXPECT_EQ(rig.Row(1).substr(0, 3), "ab ");
}

TEST(MacroCodesTest, DisplayFileCodeShowsTheFileAndNestsInsideADisplay) {
  DeviceRig rig;
  rig.kit.exit_info.SetScreenLength(24);
  rig.directory.WriteFile("INNER.TXT", "inner");
  rig.directory.WriteFile("OUTER.TXT", "[\x0b!" + rig.directory.Path("INNER.TXT") + "|]");
  rig.kit.Write("<\x0b!" + rig.directory.Path("OUTER.TXT"));
  EXPECT_EQ(rig.Sent(), "<");  // until the '|'
  rig.kit.Write("|>");
  EXPECT_EQ(rig.Sent(), "[inner]>");
  EXPECT_FALSE(rig.kit.display_files.Displaying);
  EXPECT_EQ(rig.kit.text_device.StopKeys(), "");
}

// A display file that shows itself, or two that show each other, would nest until the stack is
// gone; the codes nested past the limit show nothing.
TEST(MacroCodesTest, DisplayFilesThatShowEachOtherStopAtTheNestingLimit) {
  struct Case {
    const char* name;
    std::string_view one_shows;  // the file that ONE.TXT shows after its "1"
    std::string sent;
  };
  const int depth = MacroCodes::kMaxDisplayNesting;
  std::string twelve;
  for (int i = 0; i < depth / 2; ++i) twelve += "12";
  const Case cases[] = {
      {"a file that shows itself", "ONE.TXT", "<" + std::string(depth, '1') + ">"},
      {"two files that show each other", "TWO.TXT", "<" + twelve + ">"},
  };
  for (const Case& c : cases) {
    DeviceRig rig;
    rig.kit.exit_info.SetScreenLength(24);
    auto show = [&](std::string_view file) {
      return "\x0b!" + rig.directory.Path(std::string(file)) + "|";
    };
    rig.directory.WriteFile("ONE.TXT", "1" + show(c.one_shows));
    rig.directory.WriteFile("TWO.TXT", "2" + show("ONE.TXT"));
    rig.kit.Write("<" + show("ONE.TXT") + ">");
    EXPECT_EQ(rig.Sent(), c.sent) << c.name;
    EXPECT_FALSE(rig.kit.display_files.Displaying) << c.name;
  }
}

TEST(MacroCodesTest, EnterCodeWaitsForEnter) {
  DeviceRig rig;
  rig.console.Feed("ab\rc");
  rig.kit.Write("<\x01>");
  EXPECT_EQ(rig.Sent(), "<>");
  EXPECT_EQ(rig.kit.keys.KitReadKey(), 'c');  // the keys up to Enter were taken
}

TEST(MacroCodesTest, PauseCodeWaitsASecond) {
  DeviceRig rig;
  const std::uint64_t start = rig.clock.MillisecondsSinceMidnight();
  rig.kit.Write("\x17");
  const std::uint64_t waited = rig.clock.MillisecondsSinceMidnight() - start;
  EXPECT_GE(waited, 930u);  // 18 ticks of 55 ms, the first one perhaps begun already
  EXPECT_LT(waited, 1100u);
}

}  // namespace
}  // namespace kevo
