/*
 * Switches a terminal on standard input to raw mode, and back through the settings saved
 * beforehand.
 */
#include "tools/adapter/raw_terminal.h"

#include <unistd.h>

namespace kevo {

RawTerminal::RawTerminal() {
  termios terminal{};
  if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &terminal) != 0) return;
  saved_ = terminal;
  ::cfmakeraw(&terminal);
  // A read returns once one byte is there, without a timeout.
  terminal.c_cc[VMIN] = 1;
  terminal.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
}

RawTerminal::~RawTerminal() {
  if (saved_) ::tcsetattr(STDIN_FILENO, TCSANOW, &*saved_);
}

}  // namespace kevo
