// The sysop's console: the PC text screen of 80 x 25 cells that the kit keeps in memory, shown on
// the sysop's terminal when there is one, and the local keyboard. The screen model fills a
// ScreenGrid; after each delivery of output the console is told that the screen changed, reads
// it when it draws and reads local keys.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace kevo {

constexpr int kScreenColumns = 80, kScreenRows = 25;

// One cell of the text screen: a cp437 character and a PC text attribute (foreground bits 0-2,
// intensity bit 3, background bits 4-6, blink bit 7).
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A cell position; column 1, row 1 is the top left corner.
struct ScreenPosition {
  int column = 1;
  int row = 1;
  friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};

// The 80 x 25 cells, row after row as in the PC's video buffer. Columns and rows count from 1. A
// write to a position off the screen lands on a scratch cell that is never shown, and a constant
// read there sees a blank, so a stray position never touches memory outside the screen.
class ScreenGrid {
 public:
  static constexpr bool Contains(int column, int row) {
    return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
  }

  Cell& At(int column, int row) {
    Cell* cell = Contains(column, row) ? &cells_[Index(column, row)] : &scratch_;
    return *cell;
  }
  const Cell& At(int column, int row) const {
    static constexpr Cell kOffScreen{};
    return Contains(column, row) ? cells_[Index(column, row)] : kOffScreen;
  }

  // The cells of one row (1 to 25), column 1 first.
  std::span<Cell, kScreenColumns> Row(int row) {
    return std::span<Cell, kScreenColumns>(&cells_[Index(1, row)], kScreenColumns);
  }
  std::span<const Cell, kScreenColumns> Row(int row) const {
    return std::span<const Cell, kScreenColumns>(&cells_[Index(1, row)], kScreenColumns);
  }

  std::span<Cell> Cells() { return cells_; }
  std::span<const Cell> Cells() const { return cells_; }

  friend bool operator==(const ScreenGrid& a, const ScreenGrid& b) { return a.cells_ == b.cells_; }

 private:
  static constexpr std::size_t Index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
  }

  std::array<Cell, kScreenColumns * kScreenRows> cells_{};
  Cell scratch_{};
};

// A screen as a console shows it. The console reads it when it draws, not when it is told of a
// change, so a screen that is kept in another form (the kit's keeps the bytes it was sent) is
// brought up to date only for a console that draws. It must stay alive while a console may draw
// it: until the next Present or the console's Restore.
class ScreenSource {
 public:
  virtual const ScreenGrid& Cells() const = 0;
  virtual ScreenPosition Cursor() const = 0;

 protected:
  ~ScreenSource() = default;
};

// A screen held as a grid and a cursor, as a viewer receives it.
struct StoredScreen final : ScreenSource {
  const ScreenGrid& Cells() const override { return grid; }
  ScreenPosition Cursor() const override { return cursor; }

  ScreenGrid grid;
  ScreenPosition cursor;
};

// The local screen and keyboard as a port.
class Console {
 public:
  virtual ~Console() = default;

  // Takes the sysop's terminal for the screen when the kit takes the call over, unless that
  // terminal carries the caller link (one of the caller's descriptors is that terminal).
  virtual void Show(std::span<const int> caller_descriptors) = 0;

  // The screen has changed; called after each delivery of output and after direct screen
  // operations. A console that draws reads the screen's cells and cursor then or later, and
  // draws only what changed since the last draw; it may put the draw off while output flows,
  // and one that does so draws what is pending before it waits for or reads a key, before
  // Suspend hands the terminal over and before Restore gives it back. A console that draws
  // nothing never reads the screen.
  virtual void Present(const ScreenSource& screen) = 0;
  // The door is about to wait for input: what Present put off is drawn now, and the next
  // KeyWaiting asks the keyboard itself.
  virtual void BeforeWait() = 0;

  // Local keys in the PC convention (an extended key is #0, then its scan code), one character at
  // a time. ReadKey waits for a key; a console without a keyboard never has one waiting and
  // returns 0.
  virtual bool KeyWaiting() = 0;
  virtual std::uint8_t ReadKey() = 0;

  virtual void Beep() = 0;

  // Hands the terminal to a child program and takes it back (the screen is drawn again whole).
  virtual void Suspend() = 0;
  virtual void Resume() = 0;

  // Gives the terminal back as it was found: cooked mode, cursor shown, colours reset. Safe to call
  // more than once and from any exit path; the console shows nothing afterwards.
  virtual void Restore() = 0;

  // The descriptor on which local keys arrive, for the time-slice wait; -1 when there is none.
  virtual int InputDescriptor() const = 0;
};

// A console with no terminal: nothing is shown and no key arrives.
class HeadlessConsole final : public Console {
 public:
  void Show(std::span<const int>) override {}
  void Present(const ScreenSource&) override {}
  void BeforeWait() override {}
  bool KeyWaiting() override { return false; }
  std::uint8_t ReadKey() override { return 0; }
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}
  int InputDescriptor() const override { return -1; }
};

}  // namespace kevo
