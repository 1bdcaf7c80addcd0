// The status line on a real terminal: tmux plays the sysop's terminal, status_line_probe runs a
// kit waiting for a key on it, send-keys presses the F-keys, and the test reads back lines 24 and
// 25 as tmux shows them, cell for cell.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fakes/tmux_terminal.h"

namespace kevo {
namespace {

// An 80-character line of spaces with each text placed from its 1-based column.
std::string Columns(std::initializer_list<std::pair<int, std::string_view>> parts) {
  std::string line(80, ' ');
  for (auto [column, text] : parts) line.replace(column - 1, text.size(), text);
  return line;
}

// The line as the terminal shows it: cp437's arrows 24 and 25 as their Unicode glyphs.
std::string Glyphs(std::string line) {
  for (auto [cp437, glyph] : {std::pair{'\x18', "\u2191"}, std::pair{'\x19', "\u2193"}}) {
    for (std::size_t at = line.find(cp437); at != std::string::npos; at = line.find(cp437)) {
      line.replace(at, 1, glyph);
    }
  }
  return line;
}

// A screen line as tmux shows it: without the blanks at its end.
std::string Shown(const std::string& line) {
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

class StatusLineInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxTerminal::Available()) GTEST_SKIP() << "tmux is missing";
    std::ofstream(terminal_.Directory() / "PAGESTAT.RA") << "2\r\n";  // paging off
    ASSERT_TRUE(terminal_.Start(std::string(STATUS_LINE_PROBE) + " " + terminal_.ReportPath() +
                                " " + terminal_.Directory().string() + "/"));
  }

  // The line once tmux shows it as wanted, or as it is after a while.
  std::string Eventually(const std::string& wanted, int row) {
    std::string shown;
    for (int attempt = 0; attempt < 500 && shown != Shown(wanted); ++attempt) {
      shown = terminal_.Row(row);
    }
    return shown;
  }

  TmuxTerminal terminal_{"status-line"};
};

const std::string kPageOneA = Columns(
    {{1, "JOHN DOE of SPRINGFIELD at 2400/ARQ bps"}, {59, "[PAGE OFF]"}, {70, "[Line: 1]"}});
const std::string kPageOneB =
    Columns({{1, "Security: 10    Time: 45 mins"}, {57, "[WANTS CHAT]"}, {70, "[F9]=Help"}});

TEST_F(StatusLineInTmux, PageOneShowsInTheStatusColours) {
  ASSERT_EQ(terminal_.Report(), "page 1");
  EXPECT_EQ(Eventually(kPageOneA, 24), Shown(kPageOneA));
  EXPECT_EQ(Eventually(kPageOneB, 25), Shown(kPageOneB));
  EXPECT_EQ(terminal_.Row(23), "") << "the door's screen ends at line 23";
  // Bright white on blue, and the marker blinking yellow on red.
  const std::string coloured = terminal_.Row(25, true);
  EXPECT_EQ(coloured.find("\x1b[97m\x1b[44mSecurity: 10"), 0u) << coloured;
  EXPECT_NE(coloured.find("\x1b[5m\x1b[93m\x1b[41m[WANTS CHAT]"), std::string::npos) << coloured;
}

TEST_F(StatusLineInTmux, PagesChosenWithFunctionKeysMatchCellForCell) {
  ASSERT_EQ(terminal_.Report(), "page 1");
  struct Press {
    const char* key;
    const char* report;
    std::string a, b;
    bool status_colours;  // page 10 is a black bar
  };
  const std::vector<Press> presses{
      {"F3", "page 3", Columns({{1, "UpLoads: 0k, 0 files"}, {33, "Downloads: 0k, 0 files"}}),
       Columns({{1, "Flags: (A):--------  (B):--------  (C):--------  (D):--------"}}), true},
      {"F9", "page 9",
       Columns({{1, "ALT: [C]hat [E]dit [J]Dos shell [H]angup [L]ockOut [N]extOn [Q]uit to BBS"}}),
       Glyphs(Columns({{1,
                        "     [S]ecurity [O]verride Paging  \x18-Inc Time \x19-Dec Time "
                        "[F1-F7]=Stats [F10]=Off"}})),
       true},
      {"F8", "page 8", Columns({}), Columns({}), true},
      {"F10", "page 10", Columns({}), Columns({}), false},
      {"F1", "page 1", kPageOneA, kPageOneB, true},
  };
  for (const Press& press : presses) {
    SCOPED_TRACE(press.key);
    ASSERT_TRUE(terminal_.SendKeys(press.key));
    ASSERT_EQ(terminal_.Report(), press.report);
    EXPECT_EQ(Eventually(press.a, 24), Shown(press.a));
    EXPECT_EQ(Eventually(press.b, 25), Shown(press.b));
    EXPECT_EQ(terminal_.Row(24, true).find("\x1b[44m") != std::string::npos, press.status_colours);
  }
  terminal_.SendKeys("q");
}

}  // namespace
}  // namespace kevo
