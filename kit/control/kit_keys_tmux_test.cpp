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
      {"F8", "", ""},
      {"F9", "ALT: [C]hat [E]dit", "     [S]ecurity"},
      {"F10", "", ""},
      {"F1", "JOHN DOE of SPRINGFIELD", "Security: 10    Time: 45 mins"},
  };
  for (const PageCase& page : pages) {
    // A key pressed after the F-key reaches the door once the page has been drawn.
    ASSERT_TRUE(terminal.SendKeys(std::string(page.key) + " x")) << page.key;
    EXPECT_EQ(terminal.Report(), "120") << page.key << " reached the door";
    std::string row_24 = terminal.RowHolding(page.row_24, 24);
    std::string row_25 = terminal.RowHolding(page.row_25, 25);
    EXPECT_EQ(row_24.substr(0, page.row_24.size()), page.row_24) << page.key;
    EXPECT_EQ(row_25.substr(0, page.row_25.size()), page.row_25) << page.key;
    if (page.row_24.empty()) {
      EXPECT_EQ(row_24.find_first_not_of(' '), std::string::npos) << page.key;
      EXPECT_EQ(row_25.find_first_not_of(' '), std::string::npos) << page.key;
    }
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
