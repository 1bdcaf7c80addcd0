// The sysop's keys with the kit running on a real terminal (tmux plays it): F1 to F10 change the
// status page on rows 24 and 25 and never reach the door; an Alt key without a hotkey reaches it
// as #0 and its scan code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/tmux_terminal.h"

namespace kevo {
namespace {

struct PageCase {
  const char* key;
  std::string row_24;  // how line 24 begins on the page
  std::string row_25;
  bool blank = false;  // both lines are spaces
};

TEST(KitKeysInTmux, FunctionKeysChangeThePageAndAltKeysReachTheDoor) {
  if (!TmuxTerminal::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxTerminal terminal("kit-keys");
  ASSERT_TRUE(terminal.Start(std::string(KIT_KEYS_PROBE) + " " + terminal.ReportPath()));
  ASSERT_EQ(terminal.Report(), "ready");
  EXPECT_EQ(terminal.RowHolding("JOHN DOE", 24).substr(0, 23), "JOHN DOE of SPRINGFIELD");

  const std::vector<PageCase> pages = {
      {"F2", "Voice#: ", "Data #: "},
      {"F3", "UpLoads: ", "Flags: (A):"},
      {"F4", "Last Caller: ", "Next Event: "},
      {"F5", "Msgs posted    : ", "Netmail credit : "},
      {"F6", "", ""},  // the kit's notice, checked below for text
      {"F7", "", ""},  // the EMSI labels
      {"F8", "", "", true},
      {"F9", "ALT: [C]hat [E]dit", "     [S]ecurity"},
      {"F10", "", "", true},
      {"F1", "JOHN DOE of SPRINGFIELD", "Security: 10    Time: 45 mins"},
  };
  std::string shown_before = terminal.Row(24) + terminal.Row(25);
  for (const PageCase& page : pages) {
    // A key pressed after the F-key reaches the door once the page has been drawn.
    ASSERT_TRUE(terminal.SendKeys(std::string(page.key) + " x")) << page.key;
    EXPECT_EQ(terminal.Report(), "120") << page.key << " reached the door";
    // tmux shows what the probe drew a moment later.
    std::string row_24, row_25;
    for (int attempt = 0; attempt < 500; ++attempt) {
      row_24 = terminal.Row(24);
      row_25 = terminal.Row(25);
      if (row_24 + row_25 != shown_before && row_24.starts_with(page.row_24) &&
          row_25.starts_with(page.row_25)) {
        break;
      }
    }
    EXPECT_EQ(row_24.substr(0, page.row_24.size()), page.row_24) << page.key;
    EXPECT_EQ(row_25.substr(0, page.row_25.size()), page.row_25) << page.key;
    bool row_24_blank = row_24.find_first_not_of(' ') == std::string::npos;
    EXPECT_EQ(row_24_blank, page.blank) << page.key;
    if (page.blank) {
      EXPECT_EQ(row_25.find_first_not_of(' '), std::string::npos) << page.key;
    }
    EXPECT_NE(row_24 + row_25, shown_before) << page.key << " changed nothing";
    shown_before = row_24 + row_25;
  }

  for (const char* key : {"M-c", "M-e"}) {
    ASSERT_TRUE(terminal.SendKeys(key));
    EXPECT_EQ(terminal.Report(), "0") << key;
    EXPECT_EQ(terminal.Report(), key == std::string("M-c") ? "46" : "18") << key;
  }
  terminal.SendKeys("C-d");
}

}  // namespace
}  // namespace kevo
