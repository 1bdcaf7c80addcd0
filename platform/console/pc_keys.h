// The sysop's keyboard in the PC convention. The sysop's terminal sends keys as character
// sequences that ncurses decodes with the terminal's terminfo entry; the kit wants them as the PC
// keyboard delivers them: an ordinary key is one character, an extended key (function keys, cursor
// keys, Alt combinations) is #0 followed by the key's scan code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _win_st;  // ncurses' WINDOW

namespace kevo {

// One key as ncurses' wget_wch reads it: a character, or a key code (KEY_F(1), KEY_UP, ...) when
// wget_wch answered KEY_CODE_YES.
struct TerminalKey {
  bool is_key_code = false;
  std::uint32_t value = 0;
};

// The PC key characters of a key: one character for an ordinary key, #0 and the scan code for an
// extended key, nothing for a key that the PC keyboard does not have.
std::string PcKeyCharacters(TerminalKey key);

// The same for a key that came right behind an ESC, the prefix with which terminals send Alt:
// Alt-letters, Alt-digits, Alt-F1 to Alt-F12 and the Alt-cursor keys. ESC followed by any other
// key is ESC and that key.
std::string PcAltKeyCharacters(TerminalKey key);

// Reads the sysop's keys from an ncurses window and hands them out one PC key character at a time.
class CursesKeyboard {
 public:
  // Turns on ncurses' key decoding for the window and looks up the terminal's modified cursor keys.
  // on_resize runs when the terminal reports a new size.
  explicit CursesKeyboard(_win_st* window, std::function<void()> on_resize = {});

  // Takes in what the terminal has sent, without waiting; true when a character waits.
  bool KeyWaiting();
  // The next character; waits for a key when none waits. ESC when the terminal is gone.
  std::uint8_t ReadKey();

 private:
  struct ModifiedKey {
    int code;
    std::uint8_t scan_code;
  };

  // Reads one key, waiting at most timeout_ms (-1: no limit), and queues its characters; false
  // when none came.
  bool ReadTerminalKey(int timeout_ms);
  std::string Decode(TerminalKey key) const;
  std::string DecodeAfterEscape(TerminalKey key) const;

  _win_st* window_;
  std::function<void()> on_resize_;
  std::vector<ModifiedKey> modified_keys_;
  std::string waiting_;
};

}  // namespace kevo
