#include "kit/io/text_device.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kit/control/key_input.h"
#include "kit/io/text_device_rig.h"
#include "tests/fakes/program_ends.h"
#include "tests/fakes/pyte_terminal.h"

namespace kevo {
namespace {

using namespace std::literals;

std::string Spaces(std::size_t n) {
  return std::string(n, ' ');
}
std::string Times(std::string_view text, int n) {
  std::string result;
  for (int i = 0; i < n; ++i) result += text;
  return result;
}

TEST(CentredColumnTest, HalfTheLengthLeftOfColumn41) {
  struct Case {
    std::size_t length;
    int column;
  };
  const Case cases[] = {{0, 41}, {1, 41}, {5, 39}, {6, 38}, {79, 2}, {80, 1}, {81, 1}, {90, 1}};
  for (const Case& c : cases) EXPECT_EQ(CentredColumn(c.length), c.column) << c.length;
}

TEST(CentredLengthTest, CountsWhatTheDeliveryShows) {
  DeviceRig rig;
  rig.kit.exit_info.SetUserName("JOHN SMITH");
  struct Case {
    std::string_view text;
    std::size_t length;
  };
  const Case cases[] = {
      {"`C:`A27:Hello\r\n", 5},
      {"`C:`A27:Question`A31:", 8},
      {"`C:- 9 -", 5},
      {"`c:Hi\rthere", 2},        // cut at the first CR
      {"`C:one\ntwo\rthree", 3},  // and at the first LF before that
      {"`C:\x06"
       "A!",
       11},                 // ^FA counts as the caller's name
      {"`C:\x0b[1FAB", 4},  // ^K[ gives nothing; its digits are counted
      {"`C:`G+1,-2:x", 1},
      {"`C:\x06", 0},  // a prefix with nothing after it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredLength(c.text, rig.kit), c.length) << c.text;
  }
}

// Part of the door's own screen: the bar, the two centred headings, the countdown line and the
// line asking for a key; then the farewell after a clear screen.
void WriteItemScreen(Kit& kit) {
  kit.screen.ClearScreen();
  kit.Write("`G1,1:`A31:`E:");
  kit.Write(" \xF0 Quiz");
  kit.Write("`G1,5:");
  kit.Write("`C:`A27:Question`A31:");
  kit.screen.GotoXY(3, 21);
  kit.Write("`C:- 9 -");
  kit.Write("`G1,13:");
  kit.Write("`C:`A27:Answer`A31:");
  kit.Write("`G1,21:");
  kit.Write("`C:`A27:Press a key");
}

void WriteFarewell(Kit& kit) {
  kit.screen.GotoXY(1, 24);
  kit.screen.ClearScreen();
  kit.WriteLine("`A15:Thanks for using Zandercraft BrainyMuffin 1.0");
}

constexpr std::string_view kThanks = "Thanks for using Zandercraft BrainyMuffin 1.0\r\n";

struct DoorScreenCase {
  Caller caller;
  std::string item_screen;
  std::string farewell;
};

std::vector<DoorScreenCase> DoorScreenCases() {
  const std::string ansi_clear = ":\b \b\x1b[0;36m\x1b[2J\x1b[H";
  const std::string avatar_clear = ":\b \b\x16\x01\x03\x0c";
  return {
      {Caller::kAnsi,
       ansi_clear + "\x1b[1;37;44m\x1b[K \xF0 Quiz" + "\x1b[5H" +
           "\x1b[36C\x1b[36mQuestion\x1b[37m" + "\x1b[21;3H" + "\x1b[36C- 9 -" + "\x1b[13H" +
           "\x1b[37C\x1b[36mAnswer\x1b[37m" + "\x1b[21H" + "\x1b[35C\x1b[36mPress a key",
       "\x1b[24H" + ansi_clear + "\x1b[1;37m" + std::string(kThanks)},
      {Caller::kAvatar,
       avatar_clear + "\x16\x01\x1f\x16\x07 \xF0 Quiz" + "\x16\x08\x05\x01" +
           "\x16\x08\x05\x25\x16\x01\x1bQuestion\x16\x01\x1f" + "\x16\x08\x15\x03" +
           "\x16\x08\x15\x27- 9 -" + "\x16\x08\x0d\x01" +
           "\x16\x08\x0d\x26\x16\x01\x1b"
           "Answer\x16\x01\x1f" +
           "\x16\x08\x15\x01" + "\x16\x08\x15\x24\x16\x01\x1bPress a key",
       "\x16\x08\x18\x01" + avatar_clear + "\x16\x01\x0f" + std::string(kThanks)},
      // Neither: no colours, the bar is blanked with spaces, moves are walked with line ends,
      // spaces and backspaces, and a move upwards only reaches the column.
      {Caller::kPlain,
       avatar_clear + Spaces(79) + " \xF0 Quiz" + Times("\r\n", 3) + Spaces(36) + "Question" +
           Times("\r\n", 16) + Spaces(2) + Spaces(36) + "- 9 -" + Times("\b", 43) + Spaces(37) +
           "Answer" + Times("\b", 43) + Spaces(35) + "Press a key",
       Times("\r\n", 3) + avatar_clear + std::string(kThanks)},
  };
}

TEST(DoorScreenTest, CallerBytesForEachTerminal) {
  for (const DoorScreenCase& c : DoorScreenCases()) {
    DeviceRig rig(c.caller);
    WriteItemScreen(rig.kit);
    EXPECT_EQ(rig.Sent(), c.item_screen) << "item screen, caller " << int(c.caller);
    WriteFarewell(rig.kit);
    EXPECT_EQ(rig.Sent(), c.farewell) << "farewell, caller " << int(c.caller);
  }
}

TEST(DoorScreenTest, LocalScreenShowsTheItemScreen) {
  DeviceRig ansi(Caller::kAnsi);
  WriteItemScreen(ansi.kit);
  EXPECT_EQ(ansi.Row(1).substr(0, 8), " \xF0 Quiz ");
  EXPECT_EQ(ansi.At(80, 1).attribute, 0x1F);  // the bar runs across the row
  EXPECT_EQ(ansi.Row(5).substr(36, 8), "Question");
  EXPECT_EQ(ansi.At(37, 5).attribute, 0x1B);
  EXPECT_EQ(ansi.Row(13).substr(37, 6), "Answer");
  EXPECT_EQ(ansi.Row(21).substr(35, 11), "Press a key");
  EXPECT_EQ(ansi.Presented(), ansi.kit.screen.Local().Cells());

  // The same screen, only the codes that reach the caller differ.
  DeviceRig avatar(Caller::kAvatar);
  WriteItemScreen(avatar.kit);
  EXPECT_EQ(avatar.kit.screen.Local().Cells(), ansi.kit.screen.Local().Cells());

  DeviceRig plain(Caller::kPlain);
  WriteItemScreen(plain.kit);
  EXPECT_EQ(plain.Row(2).substr(0, 6), "\xF0 Quiz");
  EXPECT_EQ(plain.Row(5).substr(36, 8), "Question");
  EXPECT_EQ(plain.Row(21).substr(35, 11), "Press a key");
  EXPECT_EQ(plain.At(37, 5).attribute, kClearScreenAttribute);  // no colour codes at all
}

std::vector<Cell> LocalCells(const DeviceRig& rig) {
  const auto cells = rig.kit.screen.Local().Cells().Cells();
  return {cells.begin(), cells.end()};
}

TEST(DoorScreenTest, LocalScreenEqualsWhatPyteShowsForTheAnsiBytes) {
  DeviceRig rig(Caller::kAnsi);
  WriteItemScreen(rig.kit);
  std::string sent = rig.Sent();
  EXPECT_EQ(PyteScreen(sent), LocalCells(rig));

  WriteFarewell(rig.kit);
  sent += rig.Sent();
  EXPECT_EQ(PyteScreen(sent), LocalCells(rig));
}

// Codes of every kind, AVATAR commands among them, but no centring code: centring belongs to the
// start of a write, so only such a text must give the same result however it is split.
constexpr std::string_view kMixedText =
    "`G10,3:`A14:Hi \x06"
    "A`F31:x``y`X+5:\x0b[1Fz\x16\x01\x1e\x19-\x05`D196,4:`Y+2:end"
    "\x16\x08\x05\x05"
    "A`E:\r\nok\x0b]117 `g+0,-1:Q`B2:\x0b\\\x16\x07`A1x`Q\x1b[1;31mred\x1b[0m"
    "\x16\x0f`S:after`H:`L:\x06W!";

struct Outcome {
  std::string sent;
  ScreenGrid grid;
  ScreenPosition cursor;
  std::uint8_t attribute = 0;
};

Outcome WriteInPieces(Caller caller, const std::vector<std::string_view>& pieces) {
  DeviceRig rig(caller);
  rig.kit.exit_info.SetUserName("JOHN SMITH");
  for (std::string_view piece : pieces) rig.kit.Write(piece);
  return {rig.Sent(), rig.kit.screen.Local().Cells(), rig.Cursor(),
          rig.kit.screen.CurrentAttribute};
}

TEST(TextDeviceTest, SameResultHoweverATextIsSplitOverWrites) {
  std::mt19937 random(20261222);
  for (Caller caller : {Caller::kAnsi, Caller::kAvatar, Caller::kPlain}) {
    const Outcome whole = WriteInPieces(caller, {kMixedText});
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < kMixedText.size(); ++i) bytes.push_back(kMixedText.substr(i, 1));
    std::vector<std::vector<std::string_view>> splits = {bytes};
    for (int trial = 0; trial < 60; ++trial) {
      std::vector<std::string_view> pieces;
      std::size_t at = 0;
      while (at < kMixedText.size()) {
        std::size_t length = std::uniform_int_distribution<std::size_t>(1, 12)(random);
        pieces.push_back(kMixedText.substr(at, length));
        at += length;
      }
      splits.push_back(pieces);
    }
    for (const auto& pieces : splits) {
      const Outcome split = WriteInPieces(caller, pieces);
      ASSERT_EQ(split.sent, whole.sent)
          << "caller " << int(caller) << ", " << pieces.size() << " pieces";
      ASSERT_EQ(split.grid, whole.grid) << "caller " << int(caller);
      ASSERT_EQ(split.cursor, whole.cursor) << "caller " << int(caller);
      ASSERT_EQ(split.attribute, whole.attribute) << "caller " << int(caller);
    }
  }
}

TEST(TextDeviceTest, AWriteReachesTheCallerAndTheLocalScreenAlike) {
  DeviceRig rig;
  rig.kit.WriteLine("Hello");
  EXPECT_EQ(rig.Sent(), "Hello\r\n");
  EXPECT_EQ(rig.Row(1).substr(0, 6), "Hello ");
  EXPECT_EQ(rig.Cursor(), (ScreenPosition{1, 2}));
  EXPECT_EQ(rig.Presented(), rig.kit.screen.Local().Cells());
}

TEST(TextDeviceTest, CentresAWriteThatStartsWithTheCentringCode) {
  struct Case {
    std::string text;
    int column;  // where the first character that is not blank lands on row 1
  };
  const Case cases[] = {
      {"`C:`A27:Hello\r\n", 39},
      {"`c:Hello", 39},
      {"`C:" + std::string(90, 'x'), 1},
      {"Hi`C:", 1},  // the code later in the text does nothing
      {" `C:Hi", 2},
  };
  for (const Case& c : cases) {
    DeviceRig rig;
    rig.kit.Write(c.text);
    EXPECT_NE(rig.At(c.column, 1).character, ' ') << c.text;
    for (int column = 1; column < c.column; ++column) {
      EXPECT_EQ(rig.At(column, 1).character, ' ') << c.text << " column " << column;
    }
  }
}

TEST(TextDeviceTest, DeliversEach128CharactersOfAWriteOnItsOwn) {
  DeviceRig rig;
  rig.link.writes = 0;
  rig.console.presents = 0;
  const std::string coded = Times("`A7:" + std::string(124, 'a'), 2) + std::string(44, 'a');
  rig.kit.Write(coded);
  EXPECT_EQ(rig.console.presents, 3);  // 128, 128 and 44 characters
  // The caller's bytes wait in the link for one large write, at the latest before a wait.
  EXPECT_EQ(rig.link.writes, 0);
  EXPECT_EQ(rig.Sent(), std::string(292, 'a'));

  // Whole pieces that no stage acts on go through the chain together.
  rig.console.presents = 0;
  rig.kit.Write(std::string(300, 'b'));
  EXPECT_EQ(rig.console.presents, 2);  // 256 and 44 characters
  EXPECT_EQ(rig.Sent(), std::string(300, 'b'));
  EXPECT_EQ(rig.console.RowText(5), std::string(80, 'b'));

  // A piece that starts with the centring code is centred by itself, after plain pieces too; a
  // centring code inside a piece is not.
  DeviceRig centred;
  centred.kit.Write(std::string(128, 'a') + "`C:Hi");
  EXPECT_EQ(centred.Sent(), std::string(128, 'a') + "\x1b[9DHi");
  EXPECT_EQ(centred.At(40, 2).character, 'H');
  DeviceRig inside;
  inside.kit.Write(std::string(130, 'a') + "`C:Hi");
  EXPECT_EQ(inside.Sent(), std::string(130, 'a') + "Hi");
}

TEST(TextDeviceTest, OutputWrittenByACodeIsDeliveredInsideTheWrite) {
  struct Case {
    Caller caller;
    std::string_view text;
    std::string sent;
  };
  const Case cases[] = {
      // A plain caller's cursor is moved by spaces and line ends written through the device.
      {Caller::kPlain, "AB`X10:CD", "AB       CD"},
      {Caller::kPlain, "AB`Y3:CD", "AB\r\n\r\n  CD"},
      {Caller::kPlain, "ab`E:", "ab" + std::string(77, ' ')},
      // An AVATAR caller gets the repeat command, the local screen the repeated characters.
      {Caller::kAvatar, "<`D65,5:>",
       "<\x19"
       "A\x05>"},
      {Caller::kAnsi, "<`D65,5:>", "<AAAAA>"},
  };
  for (const Case& c : cases) {
    DeviceRig rig(c.caller);
    rig.kit.Write(c.text);
    EXPECT_EQ(rig.Sent(), c.sent) << c.text;
  }
  DeviceRig avatar(Caller::kAvatar);
  avatar.kit.Write("<`D65,5:>");
  EXPECT_EQ(avatar.Row(1).substr(0, 8), "<AAAAA> ");
}

TEST(TextDeviceTest, AStopKeyDiscardsTheRestAndStaysForTheDoor) {
  struct Case {
    std::string_view caller_keys;
    std::string_view local_keys;
    std::string_view sent;
    char door_reads;  // 0: no key left
  };
  // The keyboards are looked at before the first write and again a millisecond later, before the
  // second; the character at which a stop key is found still goes out.
  const Case cases[] = {
      {"s", "", "a", 's'},          {"S", "", "a", 'S'},
      {"xs", "", "abcd", 's'},       // a key that is no stop key is taken and dropped
      {"\x1b[As", "", "abcd", 's'},  // so is an extended key, both its halves
      {"", "s", "a", 's'},           // a sysop's key goes back to the sysop's buffer
      {"q", "", "abcdef", 0},
  };
  for (const Case& c : cases) {
    DeviceRig rig;
    rig.kit.text_device.SetStopKeys("sS");
    rig.link.Feed(c.caller_keys);
    rig.console.Feed(c.local_keys);
    rig.kit.Write("abc");
    rig.clock.Advance(1);
    rig.kit.Write("def");
    EXPECT_EQ(rig.Sent(), c.sent) << c.caller_keys << c.local_keys;
    if (c.door_reads != 0) {
      EXPECT_TRUE(rig.kit.text_device.OutputStopped());
      EXPECT_EQ(rig.kit.text_device.StopKeys(), "sS");
      // Stopped output stays discarded, and its codes do not act.
      rig.kit.Write("more`S:`G1,1:");
      EXPECT_EQ(rig.Sent(), "");
      EXPECT_EQ(rig.kit.keys.KitReadKey(), c.door_reads);
      EXPECT_EQ(rig.kit.keys.LastKeyLocal, !c.local_keys.empty());
    } else {
      EXPECT_FALSE(rig.kit.text_device.OutputStopped());
      EXPECT_EQ(rig.kit.text_device.StopKeys(), "sS");
    }
  }

  // Within the same millisecond the keyboards are looked at once.
  DeviceRig rig;
  rig.kit.text_device.SetStopKeys("sS");
  rig.link.Feed("xs");
  rig.kit.Write("abc");
  rig.kit.Write("def");
  EXPECT_EQ(rig.Sent(), "abcdef");
  EXPECT_FALSE(rig.kit.text_device.OutputStopped());
}

// While output flows the call is watched at most once a millisecond: a carrier lost in the middle
// of it ends the call at the first delivery after the clock has moved on.
TEST(TextDeviceTest, TheCallIsWatchedByTimeWhileOutputFlows) {
  DeviceRig rig;
  rig.kit.Write("a");
  rig.link.carrier = false;
  EXPECT_EQ(EndCode([&] { rig.kit.Write(std::string(1000, 'b')); }), std::nullopt);
  rig.clock.Advance(1);
  EXPECT_EQ(EndCode([&] { rig.kit.Write("c"); }), 0);
}

// A wait inside a delivery (^A waits for Enter) comes after the characters before it have reached
// both screens, not after the whole delivery.
TEST(TextDeviceTest, WhatWasWrittenBeforeAWaitIsShownBeforeIt) {
  DeviceRig rig;
  std::string sent_at_wait = "-";
  std::string shown_at_wait;
  rig.multitasker.during_release = [&] {
    if (sent_at_wait != "-") return;
    sent_at_wait = rig.link.sent;
    shown_at_wait = rig.console.RowText(1).substr(0, 10);
    rig.link.Feed("\r");
  };
  rig.kit.Write("Hello\x01world");
  EXPECT_EQ(sent_at_wait, "Hello");
  EXPECT_EQ(shown_at_wait, "Hello     ");
  EXPECT_GT(rig.console.waits, 0);
  EXPECT_EQ(rig.Sent(), "Helloworld");
  EXPECT_EQ(rig.Presented(), rig.kit.screen.Local().Cells());
}

TEST(TextDeviceTest, ReadLineEchoesOnBothScreens) {
  struct Case {
    std::string_view keys;
    std::string_view echo;
    std::string_view line;
  };
  const Case cases[] = {
      {"abc\r", "abc\r\n", "abc"},
      {"`\r", "`\r\n", "`"},  // echoed once on both screens, and starts no code
      {"`A1:\r", "`A1:\r\n", "`A1:"},
      {"\bab\b\r", "ab\b \b\r\n", "a"},  // a backspace on an empty line echoes nothing
      {"a\x01\x1b\x1a"
       "b\r",
       "ab\r\n", "ab"},  // control characters are ignored
      {"a\x00\x48"
       "b\r"sv,
       "ab\r\n", "ab"},  // and so are extended keys
      {"\x7f\xe1\r", "\x7f\xe1\r\n", "\x7f\xe1"},
  };
  for (const Case& c : cases) {
    DeviceRig rig;
    rig.console.Feed(c.keys);
    EXPECT_EQ(rig.kit.text_device.ReadLine(), c.line) << c.keys;
    EXPECT_EQ(rig.Sent(), c.echo) << c.keys;
  }
  DeviceRig backquote;
  backquote.console.Feed("`\r");
  backquote.kit.text_device.ReadLine();
  EXPECT_EQ(backquote.Row(1).substr(0, 2), "` ");
}

TEST(TextDeviceTest, ReadLineKeepsAt126Characters) {
  DeviceRig rig;
  rig.console.Feed(std::string(130, 'x') + "\b\r");
  EXPECT_EQ(rig.kit.text_device.ReadLine(), std::string(125, 'x'));
  EXPECT_EQ(rig.Sent(), std::string(126, 'x') + "\b \b\r\n");
}

}  // namespace
}  // namespace kevo
