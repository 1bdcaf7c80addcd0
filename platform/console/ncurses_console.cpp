#include "platform/console/ncurses_console.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/console/terminal_glyphs.h"
#include "platform/multitasker.h"

namespace kevo {
namespace {

// curses colour numbers of the PC colours 0-7 (black, blue, green, cyan, red, magenta, brown,
// white).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool SameTerminal(int a, int b) {
  struct stat first {
  }, second{};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

// The terminal's keys: standard input when it is that terminal, else the terminal opened anew.
int TerminalInput(int output_fd) {
  if (SameTerminal(STDIN_FILENO, output_fd)) return ::dup(STDIN_FILENO);
  const char* name = ::ttyname(output_fd);
  return name == nullptr ? -1 : ::open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

// What a console shows before anything is presented.
constexpr ScreenGrid kBlankGrid;

}  // namespace

bool TerminalIsFree(int output_fd, std::span<const int> caller_descriptors) {
  if (!::isatty(output_fd)) return false;
  for (int fd : caller_descriptors) {
    if (fd == output_fd || SameTerminal(fd, output_fd)) return false;
  }
  return true;
}

bool NcursesConsole::IntervalPassed(std::int64_t since) {
  return clock_.MonotonicMilliseconds() - since >= kDrawIntervalMilliseconds;
}

NcursesConsole::~NcursesConsole() {
  Restore();
}

void NcursesConsole::Show(std::span<const int> caller_descriptors) {
  if (screen_ != nullptr) return;
  refused_ = true;
  // No terminal, or the caller's own: headless, as the door is meant to run there.
  if (!TerminalIsFree(STDOUT_FILENO, caller_descriptors)) return;
  if (std::string problem = Open(TerminalInput(STDOUT_FILENO), STDOUT_FILENO); !problem.empty()) {
    std::fprintf(stderr, "%s: %s: the sysop's console stays off\n", program_invocation_short_name,
                 problem.c_str());
    return;
  }
  refused_ = false;
  WatchKeyboard(true);
  RedrawWhole();
}

void NcursesConsole::WatchKeyboard(bool watch) {
  if (multitasker_ == nullptr || input_fd_ < 0) return;
  if (watch) {
    multitasker_->WatchDescriptor(input_fd_);
  } else {
    multitasker_->UnwatchDescriptor(input_fd_);
  }
}

// Empty when the terminal is ready; otherwise why it cannot be drawn on, and nothing is kept open.
std::string NcursesConsole::Open(int input_fd, int output_fd) {
  if (input_fd < 0)
    return std::string("the terminal's keyboard cannot be read: ") + std::strerror(errno);
  glyphs_ = &LocaleTerminalGlyphs();
  input_ = ::fdopen(input_fd, "r");
  int output_copy = ::dup(output_fd);
  output_ = output_copy < 0 ? nullptr : ::fdopen(output_copy, "w");
  const char* type = std::getenv("TERM");
  const std::string term = "TERM=" + std::string(type == nullptr ? "" : type);
  std::string problem;
  if (input_ == nullptr || output_ == nullptr) {
    problem = std::string("the terminal cannot be opened: ") + std::strerror(errno);
  } else if ((screen_ = newterm(nullptr, output_, input_)) == nullptr) {
    problem = term + " is a terminal type unknown here";
  } else if (const char* move = tigetstr("cup");
             move == nullptr || move == reinterpret_cast<char*>(-1)) {
    // A terminal that cannot move its cursor would show the whole call on one line.
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    problem = term + " cannot move the cursor";
  }
  if (!problem.empty()) {
    if (input_ != nullptr)
      std::fclose(input_);
    else
      ::close(input_fd);
    if (output_ != nullptr)
      std::fclose(output_);
    else if (output_copy >= 0)
      ::close(output_copy);
    input_ = output_ = nullptr;
    return problem;
  }
  input_fd_ = input_fd;
  raw();
  noecho();
  nonl();
  keyboard_ = std::make_unique<CursesKeyboard>(stdscr, [this] { RedrawWhole(); });
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // Every update is drawn whole: ncurses would otherwise poll the keyboard during each update and
  // leave the rest of it for later when a key is there.
  typeahead(-1);
  SetUpColours();
  return {};
}

void NcursesConsole::SetUpColours() {
  if (!has_colors()) return;
  start_color();
  bright_colours_ = COLORS >= 16 && COLOR_PAIRS > 8 * 16;
  int foregrounds = bright_colours_ ? 16 : 8;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
      short colour = static_cast<short>(kCursesColour[foreground & 7] + (foreground & 8));
      init_pair(static_cast<short>(1 + background * foregrounds + foreground), colour,
                kCursesColour[background]);
    }
  }
}

void NcursesConsole::Draw(int column, int row, const Cell& cell) {
  int foreground = cell.attribute & 7;
  int background = (cell.attribute >> 4) & 7;
  bool intense = (cell.attribute & 0x08) != 0;
  attr_t attributes = (cell.attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (has_colors()) {
    int foregrounds = bright_colours_ ? 16 : 8;
    if (bright_colours_ && intense) foreground += 8;
    pair = static_cast<short>(1 + background * foregrounds + foreground);
  } else if (background != 0) {
    attributes |= A_REVERSE;
  }
  if (intense && !bright_colours_) attributes |= A_BOLD;
  const TerminalGlyph& glyph = (*glyphs_)[cell.character];
  if (glyph.kind == TerminalGlyph::Kind::kGlyph) {
    wchar_t text[2] = {static_cast<wchar_t>(glyph.glyph), L'\0'};
    cchar_t shown;
    setcchar(&shown, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row - 1, column - 1, &shown);
    return;
  }
  const chtype character = glyph.kind == TerminalGlyph::Kind::kLineDrawing
                               ? NCURSES_ACS(glyph.line_drawing)
                               : static_cast<chtype>(static_cast<unsigned char>(glyph.ascii));
  mvwaddch(stdscr, row - 1, column - 1, character | attributes | COLOR_PAIR(pair));
}

// A headless door presents after every delivery: the screen is read only when it is drawn.
void NcursesConsole::Present(const ScreenSource& screen) {
  if (refused_) return;
  presented_ = &screen;
  if (screen_ == nullptr) return;
  draw_pending_ = true;
  presented_since_poll_ = true;
  // The answer to a sysop's key (a status page, a hotkey's screen) shows at once.
  if (key_found_ || IntervalPassed(last_draw_)) DrawPending();
}

void NcursesConsole::BeforeWait() {
  DrawPending();
  presented_since_poll_ = false;
}

// Draws the cells that differ from what the terminal shows. Nothing touches the ncurses window
// between draws, so a key read never triggers an update of its own.
void NcursesConsole::DrawPending() {
  if (!draw_pending_ || screen_ == nullptr || suspended_) return;
  draw_pending_ = false;
  last_draw_ = clock_.MonotonicMilliseconds();
  const ScreenGrid& grid = presented_ != nullptr ? presented_->Cells() : kBlankGrid;
  const ScreenPosition cursor = presented_ != nullptr ? presented_->Cursor() : ScreenPosition{};
  bool changed = !shown_;
  if (!shown_ && !caption_.empty() && LINES > kScreenRows) {
    mvwaddnstr(stdscr, kScreenRows, 0, caption_.c_str(), std::min(COLS, kScreenColumns));
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = grid.At(column, row);
      if (shown_ && shown_->At(column, row) == cell) continue;
      Draw(column, row, cell);
      changed = true;
    }
  }
  shown_ = grid;
  int y = 0, x = 0;
  getyx(stdscr, y, x);
  if (!changed && y == cursor.row - 1 && x == cursor.column - 1) return;
  wmove(stdscr, cursor.row - 1, cursor.column - 1);
  wrefresh(stdscr);
}

void NcursesConsole::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  RedrawWhole();
}

void NcursesConsole::RedrawWhole() {
  shown_.reset();
  clearok(curscr, TRUE);
  draw_pending_ = true;
  DrawPending();
}

// The text device polls after every delivery of output; two polls without output between them
// mean the door is waiting, and then the screen is brought up to date and the terminal asked at
// once, so a key shows without delay. While output flows, a terminal that had no key is asked
// again only after the draw interval.
bool NcursesConsole::KeyWaiting() {
  if (screen_ == nullptr || suspended_) return false;
  const bool door_waits = !presented_since_poll_;
  presented_since_poll_ = false;
  if (door_waits) DrawPending();
  if (!door_waits && !key_found_ && !IntervalPassed(last_key_poll_)) return false;
  return PollKeyboard();
}

bool NcursesConsole::PollKeyboard() {
  last_key_poll_ = clock_.MonotonicMilliseconds();
  key_found_ = keyboard_->KeyWaiting();
  return key_found_;
}

std::uint8_t NcursesConsole::ReadKey() {
  if (screen_ == nullptr || suspended_) return 0;
  DrawPending();
  return keyboard_->ReadKey();
}

void NcursesConsole::Beep() {
  if (screen_ != nullptr && !suspended_) beep();
}

void NcursesConsole::Suspend() {
  if (screen_ == nullptr || suspended_) return;
  DrawPending();
  def_prog_mode();
  endwin();
  suspended_ = true;
  WatchKeyboard(false);  // the child program reads the keyboard now
}

void NcursesConsole::Resume() {
  if (!suspended_) return;
  suspended_ = false;
  WatchKeyboard(true);
  reset_prog_mode();
  RedrawWhole();
}

void NcursesConsole::Restore() {
  if (screen_ == nullptr) return;
  DrawPending();
  SCREEN* screen = screen_;
  screen_ = nullptr;
  if (!suspended_) {
    curs_set(1);
    endwin();
  }
  keyboard_.reset();
  WatchKeyboard(false);
  delscreen(screen);
  std::fclose(input_);
  std::fclose(output_);
  input_ = output_ = nullptr;
  input_fd_ = -1;
  suspended_ = false;
  shown_.reset();
  draw_pending_ = false;
}

int NcursesConsole::InputDescriptor() const {
  return screen_ != nullptr ? input_fd_ : -1;
}

}  // namespace kevo
