// What the caller receives, played on an independent terminal emulator (Debian's python3-pyte,
// made to behave as a DOS ANSI terminal by tests/pyte/dos_terminal.py), must show the same
// characters in the same colours as the local screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/io/screen_rig.h"
#include "tests/fakes/pyte_terminal.h"

namespace kevo {
namespace {

std::string CellHex(const Cell& cell) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "%02x%02x", cell.character, cell.attribute);
  return hex;
}

// Cursor moves of every kind, colours with intensity and blink, clears, a wrap at column 80, a
// scroll at the bottom, saved and restored positions and inserted lines.
void DrawMixedScreen(ScreenRig& rig) {
  Kit& kit = rig.kit;
  Screen& screen = kit.screen;
  screen.ClearScreen();
  kit.Write("Hello, caller\r\n");
  screen.SetForeground(14);
  screen.SetBackground(1);
  kit.Write("yellow on blue");
  screen.GotoXY(30, 5);
  kit.Write("\xb0\xb1\xb2\xdb box \xc9\xcd\xbb");
  screen.LowIntensity();
  screen.GotoXY(30, 7);
  kit.Write("dim");
  screen.GotoXY(40, 7);
  screen.HighIntensity();
  kit.Write("bright");
  screen.GotoXY(34, 7);
  kit.Write("<-");
  screen.GotoXY(34, 3);
  kit.Write("up");
  screen.GotoXY(34, 9);
  screen.SetForeground(0x1C);
  screen.SetBackground(0);
  kit.Write("blinking red");
  screen.SetForeground(7);
  screen.GotoXY(1, 2);
  kit.Write("Top");
  screen.GotoXY(75, 12);
  screen.SetBackground(4);
  kit.Write("wraps past the edge");
  screen.GotoXY(5, 13);
  screen.ClearToEndOfLine();
  kit.Write("\x1b[s");
  screen.GotoXY(60, 20);
  kit.Write("saved");
  kit.Write("\x1b[u@");
  screen.SetForeground(7);
  screen.GotoXY(1, 15);
  kit.Write("\x1b[2Linserted");
  screen.SetBackground(0);
  screen.SetForeground(10);
  screen.GotoXY(1, 25);
  kit.Write("the bottom line\r\nscrolled up");
  screen.SetForeground(3);
  screen.GotoXY(20, 17);
  kit.Write("cyan\r\n");
}

// Every cell of the local screen against the screen pyte shows for what the caller was sent.
void ExpectPyteShowsTheLocalScreen(ScreenRig& rig) {
  const std::vector<Cell> caller = PyteScreen(rig.Sent());
  ASSERT_EQ(caller.size(), static_cast<std::size_t>(kScreenRows * kScreenColumns));
  int mismatches = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::string local = CellHex(rig.At(column, row));
      const std::string remote = CellHex(caller[(row - 1) * kScreenColumns + column - 1]);
      if (local != remote && ++mismatches <= 10) {
        ADD_FAILURE() << "column " << column << " row " << row << ": local " << local << ", caller "
                      << remote;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(CallerTerminal, PyteShowsWhatTheLocalScreenShows) {
  ScreenRig rig(Caller::kAnsi);
  DrawMixedScreen(rig);
  ExpectPyteShowsTheLocalScreen(rig);
  // The mix really drew: text, colour, blink and the scroll all reached the screen.
  EXPECT_EQ(rig.Row(1).substr(0, 14), "Toplow on blue");
  EXPECT_EQ(rig.At(30, 4), (Cell{0xb0, 0x1e}));
  EXPECT_EQ(rig.At(34, 8).attribute, 0x8c);
  EXPECT_EQ(rig.Row(14).substr(0, 8), "inserted");
  EXPECT_EQ(rig.Row(24).substr(0, 15), "the bottom line");
  EXPECT_EQ(rig.At(1, 25), (Cell{'s', 0x0a}));
}

// A cursor move or position past the screen's edge stops at the edge on the caller's terminal,
// and so it must on the local screen: art moves right by more than the line has left to reach the
// last column.
TEST(CallerTerminal, CursorMovesPastTheEdgeStopAtItOnBothScreens) {
  const std::string at_10_10 = "\x1b[2J\x1b[10;10H";
  const struct {
    const char* name;
    std::string sent;
  } cases[] = {
      {"right past the last column", "\x1b[2J" + std::string(76, 'A') + "\x1b[68CXY"},
      {"right far past it", at_10_10 + "\x1b[255CXY"},
      {"right to the last column", at_10_10 + "\x1b[70CXY"},
      {"left past the first", at_10_10 + "\x1b[10DXY"},
      {"left far past it", at_10_10 + "\x1b[255DXY"},
      {"up past the top", at_10_10 + "\x1b[10AXY"},
      {"up to the top", at_10_10 + "\x1b[9AXY"},
      {"down past the bottom", at_10_10 + "\x1b[16BXY"},
      {"down far past it", at_10_10 + "\x1b[255BXY"},
      {"a corner past both edges", at_10_10 + "\x1b[99A\x1b[99DXY"},
      {"a position past the bottom", "\x1b[2J\x1b[26;5HXY"},
      {"a position past the right", "\x1b[2J\x1b[3;81HXY"},
      {"a position past both", "\x1b[2J\x1b[99;99HXY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRig rig(Caller::kAnsi);
    rig.kit.Write(c.sent);
    ExpectPyteShowsTheLocalScreen(rig);
  }
}

// Art from BBSes opens with mode settings that a BBS terminal takes and shows nothing for.
TEST(CallerTerminal, TheModeSettingsThatArtOpensWithShowOnNeitherScreen) {
  ScreenRig rig(Caller::kAnsi);
  rig.kit.Write(
      "\x1b[?33h\x1b[?7h\x1b[=7h\x1b[?25l\x1b[0;1;33mWelcome\r\n"
      "\x1b[0;44m\xdb\xdb\x1b[=1h\x1b[>5m\x1b[1 q\xb0\xb1\x1b[?25h\r\n\x1b[?7lend");
  ExpectPyteShowsTheLocalScreen(rig);
  EXPECT_EQ(rig.Row(1).substr(0, 8), "Welcome ");
  EXPECT_EQ(rig.Row(2).substr(0, 5), "\xdb\xdb\xb0\xb1 ");
  EXPECT_EQ(rig.Row(3).substr(0, 4), "end ");
}

}  // namespace
}  // namespace kevo
