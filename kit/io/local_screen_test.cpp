#include "kit/io/local_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "kit/control/status_line.h"
#include "kit/io/text_device_rig.h"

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

// The same random operations done on a ConsoleWriter, which does each at once, and on a
// LocalScreen, which notes them and works the notes off when it is read: read often, seldom or
// only at the end (so that the notes fill), written into directly as the status line does, and
// compared cell for cell at each read.
TEST(LazyLocalScreen, NotesWorkedOffGiveWhatEachOperationDoneAtOnceGives) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    const auto number = [&](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    // What reads the screen (and works the notes off), and clears, which make the notes before
    // them moot, often, seldom or almost never, so that the notes fill up.
    const double reads = std::array{1.0, 0.1, 0.0005}[seed % 3];
    std::discrete_distribution<int> operation(
        {3, 3, 2, 2, 2, reads / 3, 1, 1, 1, 0.5, reads, reads, reads, reads, 3 * reads});
    // Short texts fill the notes before their bytes do; long ones fill the bytes, and some are
    // too long for the notes.
    const int longest_text = seed % 2 == 0 ? 4 : 200;
    ConsoleWriter eager;
    LocalScreen lazy;
    const auto both = [&](const auto& operation) {
      operation(eager);
      operation(lazy);
    };
    for (int step = 0; step < 1200; ++step) {
      const auto attribute = static_cast<std::uint8_t>(number(0, 255));
      const int x = number(-3, 85), y = number(-3, 28);
      switch (operation(random)) {
        case 0:
        case 1: {
          std::string text;
          for (int i = longest_text > 4 && number(0, 50) == 0 ? 9000 : number(1, longest_text);
               i > 0; --i) {
            text +=
                static_cast<char>(number(0, 9) == 0 ? "\a\b\n\r"[number(0, 3)] : number(32, 255));
          }
          both([&](auto& screen) { screen.WriteText(text, attribute); });
          break;
        }
        case 2: {
          const auto ch = static_cast<std::uint8_t>(number(0, 255));
          both([&](auto& screen) { screen.Write(ch, attribute); });
          break;
        }
        case 3:
          both([&](auto& screen) { screen.GotoXY(x, y); });
          break;
        case 4: {
          // Moves as far as ANSI's 255 and beyond what the notes keep of a number.
          const int columns = number(-3, 3) * number(1, 2000), rows = number(-3, 3) * number(1, 90);
          both([&](auto& screen) { screen.MoveCursor(columns, rows); });
          break;
        }
        case 5:
          both([&](auto& screen) { screen.Clear(attribute); });
          break;
        case 6:
          both([&](auto& screen) { screen.ClearToEndOfLine(attribute); });
          break;
        case 7:
          both([&](auto& screen) { screen.InsertLine(attribute); });
          break;
        case 8:
          both([&](auto& screen) { screen.DeleteLine(attribute); });
          break;
        case 9:
          both([&](auto& screen) { screen.ShiftRowRight(); });
          break;
        case 10:
          both([&](auto& screen) { screen.DeleteCharacter(Cell{'_', attribute}); });
          break;
        case 11: {
          // A window of the whole width, as the status line sets, or any other.
          const int left = number(0, 1) ? 1 : number(1, 80),
                    right = left == 1 ? 80 : number(left, 80);
          const int top = number(1, 25), bottom = number(top, 25);
          both([&](auto& screen) { screen.SetTextWindow(left, top, right, bottom); });
          break;
        }
        case 12:
          both([&](auto& screen) { screen.RestoreWindow(TextWindow{}, ScreenPosition{1, 1}); });
          break;
        case 13:
          both([&](auto& screen) { screen.Cells().At(x, y) = Cell{'#', attribute}; });
          break;
        default:
          ASSERT_EQ(lazy.Cursor(), eager.Cursor()) << "seed " << seed << ", step " << step;
          ASSERT_EQ(lazy.CurrentColumn(), eager.CurrentColumn());
          ASSERT_EQ(lazy.CurrentRow(), eager.CurrentRow());
          ASSERT_TRUE(lazy.Cells() == eager.Cells()) << "seed " << seed << ", step " << step;
      }
      ASSERT_EQ(lazy.Window(), eager.Window());
    }
    ASSERT_EQ(lazy.Cursor(), eager.Cursor()) << "seed " << seed;
    ASSERT_TRUE(lazy.Cells() == eager.Cells()) << "seed " << seed;
  }
}

// A piece of what a door sends: text with high bytes, line ends and controls, the ANSI sequences
// the local screen acts on and forms it ignores or breaks off, and AVATAR commands, area commands
// and insert mode among them. No backquote codes: they would act on more than the screen.
std::string RandomPiece(std::mt19937& random) {
  const auto number = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto byte = [&](int low, int high) { return static_cast<char>(number(low, high)); };
  const auto n = [&](int high) { return std::to_string(number(0, high)); };
  switch (number(0, 13)) {
    case 0:
    case 1: {
      std::string text;
      for (int i = number(1, 120); i > 0; --i)
        text += number(0, 5) == 0 ? byte(0x80, 0xFF) : byte(' ', '~');
      return text;
    }
    case 2:
      return std::string(1, "\r\n\b\t\a"[number(0, 4)]) + (number(0, 1) ? "\r\n" : "");
    case 3:
      return "\x1b[" + n(30) + ";" + n(90) + (number(0, 1) ? "H" : "f");
    case 4:
      return "\x1b[" + (number(0, 2) ? n(30) : "") + "ABCD"[number(0, 3)];
    case 5: {
      static constexpr int kRenditions[] = {0,  1,  2,  4,  5,  7,  8,  22, 24, 25,
                                            27, 30, 33, 37, 40, 41, 46, 47, 99};
      std::string sequence = "\x1b[";
      for (int i = number(0, 4); i > 0; --i) {
        sequence += std::to_string(kRenditions[number(0, std::size(kRenditions) - 1)]) + ";";
      }
      if (number(0, 3) != 0 && sequence.back() == ';') sequence.pop_back();
      return sequence + "m";
    }
    case 6:
      return "\x1b[" + n(3) + "JKLM"[number(0, 3)];
    case 7:
      return std::string("\x1b[") + "su"[number(0, 1)];
    case 8: {
      static const char* const kOddities[] = {"\x1b[?7h", "\x1b[=7h", "\x1b[300m", "\x1b[1:2m",
                                              "\x1b[2 J", "\x1bZ",    "\x1b",      "\x1b[",
                                              "\x1b[5",   "\x1b[1;"};
      return kOddities[number(0, std::size(kOddities) - 1)];
    }
    case 9: {
      std::string many = "\x1b[";
      for (int i = 0; i < 120; ++i) many += n(47) + ";";
      return many + "m";
    }
    case 10:
      return std::string{'\x0c'} +
             (number(0, 1) ? "" : std::string{'\x19', byte('A', 'Z'), byte(0, 90)});
    case 11: {
      // A command of each length, whole, so that no byte of it goes on to the macro stage.
      static constexpr std::size_t kLength[] = {0, 3, 2, 2, 2, 2, 2, 2, 4, 2, 7, 7, 5, 6, 2};
      const auto command = static_cast<std::size_t>(number(1, 14));
      std::string sequence{'\x16', static_cast<char>(command)};
      sequence += byte(0, 255);
      if (command == 10 || command == 11) sequence.back() = byte(0, 5);  // lines to scroll
      while (sequence.size() < kLength[command]) sequence += byte(0, number(0, 1) ? 26 : 82);
      return sequence.substr(0, kLength[command]);
    }
    case 12:
      return std::string{'\x16', '\x19', '\x02', byte('a', 'z'), byte('0', '9'), byte(0, 5)};
    default: {
      // ^V and a byte that is no command go on as two characters.
      static constexpr char kNoCommand[] = {15, 16, 19, 20, 21, 28, 29, 30, 31};
      return std::string{'\x16', kNoCommand[number(0, std::size(kNoCommand) - 1)]};
    }
  }
}

// What both rigs are made to do between pieces: the kit's own screen operations, which read the
// screen and change it at once.
void DirectOperation(DeviceRig& rig, int which) {
  Screen& screen = rig.kit.screen;
  switch (which) {
    case 0:
      screen.GotoXY(which % 80 + 1, 7);
      break;
    case 1:
      screen.SetForeground(14);
      break;
    case 2:
      rig.kit.status_line.ShowStatusPage(rig.kit.exit_info.StatusLinePage() == 1 ? 10 : 1);
      break;
    case 3:
      screen.RestoreScreenArea(screen.SaveScreenArea(3, 2, 20, 5));
      break;
    case 4:
      screen.ClearScreen();
      break;
  }
}

// The same random streams shown twice: once with the screen read after every byte, so that each
// change is done at once, and once in writes of random sizes with nobody reading the screen
// until the end, so that it keeps its notes across clears and deliveries. The two end cell for
// cell alike, and so do the cursor, the window, the colours and the caller's bytes.
TEST(LazyLocalScreen, ReadAfterEveryByteOrOnlyAtTheEndTheScreenIsTheSame) {
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 random(seed);
    const Caller caller = seed % 3 == 0 ? Caller::kAvatar : Caller::kAnsi;
    DeviceRig at_once(caller), lazily(caller);
    lazily.console.draws = false;
    for (int piece = 0; piece < 120; ++piece) {
      std::string text;
      for (int i = std::uniform_int_distribution<int>(1, 6)(random); i > 0; --i) {
        text += RandomPiece(random);
      }
      for (char byte : text) {
        at_once.kit.Write(std::string_view(&byte, 1));
        at_once.Cursor();
      }
      lazily.kit.Write(text);
      if (std::uniform_int_distribution<int>(0, 9)(random) == 0) {
        const int which = std::uniform_int_distribution<int>(0, 4)(random);
        DirectOperation(at_once, which);
        DirectOperation(lazily, which);
      }
    }
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ASSERT_EQ(lazily.Sent(), at_once.Sent());
    const LocalScreen& lazy = lazily.kit.screen.Local();
    const LocalScreen& eager = at_once.kit.screen.Local();
    EXPECT_EQ(lazy.Cursor(), eager.Cursor());
    EXPECT_EQ(lazy.Window(), eager.Window());
    EXPECT_EQ(lazily.kit.screen.CurrentAttribute, at_once.kit.screen.CurrentAttribute);
    EXPECT_EQ(lazily.kit.screen.RemoteAttribute, at_once.kit.screen.RemoteAttribute);
    for (int row = 1; row <= kScreenRows; ++row) {
      ASSERT_EQ(lazily.Row(row), at_once.Row(row)) << "row " << row;
    }
    ASSERT_TRUE(lazy.Cells() == eager.Cells()) << "attributes differ";
  }
}

}  // namespace
}  // namespace kevo
