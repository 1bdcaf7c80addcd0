#include "kit/io/local_screen.h"

#include <algorithm>

namespace kevo {

void LocalScreen::Write(std::uint8_t ch, std::uint8_t attribute) {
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

void LocalScreen::WriteText(std::string_view text, std::uint8_t attribute) {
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

void LocalScreen::LineFeed(std::uint8_t attribute) {
  if (cursor_.row < window_.bottom) {
    ++cursor_.row;
    return;
  }
  MoveRows(window_.top, window_.top + 1, window_.Height() - 1);
  FillRows(window_.bottom, window_.bottom, attribute);
}

void LocalScreen::GotoXY(int x, int y) {
  if (x < 1 || x > window_.Width() || y < 1 || y > window_.Height()) return;
  cursor_ = ScreenPosition{window_.left + x - 1, window_.top + y - 1};
}

void LocalScreen::MoveCursor(int columns, int rows) {
  cursor_ = ScreenPosition{std::clamp(cursor_.column + columns, window_.left, window_.right),
                           std::clamp(cursor_.row + rows, window_.top, window_.bottom)};
}

void LocalScreen::Clear(std::uint8_t attribute) {
  FillRows(window_.top, window_.bottom, attribute);
  cursor_ = ScreenPosition{window_.left, window_.top};
}

void LocalScreen::ClearToEndOfLine(std::uint8_t attribute) {
  for (int column = cursor_.column; column <= window_.right; ++column) {
    cells_.At(column, cursor_.row) = Cell{' ', attribute};
  }
}

void LocalScreen::InsertLine(std::uint8_t attribute) {
  MoveRows(cursor_.row + 1, cursor_.row, window_.bottom - cursor_.row);
  FillRows(cursor_.row, cursor_.row, attribute);
}

void LocalScreen::DeleteLine(std::uint8_t attribute) {
  MoveRows(cursor_.row, cursor_.row + 1, window_.bottom - cursor_.row);
  FillRows(window_.bottom, window_.bottom, attribute);
}

void LocalScreen::SetTextWindow(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > kScreenColumns) return;
  if (top < 1 || top > bottom || bottom > kScreenRows) return;
  window_ = TextWindow{left, top, right, bottom};
  cursor_ = ScreenPosition{left, top};
}

void LocalScreen::RestoreWindow(const TextWindow& window, ScreenPosition cursor) {
  window_ = window;
  cursor_ = cursor;
}

void LocalScreen::ShiftRowRight() {
  auto row = cells_.Row(cursor_.row);
  std::copy_backward(row.begin() + (cursor_.column - 1), row.end() - 1, row.end());
}

void LocalScreen::DeleteCharacter(Cell blank) {
  auto row = cells_.Row(cursor_.row);
  std::copy(row.begin() + cursor_.column, row.end(), row.begin() + (cursor_.column - 1));
  row.back() = blank;
}

void LocalScreen::FillRows(int first_row, int last_row, std::uint8_t attribute) {
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = window_.left; column <= window_.right; ++column) {
      cells_.At(column, row) = Cell{' ', attribute};
    }
  }
}

// Copies count window-wide rows starting at from_row to the rows starting at to_row; the ranges
// may overlap in either direction.
void LocalScreen::MoveRows(int to_row, int from_row, int count) {
  if (count <= 0) return;
  auto copy_row = [&](int offset) {
    auto from = cells_.Row(from_row + offset);
    auto to = cells_.Row(to_row + offset);
    std::copy(from.begin() + (window_.left - 1), from.begin() + window_.right,
              to.begin() + (window_.left - 1));
  };
  if (to_row < from_row) {
    for (int offset = 0; offset < count; ++offset) copy_row(offset);
  } else {
    for (int offset = count - 1; offset >= 0; --offset) copy_row(offset);
  }
}

}  // namespace kevo
