// Shows what the sysop's keyboard delivers: takes the terminal as the kit's console does, reads
// keys through it and writes each PC key character as a decimal number on its own line to the
// file named on the command line, "ready" first. Ctrl-D ends it. The key tests drive it in tmux.
#include <cstdio>

#include "platform/clock.h"
#include "platform/console/ncurses_console.h"
#include "tests/fakes/probe_report.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pc_keys_probe OUTPUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  kevo::SystemClock clock;
  kevo::NcursesConsole console(clock);
  console.Show({});
  if (!console.Showing()) return 1;
  kevo::ReportKeysUntilCtrlD(out, [&console] { return unsigned{console.ReadKey()}; });
  console.Restore();
  std::fclose(out);
  return 0;
}
