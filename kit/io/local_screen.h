// The local PC text screen as the kit keeps it: 80 x 25 cells, a cursor and the text window to
// which cursor positions, clearing, scrolling and line insertion refer. This is the console writer
// of the PC: it knows nothing of the caller, and every operation that leaves blanks or stores a
// character takes the attribute to use from its caller.
//
// ConsoleWriter does each operation on the cells at once. LocalScreen, the kit's screen, takes
// the same operations but only notes them (written text as its bytes) while nobody reads the
// cells: a console that draws nothing, no viewer, no kit routine that looks. A read of the cells
// or the cursor works the notes off first, so every read sees exactly what doing each operation
// at once would have left. A clear of a window as wide as the screen makes every note before it
// moot, and notes are worked off once they pass a size, so a screen nobody looks at holds little.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console/console.h"

namespace kevo {

// A rectangle of the screen in screen columns and rows, corners included.
struct TextWindow {
  int left = 1;
  int top = 1;
  int right = kScreenColumns;
  int bottom = kScreenRows;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  friend bool operator==(const TextWindow&, const TextWindow&) = default;
};

constexpr std::uint8_t kBell = 7, kBackspace = 8, kLineFeed = 10, kCarriageReturn = 13;

class ConsoleWriter {
 public:
  // BS, LF and CR move the cursor; BEL leaves everything as it is (the beep is the console's);
  // any other byte is stored under the cursor, which moves right, to the next row past the
  // window's right edge, and scrolls the window at its bottom.
  void Write(std::uint8_t ch, std::uint8_t attribute);
  // Each byte as Write takes it; the bytes that are stored go into their row in one step.
  void WriteText(std::string_view text, std::uint8_t attribute);

  // Cursor to column x, row y of the window; a position outside the window is ignored.
  void GotoXY(int x, int y);
  // The cursor that many columns right (left when negative) and rows down (up), stopping at the
  // window's edge as the cursor of an ANSI terminal does.
  void MoveCursor(int columns, int rows);
  // The cursor within the window, 1-based.
  int CurrentColumn() const { return cursor_.column - window_.left + 1; }
  int CurrentRow() const { return cursor_.row - window_.top + 1; }

  void Clear(std::uint8_t attribute);
  void ClearToEndOfLine(std::uint8_t attribute);
  void InsertLine(std::uint8_t attribute);
  void DeleteLine(std::uint8_t attribute);

  // Ignored unless 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25; otherwise the window is
  // set and the cursor goes to its top left corner.
  void SetTextWindow(int left, int top, int right, int bottom);
  const TextWindow& Window() const { return window_; }
  // Puts back a window and cursor taken from Window() and Cursor().
  void RestoreWindow(const TextWindow& window, ScreenPosition cursor);

  // The cursor in screen columns and rows.
  ScreenPosition Cursor() const { return cursor_; }

  // Row-wide cell operations at the cursor, in screen columns. The cell in column 80 is lost /
  // becomes the given blank.
  void ShiftRowRight();
  void DeleteCharacter(Cell blank);

  ScreenGrid& Cells() { return cells_; }
  const ScreenGrid& Cells() const { return cells_; }

 private:
  void LineFeed(std::uint8_t attribute);
  void FillRows(int first_row, int last_row, std::uint8_t attribute);
  void MoveRows(int to_row, int from_row, int count);

  ScreenGrid cells_;
  TextWindow window_;
  ScreenPosition cursor_;
};

// The kit's local screen: ConsoleWriter's operations, kept as notes until the screen is read.
class LocalScreen final : public ScreenSource {
 public:
  // What the notes hold at most; beyond it they are worked off.
  static constexpr std::size_t kMostNotes = 512;
  static constexpr std::size_t kMostNotedBytes = 8192;

  void Write(std::uint8_t ch, std::uint8_t attribute);
  void WriteText(std::string_view text, std::uint8_t attribute);
  void GotoXY(int x, int y) { Note(Change::kGotoXY, 0, x, y); }
  void MoveCursor(int columns, int rows) { Note(Change::kMoveCursor, 0, columns, rows); }
  int CurrentColumn() const { return UpToDate().CurrentColumn(); }
  int CurrentRow() const { return UpToDate().CurrentRow(); }
  void Clear(std::uint8_t attribute);
  void ClearToEndOfLine(std::uint8_t attribute) { Note(Change::kClearToEndOfLine, attribute); }
  void InsertLine(std::uint8_t attribute) { Note(Change::kInsertLine, attribute); }
  void DeleteLine(std::uint8_t attribute) { Note(Change::kDeleteLine, attribute); }
  void SetTextWindow(int left, int top, int right, int bottom);
  // No note changes the window.
  const TextWindow& Window() const { return writer_.Window(); }
  void RestoreWindow(const TextWindow& window, ScreenPosition cursor);
  ScreenPosition Cursor() const override { return UpToDate().Cursor(); }
  void ShiftRowRight() { Note(Change::kShiftRowRight); }
  void DeleteCharacter(Cell blank);

  // The cells up to date, for the kit's own writes into them (the status line, a restored area);
  // good until the next change made through this class.
  ScreenGrid& Cells() { return UpToDate().Cells(); }
  const ScreenGrid& Cells() const override { return UpToDate().Cells(); }

 private:
  enum class Change : std::uint8_t {
    kText,
    kGotoXY,
    kMoveCursor,
    kClear,
    kClearToEndOfLine,
    kInsertLine,
    kDeleteLine,
    kShiftRowRight,
  };
  struct Noted {
    Change change;
    std::uint8_t attribute;
    std::int16_t x;  // a position or a move
    std::int16_t y;
    std::uint32_t text_end;  // where the text of this change and those before it ends
  };

  void Note(Change change, std::uint8_t attribute = 0, int x = 0, int y = 0);
  void Forget() const;
  // The writer with every note worked off.
  ConsoleWriter& UpToDate() const;
  void Perform(const Noted& noted, std::string_view text) const;

  // The cells as of the last note worked off, and the notes since; mutable, since a read brings
  // the cells up to date.
  mutable ConsoleWriter writer_;
  mutable std::array<Noted, kMostNotes> notes_;
  mutable std::size_t note_count_ = 0;
  mutable std::array<char, kMostNotedBytes> noted_text_;
  mutable std::size_t text_size_ = 0;
};

}  // namespace kevo
