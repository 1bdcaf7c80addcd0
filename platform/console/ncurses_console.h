// The sysop's console on a terminal, drawn with ncurses: each cell shows its cp437 glyph in the
// cell's PC colours (intensity as a bright foreground, blink as blink), and only the cells that
// changed are drawn again. In a locale without the glyphs the box, block and arrow characters
// are the terminal's line-drawing set and letters their ASCII look-alikes (terminal_glyphs.h). A
// terminal that cannot move its cursor (TERM=dumb, a type the system does not know) gets no
// console: the door says so once on standard error and runs headless. While output flows the
// terminal is updated at most once per draw interval and asked for keys at most once per interval
// while none come; whatever is pending is drawn as soon as the door waits or reads a key, hands the
// terminal over or gives it back, and the answer to a local key is drawn at once. Until Show finds
// a terminal that is not part of the caller link, and again after Restore, it behaves as a headless
// console.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/console/console.h"
#include "platform/console/pc_keys.h"
#include "platform/console/terminal_glyphs.h"

typedef struct screen SCREEN;

namespace kevo {

class Clock;
class Multitasker;

// True when output_fd is a terminal and none of the caller's descriptors is that same terminal.
bool TerminalIsFree(int output_fd, std::span<const int> caller_descriptors);

class NcursesConsole final : public Console {
 public:
  // A terminal at 9600 bit/s and more takes a whole screen in well under this time, and an update
  // this often still looks continuous to the sysop.
  static constexpr std::int64_t kDrawIntervalMilliseconds = 20;

  // The draw interval is measured on the clock. The time-slice wait of the multitasker, if given,
  // watches the keyboard while it is shown.
  explicit NcursesConsole(Clock& clock, Multitasker* multitasker = nullptr)
      : clock_(clock), multitasker_(multitasker) {}
  NcursesConsole(const NcursesConsole&) = delete;
  NcursesConsole& operator=(const NcursesConsole&) = delete;
  ~NcursesConsole() override;

  void Show(std::span<const int> caller_descriptors) override;
  void Present(const ScreenSource& screen) override;
  void BeforeWait() override;
  bool KeyWaiting() override;
  std::uint8_t ReadKey() override;
  void Beep() override;
  void Suspend() override;
  void Resume() override;
  void Restore() override;
  int InputDescriptor() const override;

  bool Showing() const { return screen_ != nullptr; }
  // A line of ASCII under the 25 lines of the screen, on a terminal that has room for it.
  void SetCaption(std::string caption);

 private:
  std::string Open(int input_fd, int output_fd);
  void SetUpColours();
  void Draw(int column, int row, const Cell& cell);
  void DrawPending();
  void RedrawWhole();
  bool PollKeyboard();
  // True when the draw interval has passed since the given reading of the clock.
  bool IntervalPassed(std::int64_t since);

  void WatchKeyboard(bool watch);

  Clock& clock_;
  Multitasker* multitasker_;
  SCREEN* screen_ = nullptr;
  std::FILE* input_ = nullptr;
  std::FILE* output_ = nullptr;
  int input_fd_ = -1;
  const std::array<TerminalGlyph, 256>* glyphs_ = nullptr;
  bool bright_colours_ = false;  // 16 colours: intensity as its own colour, not bold
  bool suspended_ = false;
  bool refused_ = false;  // Show found no terminal to use: nothing is ever drawn
  std::unique_ptr<CursesKeyboard> keyboard_;  // keys in the PC convention
  std::string caption_;
  const ScreenSource* presented_ = nullptr;  // what the kit last presented, read at each draw
  // What the terminal shows; nothing until the first draw (a console never shown leaves the
  // grid's memory untouched) and after whatever makes the terminal redraw.
  std::optional<ScreenGrid> shown_;
  bool draw_pending_ = false;          // what was presented is not on the terminal yet
  bool presented_since_poll_ = false;  // output came since the last key poll
  bool key_found_ = false;             // the last poll of the terminal found a key
  std::int64_t last_draw_ = 0;         // the clock's monotonic milliseconds
  std::int64_t last_key_poll_ = 0;
};

}  // namespace kevo
