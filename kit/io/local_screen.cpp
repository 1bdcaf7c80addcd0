/*
 * Holds a text screen as a grid of cells and applies terminal output to it, in two layers. The
 * lower one changes the cells at once, inside a text window, with cursor coordinates that start at
 * 1. The upper one collects changes in a fixed store of notes and text, and replays them in order
 * on the lower one when the store is full or a call needs the result. A change that bypasses the
 * notes must replay them first, or it would overtake earlier ones.
 */
#include "kit/io/local_screen.h"

#include <algorithm>

namespace kevo {

// Wraps at once, without waiting for the next character: in a window of 80 by 25, a character at
// column 80, row 25 is stored, scrolled up to row 24, and the cursor ends at column 1 of row 25.
// Backspace moves without erasing, and a line feed keeps the column.
void ConsoleWriter::Write(std::uint8_t ch, std::uint8_t attribute) {
  switch (ch) {
    case kBell:
      return;
    case kBackspace:
      if (cursor_.column > window_.left) --cursor_.column;
      return;
    case kLineFeed:
      LineFeed(attribute);
      return;
    case kCarriageReturn:
      cursor_.column = window_.left;
      return;
    default:
      cells_.At(cursor_.column, cursor_.row) = Cell{ch, attribute};
      if (++cursor_.column > window_.right) {
        cursor_.column = window_.left;
        LineFeed(attribute);
      }
  }
}

// Gives the same result as Write for each byte, but stores a run of plain characters in one pass
// over the row. With the cursor at column 78 of 80, "abcdef" goes in as "abc", a wrap, then "def".
void ConsoleWriter::WriteText(std::string_view text, std::uint8_t attribute) {
  const auto stored = [](char c) {
    return c != kBell && c != kBackspace && c != kLineFeed && c != kCarriageReturn;
  };
  while (!text.empty()) {
    const int right = std::min(window_.right, kScreenColumns);
    const bool on_screen = cursor_.row >= 1 && cursor_.row <= kScreenRows && cursor_.column >= 1 &&
                           cursor_.column <= right;
    if (!on_screen || !stored(text.front())) {
      Write(static_cast<std::uint8_t>(text.front()), attribute);
      text.remove_prefix(1);
      continue;
    }
    const auto room = static_cast<std::size_t>(right - cursor_.column + 1);
    std::span<Cell, kScreenColumns> row = cells_.Row(cursor_.row);
    std::size_t count = 0;
    for (; count < room && count < text.size() && stored(text[count]); ++count) {
      row[static_cast<std::size_t>(cursor_.column - 1) + count] =
          Cell{static_cast<std::uint8_t>(text[count]), attribute};
    }
    cursor_.column += static_cast<int>(count);
    text.remove_prefix(count);
    if (cursor_.column > window_.right) {
      cursor_.column = window_.left;
      LineFeed(attribute);
    }
  }
}

void ConsoleWriter::LineFeed(std::uint8_t attribute) {
  if (cursor_.row < window_.bottom) {
    ++cursor_.row;
    return;
  }
  MoveRows(window_.top, window_.top + 1, window_.Height() - 1);
  FillRows(window_.bottom, window_.bottom, attribute);
}

// x and y count from 1 at the window's corner: with a window starting at column 5, row 3, (1, 1)
// means that cell. If either is out of range, neither is applied.
void ConsoleWriter::GotoXY(int x, int y) {
  if (x < 1 || x > window_.Width() || y < 1 || y > window_.Height()) return;
  cursor_ = ScreenPosition{window_.left + x - 1, window_.top + y - 1};
}

void ConsoleWriter::MoveCursor(int columns, int rows) {
  cursor_ = ScreenPosition{std::clamp(cursor_.column + columns, window_.left, window_.right),
                           std::clamp(cursor_.row + rows, window_.top, window_.bottom)};
}

void ConsoleWriter::Clear(std::uint8_t attribute) {
  FillRows(window_.top, window_.bottom, attribute);
  cursor_ = ScreenPosition{window_.left, window_.top};
}

void ConsoleWriter::ClearToEndOfLine(std::uint8_t attribute) {
  for (int column = cursor_.column; column <= window_.right; ++column) {
    cells_.At(column, cursor_.row) = Cell{' ', attribute};
  }
}

// With the cursor on row 20 and the window ending at row 25, rows 20 to 24 move to 21 to 25 and
// the old row 25 is lost. On the bottom row the count is 0 and the row is just blanked.
void ConsoleWriter::InsertLine(std::uint8_t attribute) {
  MoveRows(cursor_.row + 1, cursor_.row, window_.bottom - cursor_.row);
  FillRows(cursor_.row, cursor_.row, attribute);
}

void ConsoleWriter::DeleteLine(std::uint8_t attribute) {
  MoveRows(cursor_.row, cursor_.row + 1, window_.bottom - cursor_.row);
  FillRows(window_.bottom, window_.bottom, attribute);
}

void ConsoleWriter::SetTextWindow(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > kScreenColumns) return;
  if (top < 1 || top > bottom || bottom > kScreenRows) return;
  window_ = TextWindow{left, top, right, bottom};
  cursor_ = ScreenPosition{left, top};
}

void ConsoleWriter::RestoreWindow(const TextWindow& window, ScreenPosition cursor) {
  window_ = window;
  cursor_ = cursor;
}

// Works on the whole screen row, not just the window's columns. The last cell drops off, and the
// cursor's own cell keeps its content until something overwrites it. The copy runs backward
// because source and target overlap.
void ConsoleWriter::ShiftRowRight() {
  auto row = cells_.Row(cursor_.row);
  std::copy_backward(row.begin() + (cursor_.column - 1), row.end() - 1, row.end());
}

void ConsoleWriter::DeleteCharacter(Cell blank) {
  auto row = cells_.Row(cursor_.row);
  std::copy(row.begin() + cursor_.column, row.end(), row.begin() + (cursor_.column - 1));
  row.back() = blank;
}

void ConsoleWriter::FillRows(int first_row, int last_row, std::uint8_t attribute) {
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = window_.left; column <= window_.right; ++column) {
      cells_.At(column, row) = Cell{' ', attribute};
    }
  }
}

// Copies count window-wide rows starting at from_row to the rows starting at to_row; the ranges
// may overlap in either direction.
void ConsoleWriter::MoveRows(int to_row, int from_row, int count) {
  if (count <= 0) return;
  auto copy_row = [&](int offset) {
    auto from = cells_.Row(from_row + offset);
    auto to = cells_.Row(to_row + offset);
    std::copy(from.begin() + (window_.left - 1), from.begin() + window_.right,
              to.begin() + (window_.left - 1));
  };
  // Moving up starts with the top row, moving down with the bottom one; the other way round a row
  // would be overwritten before it had been copied.
  if (to_row < from_row) {
    for (int offset = 0; offset < count; ++offset) copy_row(offset);
  } else {
    for (int offset = count - 1; offset >= 0; --offset) copy_row(offset);
  }
}

namespace {

// Positions and moves are noted in 16 bits. A value beyond the limit takes the cursor where any
// other does (a position off the window is ignored, a move stops at its edge), so it is noted as
// the limit.
std::int16_t Narrowed(int value) {
  constexpr int kLimit = 1000;
  return static_cast<std::int16_t>(std::clamp(value, -kLimit, kLimit));
}

}  // namespace

void LocalScreen::Write(std::uint8_t ch, std::uint8_t attribute) {
  if (ch == kBell) return;
  const char byte = static_cast<char>(ch);
  WriteText(std::string_view(&byte, 1), attribute);
}

// Text in the attribute of the note before it extends that note. A text too long for the notes
// is written at once.
void LocalScreen::WriteText(std::string_view text, std::uint8_t attribute) {
  if (text.empty()) return;
  // Full notes force a replay even if the text could have joined the last one. A text longer than
  // the whole store always meets the first condition, so the direct write below comes after all
  // earlier changes.
  if (text.size() > kMostNotedBytes - text_size_ || note_count_ == kMostNotes) UpToDate();
  if (text.size() > kMostNotedBytes) {
    writer_.WriteText(text, attribute);
    return;
  }
  text.copy(noted_text_.data() + text_size_, text.size());
  text_size_ += text.size();
  const auto text_end = static_cast<std::uint32_t>(text_size_);
  Noted* last = note_count_ > 0 ? &notes_[note_count_ - 1] : nullptr;
  // The last note's text ends where this text was just copied, so moving its end is enough: "ab"
  // then "cd" in one attribute is a single note with text_end 4.
  if (last != nullptr && last->change == Change::kText && last->attribute == attribute) {
    last->text_end = text_end;
  } else {
    notes_[note_count_++] = Noted{Change::kText, attribute, 0, 0, text_end};
  }
}

// The notes change only the window's rows (every change keeps the cursor in the window, and
// those at the cursor reach at most to the end of its row) and the cursor. A clear of a window
// as wide as the screen sets all of that afresh: the notes before it are moot.
void LocalScreen::Clear(std::uint8_t attribute) {
  if (Window().left == 1 && Window().right == kScreenColumns) Forget();
  Note(Change::kClear, attribute);
}

// No note records a window, so the earlier ones must be replayed while the old window still holds.
void LocalScreen::SetTextWindow(int left, int top, int right, int bottom) {
  UpToDate().SetTextWindow(left, top, right, bottom);
}

void LocalScreen::RestoreWindow(const TextWindow& window, ScreenPosition cursor) {
  UpToDate().RestoreWindow(window, cursor);
}

// Done at once because a note has room for an attribute but not for the blank's character.
void LocalScreen::DeleteCharacter(Cell blank) {
  UpToDate().DeleteCharacter(blank);
}

void LocalScreen::Note(Change change, std::uint8_t attribute, int x, int y) {
  if (note_count_ == kMostNotes) UpToDate();
  // Changes without text note text_end too: it gives them an empty slice at replay and keeps the
  // next text's start right.
  notes_[note_count_++] =
      Noted{change, attribute, Narrowed(x), Narrowed(y), static_cast<std::uint32_t>(text_size_)};
}

void LocalScreen::Forget() const {
  note_count_ = 0;
  text_size_ = 0;
}

// Each note's text runs from the previous note's end to its own: for "ab", a move, then "cd" the
// ends are 2, 2 and 4. The notes are dropped before the writer is handed out, so that no change is
// performed twice.
ConsoleWriter& LocalScreen::UpToDate() const {
  const std::string_view text(noted_text_.data(), text_size_);
  std::uint32_t text_start = 0;
  for (std::size_t i = 0; i < note_count_; ++i) {
    const Noted& noted = notes_[i];
    Perform(noted, text.substr(text_start, noted.text_end - text_start));
    text_start = noted.text_end;
  }
  Forget();
  return writer_;
}

// The switch has no default, so a new kind of change needs a case here or its notes are replayed
// without effect.
void LocalScreen::Perform(const Noted& noted, std::string_view text) const {
  switch (noted.change) {
    case Change::kText:
      writer_.WriteText(text, noted.attribute);
      break;
    case Change::kGotoXY:
      writer_.GotoXY(noted.x, noted.y);
      break;
    case Change::kMoveCursor:
      writer_.MoveCursor(noted.x, noted.y);
      break;
    case Change::kClear:
      writer_.Clear(noted.attribute);
      break;
    case Change::kClearToEndOfLine:
      writer_.ClearToEndOfLine(noted.attribute);
      break;
    case Change::kInsertLine:
      writer_.InsertLine(noted.attribute);
      break;
    case Change::kDeleteLine:
      writer_.DeleteLine(noted.attribute);
      break;
    case Change::kShiftRowRight:
      writer_.ShiftRowRight();
      break;
  }
}

}  // namespace kevo
