/*
 * Drives LocalScreen directly and compares its cells, cursor and window with literal expectations,
 * with no caller or console involved. Each test, or each table row, starts from a fresh screen.
 * Where rows must be told apart, Letter fills them first, so that the letter in column 1 shows
 * which original row a line came from. Windows that end at row 23 leave rows 24 and 25 as
 * witnesses that an operation stayed inside.
 */
#include "kit/io/local_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kit/io/screen_rig.h"

namespace kevo {
namespace {

// Characters only, so attributes need a separate look at the cell. The string is 0-based while
// columns are 1-based: index 79 is column 80.
std::string RowText(const LocalScreen& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.Cells().Row(row)) text += static_cast<char>(cell.character);
  return text;
}

// Feeds Write one byte at a time, so the tests using it exercise that path and not the member
// WriteText.
void WriteText(LocalScreen& screen, std::string_view text, std::uint8_t attribute = 7) {
  for (char ch : text) screen.Write(static_cast<std::uint8_t>(ch), attribute);
}

TEST(LocalScreenWrite, ControlBytesMoveTheCursorWithinTheWindow) {
  LocalScreen screen;
  screen.SetTextWindow(1, 3, 80, 10);
  // The second backspace of each pair matters: after x the cursor is in column 2, so one step
  // reaches column 1 and the next must stay there. Then y replaces x, and z replaces y after the
  // CR; b survives because moving back erases nothing.
  WriteText(screen, "ab\b\bx\b\by\rz");
  EXPECT_EQ(RowText(screen, 3).substr(0, 3), "zb ");
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{2, 3}));
  WriteText(screen, "\a");
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{2, 3}));
  // A line feed keeps the column, so the cursor goes from column 2 of row 3 to column 2 of row 4.
  WriteText(screen, "\n");
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{2, 4}));
}

TEST(LocalScreenWrite, WrapsAtOnceAfterColumn80AndScrollsTheWindowAtItsBottom) {
  LocalScreen screen;
  Letter(screen);
  screen.SetTextWindow(1, 1, 80, 23);
  screen.GotoXY(80, 22);
  WriteText(screen, "x");
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{1, 23}));

  // Here the wrap has no next row in the window. The y is stored at row 23 first and then scrolls
  // up with its line to row 22, taking x from row 22 to row 21.
  screen.GotoXY(80, 23);
  WriteText(screen, "y", 0x1E);
  // The window scrolled: row 1 lost, row 23 blank in the attribute; rows 24-25 untouched.
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{1, 23}));
  EXPECT_EQ(RowText(screen, 1)[0], 'B');
  EXPECT_EQ(RowText(screen, 21)[79], 'x');
  EXPECT_EQ(RowText(screen, 22)[79], 'y');
  EXPECT_EQ(screen.Cells().At(1, 23), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.Cells().At(80, 23), (Cell{' ', 0x1E}));
  EXPECT_EQ(RowText(screen, 24)[0], 'X');
  EXPECT_EQ(RowText(screen, 25)[0], 'Y');
}

TEST(LocalScreenWrite, ScrollingANarrowWindowLeavesTheColumnsOutsideIt) {
  LocalScreen screen;
  Letter(screen);
  screen.Cells().At(20, 5) = Cell{'r', 7};
  screen.SetTextWindow(10, 2, 30, 5);
  // Window coordinates: row 3 of a window whose top is 2 is screen row 4. The first line feed
  // reaches the bottom row 5, and only the second scrolls, lifting r from row 5 to row 4.
  screen.GotoXY(1, 3);
  WriteText(screen, "\n\n");
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{10, 5}));
  EXPECT_EQ(screen.Cells().At(20, 4).character, 'r');
  EXPECT_EQ(screen.Cells().At(20, 5).character, ' ');
  EXPECT_EQ(RowText(screen, 5)[0], 'E');  // column 1 is outside the window
}

TEST(LocalScreenGotoXY, PositionsOutsideTheWindowAreIgnored) {
  struct Case {
    int x, y;
    ScreenPosition expected;
  };
  const Case cases[] = {
      {1, 1, {1, 1}},  {80, 23, {80, 23}}, {0, 5, {7, 9}},  {5, 0, {7, 9}},
      {81, 5, {7, 9}}, {5, 24, {7, 9}},    {-1, 5, {7, 9}}, {255, 255, {7, 9}},
  };
  for (const Case& c : cases) {
    LocalScreen screen;
    screen.SetTextWindow(1, 1, 80, 23);
    // A start away from the corner and the edges tells an ignored call from one that clamps or
    // homes.
    screen.GotoXY(7, 9);
    screen.GotoXY(c.x, c.y);
    EXPECT_EQ(screen.Cursor(), c.expected) << c.x << "," << c.y;
  }
}

TEST(LocalScreenWindow, OnlyAValidRectangleIsTakenAndItHomesTheCursor) {
  struct Case {
    int left, top, right, bottom;
    bool taken;
  };
  // The second row is a window of a single cell, the smallest accepted. Each refused row breaks
  // just one bound or the order of one pair of edges.
  const Case cases[] = {
      {1, 1, 80, 25, true},  {5, 6, 5, 6, true},    {0, 1, 80, 25, false}, {1, 0, 80, 25, false},
      {1, 1, 81, 25, false}, {1, 1, 80, 26, false}, {6, 1, 5, 25, false},  {1, 7, 80, 6, false},
  };
  for (const Case& c : cases) {
    LocalScreen screen;
    // Moves off the home position, so a refused window that still homed the cursor would show.
    screen.GotoXY(4, 4);
    screen.SetTextWindow(c.left, c.top, c.right, c.bottom);
    if (c.taken) {
      EXPECT_EQ(screen.Window(), (TextWindow{c.left, c.top, c.right, c.bottom}));
      EXPECT_EQ(screen.Cursor(), (ScreenPosition{c.left, c.top}));
      EXPECT_EQ(screen.CurrentColumn(), 1);
      EXPECT_EQ(screen.CurrentRow(), 1);
    } else {
      EXPECT_EQ(screen.Window(), TextWindow{});
      EXPECT_EQ(screen.Cursor(), (ScreenPosition{4, 4}));
    }
  }
}

TEST(LocalScreenLines, InsertAndDeleteStayInsideTheWindow) {
  LocalScreen screen;
  Letter(screen);
  screen.SetTextWindow(1, 1, 80, 23);
  screen.GotoXY(1, 3);
  screen.InsertLine(0x17);
  EXPECT_EQ(screen.Cells().At(1, 3), (Cell{' ', 0x17}));
  EXPECT_EQ(RowText(screen, 4)[0], 'C');
  EXPECT_EQ(RowText(screen, 23)[0], 'V');  // W, the window's last line, is lost
  EXPECT_EQ(RowText(screen, 24)[0], 'X');

  // The first deletion removes the blank line just inserted and brings C back to row 3; the second
  // removes C. V therefore rises from row 23 to 21, and two blank rows enter at the window's
  // bottom.
  screen.DeleteLine(0x20);
  screen.DeleteLine(0x20);
  EXPECT_EQ(RowText(screen, 3)[0], 'D');
  EXPECT_EQ(RowText(screen, 21)[0], 'V');
  EXPECT_EQ(screen.Cells().At(1, 22), (Cell{' ', 0x20}));
  EXPECT_EQ(screen.Cells().At(1, 23), (Cell{' ', 0x20}));
  EXPECT_EQ(RowText(screen, 24)[0], 'X');
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{1, 3}));
}

TEST(LocalScreenClear, ClearAndClearToEndOfLineUseTheWindowAndTheAttribute) {
  LocalScreen screen;
  Letter(screen);
  WriteText(screen, "abcdef");
  screen.GotoXY(3, 1);
  screen.ClearToEndOfLine(0x4F);
  EXPECT_EQ(RowText(screen, 1).substr(0, 4), "ab  ");
  EXPECT_EQ(screen.Cells().At(80, 1), (Cell{' ', 0x4F}));
  // The cell left of the cursor keeps its character and its attribute; clearing starts at the
  // cursor's own cell.
  EXPECT_EQ(screen.Cells().At(2, 1), (Cell{'b', 7}));
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{3, 1}));

  screen.SetTextWindow(1, 1, 80, 23);
  // Away from the corner, so that the check after Clear proves it homes the cursor.
  screen.GotoXY(5, 5);
  screen.Clear(3);
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{1, 1}));
  EXPECT_EQ(screen.Cells().At(1, 23), (Cell{' ', 3}));
  EXPECT_EQ(RowText(screen, 24)[0], 'X');
}

TEST(LocalScreenCells, ShiftRightAndDeleteCharacterWorkOnTheCursorRow) {
  LocalScreen screen;
  screen.GotoXY(1, 2);
  // Fills all 80 columns; the Z in column 80 wraps the cursor to row 3 without scrolling, hence
  // the return to row 2 afterwards.
  WriteText(screen, std::string(79, '.') + "Z");
  screen.GotoXY(1, 2);
  WriteText(screen, "abc");
  screen.GotoXY(2, 2);
  // The cell under the cursor is copied right but not blanked, so b appears twice: "abc." becomes
  // "abbc.".
  screen.ShiftRowRight();
  EXPECT_EQ(RowText(screen, 2).substr(0, 5), "abbc.");
  EXPECT_EQ(RowText(screen, 2)[79], '.');  // Z went out past column 80

  // Two deletions at column 2 take out both b's, and each pulls the row left by one, so columns 79
  // and 80 end up holding the given blank.
  screen.DeleteCharacter(Cell{' ', 0x12});
  screen.DeleteCharacter(Cell{' ', 0x12});
  EXPECT_EQ(RowText(screen, 2).substr(0, 4), "ac..");
  EXPECT_EQ(screen.Cells().At(80, 2), (Cell{' ', 0x12}));
  EXPECT_EQ(screen.Cells().At(79, 2), (Cell{' ', 0x12}));
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{2, 2}));
}

}  // namespace
}  // namespace kevo
