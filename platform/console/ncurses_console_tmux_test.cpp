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

}  // namespace
}  // namespace kevo
