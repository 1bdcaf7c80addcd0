// The sysop's keyboard on a real terminal: tmux plays the terminal, its send-keys presses the
// keys, and pc_keys_probe reports the PC key characters that the ncurses console made of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/tmux_terminal.h"

namespace kevo {
namespace {

struct PressCase {
  const char* tmux_key;
  std::vector<std::string> pc;  // the characters as the probe reports them
};

TEST(PcKeysInTmux, KeysArriveInThePcConvention) {
  if (!TmuxTerminal::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxTerminal terminal("keys");
  ASSERT_TRUE(terminal.Start(std::string(PC_KEYS_PROBE) + " " + terminal.ReportPath()));
  ASSERT_EQ(terminal.Report(), "ready");

  const std::vector<PressCase> presses = {
      {"x", {"120"}},          {"Enter", {"13"}},      {"BSpace", {"8"}},
      {"Tab", {"9"}},          {"Escape", {"27"}},     {"F1", {"0", "59"}},
      {"F5", {"0", "63"}},     {"F10", {"0", "68"}},   {"M-q", {"0", "16"}},
      {"M-c", {"0", "46"}},    {"M-e", {"0", "18"}},   {"M-F1", {"0", "104"}},
      {"M-F10", {"0", "113"}}, {"Up", {"0", "72"}},    {"Down", {"0", "80"}},
      {"Left", {"0", "75"}},   {"Right", {"0", "77"}}, {"Home", {"0", "71"}},
      {"End", {"0", "79"}},    {"PPage", {"0", "73"}}, {"NPage", {"0", "81"}},
      {"IC", {"0", "82"}},     {"DC", {"0", "83"}},    {"C-Left", {"0", "115"}},
  };
  for (const PressCase& press : presses) {
    ASSERT_TRUE(terminal.SendKeys(press.tmux_key)) << press.tmux_key;
    for (const std::string& expected : press.pc) {
      EXPECT_EQ(terminal.Report(), expected) << press.tmux_key;
    }
  }
  terminal.SendKeys("C-d");
}

}  // namespace
}  // namespace kevo
