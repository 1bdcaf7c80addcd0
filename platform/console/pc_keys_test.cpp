#include "platform/console/pc_keys.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace kevo {
namespace {

std::string Ext(int scan_code) {
  return std::string{'\0', char(scan_code)};
}

TerminalKey Char(std::uint32_t ch) {
  return {false, ch};
}
TerminalKey Code(std::uint32_t code) {
  return {true, code};
}

struct KeyCase {
  const char* name;
  TerminalKey key;
  std::string pc;
};

TEST(PcKeyCharacters, TerminalKeysBecomePcKeys) {
  const std::vector<KeyCase> cases = {
      {"letter", Char('a'), "a"},
      {"capital", Char('Z'), "Z"},
      {"Ctrl-C", Char(3), "\x03"},
      {"LF is Enter", Char('\n'), "\r"},
      {"CR is Enter", Char('\r'), "\r"},
      {"keypad Enter", Code(KEY_ENTER), "\r"},
      {"DEL is Backspace", Char(127), "\b"},
      {"Backspace key", Code(KEY_BACKSPACE), "\b"},
      {"Tab", Char('\t'), "\t"},
      {"ESC", Char(27), "\x1b"},
      {"F1", Code(KEY_F(1)), Ext(59)},
      {"F10", Code(KEY_F(10)), Ext(68)},
      {"F11", Code(KEY_F(11)), Ext(133)},
      {"F12", Code(KEY_F(12)), Ext(134)},
      {"Shift-F1", Code(KEY_F(13)), Ext(84)},
      {"Ctrl-F10", Code(KEY_F(34)), Ext(103)},
      {"Alt-F1 as the terminal names it", Code(KEY_F(49)), Ext(104)},
      {"Alt-F10 as the terminal names it", Code(KEY_F(58)), Ext(113)},
      {"Ctrl-Shift-F1 has no PC key", Code(KEY_F(37)), ""},
      {"Up", Code(KEY_UP), Ext(72)},
      {"Down", Code(KEY_DOWN), Ext(80)},
      {"Left", Code(KEY_LEFT), Ext(75)},
      {"Right", Code(KEY_RIGHT), Ext(77)},
      {"Home", Code(KEY_HOME), Ext(71)},
      {"End", Code(KEY_END), Ext(79)},
      {"PgUp", Code(KEY_PPAGE), Ext(73)},
      {"PgDn", Code(KEY_NPAGE), Ext(81)},
      {"Ins", Code(KEY_IC), Ext(82)},
      {"Del", Code(KEY_DC), Ext(83)},
      {"Shift-Tab", Code(KEY_BTAB), Ext(15)},
      {"window resized", Code(KEY_RESIZE), ""},
      {"e acute is in code page 437", Char(0xE9), "\x82"},
      {"block character", Char(0x2588), "\xDB"},
      {"snowman is not", Char(0x2603), ""},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(PcKeyCharacters(c.key), c.pc) << c.name;
  }
}

TEST(PcAltKeyCharacters, KeysBehindEscapeAreAltKeys) {
  const std::vector<KeyCase> cases = {
      {"Alt-Q", Char('q'), Ext(16)},
      {"Alt-O", Char('o'), Ext(24)},
      {"Alt-S", Char('s'), Ext(31)},
      {"Alt-G", Char('g'), Ext(34)},
      {"Alt-H", Char('h'), Ext(35)},
      {"Alt-J", Char('j'), Ext(36)},
      {"Alt-L", Char('l'), Ext(38)},
      {"Alt-N", Char('n'), Ext(49)},
      {"Alt-C", Char('c'), Ext(46)},
      {"Alt-E", Char('e'), Ext(18)},
      {"Alt-A", Char('a'), Ext(30)},
      {"Alt-Z", Char('z'), Ext(44)},
      {"Alt-M", Char('m'), Ext(50)},
      {"Alt-P", Char('p'), Ext(25)},
      {"Alt with Shift", Char('C'), Ext(46)},
      {"Alt-1", Char('1'), Ext(120)},
      {"Alt-9", Char('9'), Ext(128)},
      {"Alt-0", Char('0'), Ext(129)},
      {"Alt-minus", Char('-'), Ext(130)},
      {"Alt-Backspace", Char(127), Ext(14)},
      {"Alt-Enter", Char('\r'), Ext(28)},
      {"Alt-F1 behind ESC", Code(KEY_F(1)), Ext(104)},
      {"Alt-F10 behind ESC", Code(KEY_F(10)), Ext(113)},
      {"Alt-F12 behind ESC", Code(KEY_F(12)), Ext(140)},
      {"Alt-Up", Code(KEY_UP), Ext(152)},
      {"Alt-PgDn", Code(KEY_NPAGE), Ext(161)},
      {"ESC then a key without Alt form", Char('*'), "\x1b*"},
      {"ESC then Shift-F1", Code(KEY_F(13)), std::string("\x1b").append(Ext(84))},
      {"ESC then a character beyond ASCII", Char(0xE9), "\x1b\x82"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(PcAltKeyCharacters(c.key), c.pc) << c.name;
  }
}

TEST(CursesKeyboard, ATerminalThatIsGoneAnswersEscapeInsteadOfSpinning) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FILE* terminal = fdopen(slave, "r+");
  ASSERT_NE(terminal, nullptr);
  SCREEN* screen = newterm("xterm", terminal, terminal);
  ASSERT_NE(screen, nullptr);
  {
    CursesKeyboard keyboard(stdscr);
    close(master);  // the sysop's terminal hangs up
    alarm(10);      // a keyboard that keeps asking the dead terminal fails here, not in CI's limit
    EXPECT_EQ(keyboard.ReadKey(), 27);
    alarm(0);
  }
  endwin();
  delscreen(screen);
  fclose(terminal);
}

}  // namespace
}  // namespace kevo
