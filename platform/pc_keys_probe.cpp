// Shows what the sysop's keyboard delivers: runs on a terminal, reads keys through CursesKeyboard
// and writes each PC key character as a decimal number on its own line to the file named on the
// command line, "ready" first. Ctrl-D ends it. The key tests drive it in tmux.
#include <curses.h>

#include <cstdio>

#include "platform/pc_keys.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pc_keys_probe OUTPUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  initscr();
  raw();
  noecho();
  nonl();
  kevo::CursesKeyboard keyboard(stdscr);
  std::fprintf(out, "ready\n");
  std::fflush(out);
  for (;;) {
    unsigned key = keyboard.ReadKey();
    if (key == 4) break;
    std::fprintf(out, "%u\n", key);
    std::fflush(out);
  }
  endwin();
  std::fclose(out);
  return 0;
}
