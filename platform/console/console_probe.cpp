// Shows a fixed screen through the ncurses console on the terminal it runs on, for the console
// tests in tmux: writes "shown" to the file named on the command line once the screen is drawn,
// then takes one key, changes one cell, writes "changed", takes a second key, gives the terminal
// back and writes "cooked" or "raw" for the terminal mode it finds afterwards. It also reports
// whether the console has its keyboard watched for the time-slice wait while it is shown.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <span>

#include "platform/clock.h"
#include "platform/console/ncurses_console.h"
#include "platform/multitasker.h"
#include "tests/fakes/probe_report.h"

namespace {

// Remembers the one descriptor the console asks to be watched.
class WatchRecorder : public kevo::Multitasker {
 public:
  bool Present() const override { return true; }
  void ReleaseTimeSlice(std::uint32_t) override {}
  void WatchDescriptor(int fd) override { watched = fd; }
  void WatchRoom(int, bool) override {}
  void UnwatchDescriptor(int fd) override {
    if (fd == watched) watched = -1;
  }
  int watched = -1;
};

void Put(kevo::ScreenGrid& grid, int column, int row, const char* text, std::uint8_t attribute) {
  for (; *text != '\0'; ++text, ++column) {
    grid.At(column, row) = {static_cast<std::uint8_t>(*text), attribute};
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: console_probe OUTPUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  WatchRecorder multitasker;
  kevo::SystemClock clock;
  kevo::NcursesConsole console(clock, &multitasker);
  console.Show(std::span<const int>{});
  if (!console.Showing()) {
    kevo::ReportLine(out, "headless");
    return 1;
  }
  kevo::StoredScreen screen;
  kevo::ScreenGrid& grid = screen.grid;
  Put(grid, 1, 1, "Hi", 0x1E);                // bright yellow on blue
  Put(grid, 4, 1, "\x1b\x07\xfe\xc4", 0x07);  // ESC and BEL as glyphs, a square, a line
  Put(grid, 1, 2, "Red", 0x04);
  Put(grid, 1, 25, "Status", 0x70);  // the status-line rows are part of the screen
  screen.cursor = {5, 3};
  console.Present(screen);
  kevo::ReportLine(out, multitasker.watched >= 0 && multitasker.watched == console.InputDescriptor()
                            ? "shown, keyboard watched"
                            : "shown, keyboard not watched");
  console.ReadKey();
  grid.At(2, 2).character = 'o';
  screen.cursor = {1, 1};
  console.Present(screen);
  kevo::ReportLine(out, "changed");
  console.ReadKey();
  console.Restore();
  termios mode{};
  tcgetattr(STDIN_FILENO, &mode);
  kevo::ReportLine(out,
                   (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) != 0 ? "cooked" : "raw");
  kevo::ReportLine(out, multitasker.watched < 0 ? "unwatched" : "still watched");
  std::fclose(out);
  return 0;
}
