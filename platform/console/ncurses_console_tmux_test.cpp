// The sysop's console on a real terminal: tmux plays the terminal, console_probe draws a fixed
// screen through NcursesConsole, and the test reads back what tmux shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/tmux_terminal.h"

namespace kevo {
namespace {

using ::testing::HasSubstr;

TEST(ConsoleInTmux, CellsShowGlyphsAndColoursAndTheTerminalComesBackCooked) {
  if (!TmuxTerminal::Available()) GTEST_SKIP() << "tmux is missing";
  TmuxTerminal terminal("console");
  ASSERT_TRUE(terminal.Start(std::string(CONSOLE_PROBE) + " " + terminal.ReportPath()));
  ASSERT_EQ(terminal.Report(), "shown, keyboard watched");

  // ESC and BEL in cells are their PC glyphs; nothing of them reaches the terminal raw.
  const std::string first_row = "Hi \u2190\u2022\u25a0\u2500";
  EXPECT_EQ(terminal.RowHolding(first_row, 1), first_row);
  EXPECT_THAT(terminal.RowHolding("\x1b[93m\x1b[44mHi", 1, true), HasSubstr("\x1b[93m\x1b[44mHi"))
      << "bright yellow on blue";
  EXPECT_THAT(terminal.RowHolding("\x1b[31m\x1b[40mRed", 2, true),
              HasSubstr("\x1b[31m\x1b[40mRed"));
  EXPECT_THAT(terminal.RowHolding("\x1b[30m\x1b[47mStatus", 25, true),
              HasSubstr("\x1b[30m\x1b[47mStatus"))
      << "the status-line rows are drawn too";
  EXPECT_EQ(terminal.CursorAt("4,2"), "4,2");

  terminal.SendKeys("x");
  ASSERT_EQ(terminal.Report(), "changed");
  EXPECT_EQ(terminal.RowHolding("Rod", 2), "Rod");

  terminal.SendKeys("x");
  EXPECT_EQ(terminal.Report(), "cooked");
  EXPECT_EQ(terminal.Report(), "unwatched");
}

// Without a locale that has the glyphs (LC_ALL=C, as on a minimal server) the arrows, bullet,
// block and line are drawn with the terminal's line-drawing set: tmux shows them shifted to it
// (SO ... SI), where they are glyphs again, not '?'.
TEST(ConsoleInTmux, InTheCLocaleTheGlyphsAreTheTerminalsLineDrawings) {
  if (!TmuxTerminal::Available()) GTEST_SKIP() << "tmux is missing";
  TmuxTerminal terminal("console-c");
  ASSERT_TRUE(
      terminal.Start("LC_ALL=C " + std::string(CONSOLE_PROBE) + " " + terminal.ReportPath()));
  ASSERT_EQ(terminal.Report(), "shown, keyboard watched");
  EXPECT_THAT(terminal.RowHolding("\x0e,~0q\x0f", 1, true),
              HasSubstr("Hi\x1b[37m\x1b[40m \x0e,~0q\x0f"));
}

// A terminal that cannot move its cursor gets no console, and the program says so once.
TEST(ConsoleInTmux, ATerminalThatCannotMoveItsCursorIsLeftAloneWithOneLine) {
  if (!TmuxTerminal::Available()) GTEST_SKIP() << "tmux is missing";
  TmuxTerminal terminal("console-dumb");
  ASSERT_TRUE(terminal.Start("TERM=dumb " + std::string(CONSOLE_PROBE) + " " +
                             terminal.ReportPath() + "; sleep 5"));
  EXPECT_EQ(terminal.Report(), "headless");
  EXPECT_EQ(terminal.RowHolding("console_probe:", 1),
            "console_probe: TERM=dumb cannot move the cursor: the sysop's console stays off");
  EXPECT_EQ(terminal.Row(2), "");
}

}  // namespace
}  // namespace kevo
