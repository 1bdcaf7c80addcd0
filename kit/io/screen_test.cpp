/*
 * Checks the exact bytes a caller receives from each screen operation, together with the local
 * cells, cursor and attributes left behind. The tests build a ScreenRig on fake ports, put the
 * screen into a known state through local calls that send nothing, run one operation and compare
 * what Sent returns. Sent also empties the record, so in tests with several steps each expectation
 * covers only the bytes since the one before. The tables run the same operation for different
 * kinds of caller, with a fresh rig per row so that no state carries over.
 */
#include "kit/io/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/io/output_sink.h"
#include "kit/io/screen_rig.h"

namespace kevo {
namespace {

// Labels the caller in failure messages. The return after the switch gives a value outside the
// enumerators a result as well.
const char* Name(Caller caller) {
  switch (caller) {
    case Caller::kPlain:
      return "plain";
    case Caller::kAnsi:
      return "ansi";
    case Caller::kAvatar:
      return "avatar";
    case Caller::kBoth:
      return "ansi+avatar";
  }
  return "?";
}

TEST(SendAttribute, SendsOnlyWhatChanged) {
  struct Case {
    Caller caller;
    std::uint8_t from, to;
    std::string sent;
  };
  // From 0x1E to 0x17 intensity goes off, which takes a reset; that already restores foreground 7,
  // so only background 44 follows. From 0x8F to 0x0F the reset for blink also drops intensity, so
  // 1 is sent again. For AVATAR, turning blink on alone takes ^V^B, while turning it off takes a
  // whole ^V^A.
  const Case cases[] = {
      {Caller::kAnsi, 0x07, 0x0F, "\x1b[1m"},
      {Caller::kAnsi, 0x0F, 0x07, "\x1b[0m"},
      {Caller::kAnsi, 0x07, 0x1E, "\x1b[1;33;44m"},
      {Caller::kAnsi, 0x1E, 0x17, "\x1b[0;44m"},
      {Caller::kAnsi, 0x07, 0x8C, "\x1b[1;5;31m"},
      {Caller::kAnsi, 0x8F, 0x0F, "\x1b[0;1m"},
      {Caller::kAnsi, 0x07, 0x70, "\x1b[30;47m"},
      {Caller::kAnsi, 0x1E, 0x1E, ""},
      {Caller::kAvatar, 0x87, 0x07, "\x16\x01\x07"},
      {Caller::kAvatar, 0x07, 0x87, "\x16\x02"},
      {Caller::kAvatar, 0x07, 0x9E, "\x16\x01\x1e\x16\x02"},
      {Caller::kAvatar, 0x07, 0x1E, "\x16\x01\x1e"},
      {Caller::kBoth, 0x07, 0x0F, "\x16\x01\x0f"},
      {Caller::kPlain, 0x07, 0x0F, ""},
  };
  for (const Case& c : cases) {
    ScreenRig rig(c.caller);
    Screen& screen = rig.kit.screen;
    // The fields are set directly because the colour setters would send codes of their own.
    screen.RemoteAttribute = c.from;
    screen.CurrentAttribute = c.to;
    // Insert mode starts on, so that the checks below can see whether an AVATAR code ended it.
    screen.AvatarInsertMode = true;
    screen.SendAttribute();
    const auto context = ::testing::Message()
                         << Name(c.caller) << " " << int{c.from} << " -> " << int{c.to};
    EXPECT_EQ(rig.Sent(), c.sent) << context;
    const bool sends = c.caller != Caller::kPlain;
    EXPECT_EQ(screen.RemoteAttribute, sends ? c.to : c.from) << context;
    // A caller with both counts as AVATAR here. Equal attributes return before insert mode is
    // touched.
    const bool avatar_sent = sends && c.caller != Caller::kAnsi && c.from != c.to;
    EXPECT_EQ(screen.AvatarInsertMode, !avatar_sent) << context;
  }
}

TEST(ColourSetters, ChangeTheLocalColourAndSendOnlyOnceStartedToAColourCaller) {
  ScreenRig rig(Caller::kAnsi);
  Screen& screen = rig.kit.screen;
  // The steps below build on each other: each starts from the attribute that the previous one left
  // on both sides.
  screen.CurrentAttribute = screen.RemoteAttribute = 0x17;
  screen.SetForeground(0x1C);  // above 15: blink, background kept
  EXPECT_EQ(screen.CurrentAttribute, 0x9C);
  EXPECT_EQ(rig.Sent(), "\x1b[1;5;31m");
  // Only blink changes, from 0x9C to 0x1C, but turning it off needs a reset, so intensity,
  // foreground and background are all sent again.
  screen.SetForeground(0x0C);
  EXPECT_EQ(screen.CurrentAttribute, 0x1C);
  EXPECT_EQ(rig.Sent(), "\x1b[0;1;31;44m");
  screen.SetBackground(0xF2);  // background only; blink and foreground kept
  EXPECT_EQ(screen.CurrentAttribute, 0x2C);
  EXPECT_EQ(rig.Sent(), "\x1b[42m");
  // Dropping intensity also needs a reset, after which red and green have to be repeated; raising
  // it again below costs a single parameter.
  screen.LowIntensity();
  EXPECT_EQ(screen.CurrentAttribute, 0x24);
  EXPECT_EQ(rig.Sent(), "\x1b[0;31;42m");
  screen.HighIntensity();
  EXPECT_EQ(screen.CurrentAttribute, 0x2C);
  EXPECT_EQ(rig.Sent(), "\x1b[1m");

  // For a plain caller only the local attribute moves, and RemoteAttribute stays at its starting
  // 7.
  ScreenRig plain(Caller::kPlain);
  plain.kit.screen.SetForeground(14);
  EXPECT_EQ(plain.kit.screen.CurrentAttribute, 0x0E);
  EXPECT_EQ(plain.kit.screen.RemoteAttribute, 0x07);
  EXPECT_EQ(plain.Sent(), "");

  ScreenRig before_start(Caller::kAvatar);
  // The rig starts the kit in its constructor, so the flag is taken back here before the setter
  // runs.
  before_start.kit.state.KitStarted = false;
  before_start.kit.screen.SetBackground(1);
  EXPECT_EQ(before_start.kit.screen.CurrentAttribute, 0x17);
  EXPECT_EQ(before_start.Sent(), "");
}

// Both positions are column first, then row; `to` is where the local cursor must end after
// clamping.
struct GotoCase {
  Caller caller;
  ScreenPosition from;
  int x, y;
  std::string sent;
  ScreenPosition to;
};

void RunGotoCases(std::initializer_list<GotoCase> cases, bool status_line_shown) {
  for (const GotoCase& c : cases) {
    ScreenRig rig(c.caller, status_line_shown);
    // Places the cursor without sending anything, so Sent holds the bytes of GotoXY alone.
    rig.kit.screen.LocalGotoXY(c.from.column, c.from.row);
    rig.kit.screen.AvatarInsertMode = true;
    rig.kit.screen.GotoXY(c.x, c.y);
    const auto context = ::testing::Message() << Name(c.caller) << " (" << c.from.column << ","
                                              << c.from.row << ") to (" << c.x << "," << c.y << ")";
    EXPECT_EQ(rig.Sent(), c.sent) << context;
    EXPECT_EQ(rig.Cursor(), c.to) << context;
    // A move to the current position sends no code and leaves insert mode as it was, so rows with
    // nothing sent are left out.
    if (c.caller == Caller::kAvatar && !c.sent.empty()) {
      EXPECT_FALSE(rig.kit.screen.AvatarInsertMode) << context;
    }
  }
}

TEST(GotoXY, AnsiSendsTheShortestCodeAndAvatarTheOneStepMoves) {
  // From (5,3) to (40,1) the row can be left out, and ESC[;40H saves one byte over ESC[1;40H.
  // Along row 12 from column 1 to 80, ESC[79C takes 5 bytes against 8 for the absolute form. An
  // AVATAR move of two columns already needs ^V^H, with the row byte before the column byte. The
  // last row clamps (81,30) to (80,25).
  RunGotoCases(
      {
          {Caller::kAnsi, {5, 12}, 5, 10, "\x1b[2A", {5, 10}},
          {Caller::kAnsi, {5, 12}, 1, 1, "\x1b[H", {1, 1}},
          {Caller::kAnsi, {1, 10}, 30, 10, "\x1b[29C", {30, 10}},
          {Caller::kAnsi, {30, 10}, 28, 10, "\x1b[2D", {28, 10}},
          {Caller::kAnsi, {5, 3}, 5, 20, "\x1b[17B", {5, 20}},
          {Caller::kAnsi, {5, 3}, 1, 7, "\x1b[7H", {1, 7}},
          {Caller::kAnsi, {5, 3}, 40, 1, "\x1b[;40H", {40, 1}},
          {Caller::kAnsi, {5, 3}, 40, 12, "\x1b[12;40H", {40, 12}},
          // Equal lengths: the absolute form comes first.
          {Caller::kAnsi, {1, 10}, 1, 5, "\x1b[5H", {1, 5}},
          {Caller::kAnsi, {1, 12}, 80, 12, "\x1b[79C", {80, 12}},
          {Caller::kAnsi, {7, 7}, 7, 7, "", {7, 7}},
          {Caller::kAvatar, {7, 7}, 7, 8, "\x16\x04", {7, 8}},
          {Caller::kAvatar, {7, 7}, 7, 6, "\x16\x03", {7, 6}},
          {Caller::kAvatar, {7, 7}, 8, 7, "\x16\x06", {8, 7}},
          {Caller::kAvatar, {7, 7}, 6, 7, "\x16\x05", {6, 7}},
          {Caller::kAvatar, {7, 7}, 9, 7, "\x16\x08\x07\x09", {9, 7}},
          {Caller::kAvatar, {7, 7}, 7, 7, "", {7, 7}},
          {Caller::kBoth, {7, 7}, 1, 1, "\x16\x08\x01\x01", {1, 1}},
          {Caller::kAnsi, {7, 7}, 81, 30, "\x1b[25;80H", {80, 25}},
      },
      false);
}

TEST(GotoXY, IsClampedToRow23WhileTheStatusLineIsShown) {
  // Clamping happens before the code is chosen: row 24 becomes 23, so from row 22 a single AVATAR
  // step down is enough, and from (80,23) the target (90,24) becomes the current position and
  // nothing is sent.
  RunGotoCases(
      {
          {Caller::kAnsi, {7, 7}, 81, 30, "\x1b[23;80H", {80, 23}},
          {Caller::kAvatar, {80, 22}, 80, 24, "\x16\x04", {80, 23}},
          {Caller::kAnsi, {80, 23}, 90, 24, "", {80, 23}},
      },
      true);
}

TEST(GotoXY, APlainCallerIsMovedWithLineEndsSpacesAndBackspaces) {
  // In the first row two line ends lead to (1,4), which is why five spaces follow and not three.
  RunGotoCases(
      {
          {Caller::kPlain, {3, 2}, 6, 4, "\r\n\r\n     ", {6, 4}},
          {Caller::kPlain, {9, 5}, 6, 5, "\b\b\b", {6, 5}},
          // The cursor cannot go up: only the column follows.
          {Caller::kPlain, {9, 5}, 11, 2, "  ", {11, 5}},
      },
      false);
}

TEST(GotoXY, APlainCallersWalkEndsWhenTheCursorComesNoCloser) {
  ScreenRig rig(Caller::kPlain);
  // Swallows the output, so the local cursor never moves and each walk has to end after its first
  // write.
  struct Discard : OutputSink {
    void Write(std::string_view) override { ++writes; }
    int writes = 0;
  } discard;
  rig.kit.standard_output = &discard;
  rig.kit.screen.GotoXY(40, 20);
  rig.kit.screen.ClearToEndOfLine();
  // GotoXY tries a line end and a space; its backspace walk has a negative distance and writes
  // nothing. The clear then tries one space.
  EXPECT_EQ(discard.writes, 3);  // one line end, one space, one space
  EXPECT_EQ(rig.Cursor(), (ScreenPosition{1, 1}));

  // In a window narrower than the screen, column 80 is never reached: the space written at the
  // window's edge wraps and ends the clear.
  ScreenRig narrow(Caller::kPlain);
  // From column 35 six spaces are written. The sixth, at column 40, wraps to (1,2), where the
  // distance to column 80 grows from 40 to 79, so the walk stops.
  narrow.kit.screen.SetTextWindow(1, 1, 40, 25);
  narrow.kit.screen.LocalGotoXY(35, 1);
  narrow.kit.screen.ClearToEndOfLine();
  EXPECT_EQ(narrow.Sent(), "      ");
  EXPECT_EQ(narrow.Cursor(), (ScreenPosition{1, 2}));
}

TEST(GotoXY, BeforeTheKitHasStartedMovesOnlyTheLocalCursorUnclamped) {
  ScreenRig rig(Caller::kAnsi, true);
  rig.kit.state.KitStarted = false;
  // The rig had ended the window at row 23 for the status line; it is opened again so that row 25
  // can be reached.
  rig.kit.screen.SetTextWindow(1, 1, 80, 25);
  rig.kit.screen.GotoXY(10, 25);
  EXPECT_EQ(rig.Sent(), "");
  EXPECT_EQ(rig.Cursor(), (ScreenPosition{10, 25}));
  // GotoXY passes column 81 on as it is, and the local screen leaves the cursor where it was.
  rig.kit.screen.GotoXY(81, 25);
  EXPECT_EQ(rig.Cursor(), (ScreenPosition{10, 25}));
}

TEST(ClearScreen, SendsTheColourResetAndClearAndClearsInCyan) {
  struct Case {
    Caller caller;
    std::string sent;
  };
  const Case cases[] = {
      {Caller::kAnsi, ":\b \b\x1b[0;36m\x1b[2J\x1b[H"},
      {Caller::kAvatar, ":\b \b\x16\x01\x03\x0c"},
      {Caller::kBoth, ":\b \b\x16\x01\x03\x0c"},
      {Caller::kPlain, ":\b \b\x16\x01\x03\x0c"},
  };
  for (const Case& c : cases) {
    ScreenRig rig(c.caller);
    Screen& screen = rig.kit.screen;
    // This text must come out ahead of the clear codes, which shows that the order of earlier
    // output is kept.
    rig.kit.Write("some text");
    screen.LocalGotoXY(20, 10);
    screen.CurrentAttribute = screen.RemoteAttribute = 0x1F;
    // Only the ANSI branch leaves insert mode alone, as the check further down expects.
    screen.AvatarInsertMode = true;
    screen.ClearScreen();
    EXPECT_EQ(rig.Sent(), "some text" + c.sent) << Name(c.caller);
    EXPECT_EQ(screen.CurrentAttribute, 3);
    EXPECT_EQ(screen.RemoteAttribute, 3);
    EXPECT_EQ(rig.Cursor(), (ScreenPosition{1, 1}));
    EXPECT_EQ(rig.At(1, 1), (Cell{' ', 3}));
    EXPECT_EQ(rig.At(21, 10), (Cell{' ', 3}));
    EXPECT_EQ(rig.At(80, 25), (Cell{' ', 3}));
    EXPECT_EQ(screen.AvatarInsertMode, c.caller == Caller::kAnsi);
    // The fake console shows the cleared grid only if Present ran after the clear.
    EXPECT_EQ(rig.console.grid, screen.Local().Cells());
  }
}

TEST(ClearScreen, BeforeTheKitHasStartedClearsOnlyTheLocalScreen) {
  ScreenRig rig(Caller::kAnsi);
  rig.kit.state.KitStarted = false;
  // Puts a character into the grid directly, so the clear has something to remove.
  rig.kit.screen.Local().Write('x', 7);
  rig.kit.screen.CurrentAttribute = 0x1F;
  rig.kit.screen.ClearScreen();
  EXPECT_EQ(rig.Sent(), "");
  // Before start-up the fill uses the current attribute, 0x1F, and not the cyan of a started kit.
  EXPECT_EQ(rig.At(1, 1), (Cell{' ', 0x1F}));
  EXPECT_EQ(rig.kit.screen.CurrentAttribute, 0x1F);
}

TEST(ClearToEndOfLine, ClearsLocallyAndSendsTheCallersCode) {
  struct Case {
    Caller caller;
    bool started;
    std::string sent;
    ScreenPosition cursor;
  };
  const Case cases[] = {
      {Caller::kAnsi, true, "\x1b[K", {75, 4}},
      {Caller::kAvatar, true, "\x16\x07", {75, 4}},
      {Caller::kPlain, true, "     ", {80, 4}},
      {Caller::kAnsi, false, "", {75, 4}},
  };
  for (const Case& c : cases) {
    ScreenRig rig(c.caller);
    Screen& screen = rig.kit.screen;
    screen.LocalGotoXY(1, 4);
    // One 'a' and 79 'x' fill all 80 columns of row 4, so column 74 can show that nothing left of
    // the cursor is cleared.
    screen.Local().Write('a', 7);
    for (int i = 0; i < 79; ++i) screen.Local().Write('x', 7);
    // Set only after the row is filled, just ahead of the call that depends on it.
    rig.kit.state.KitStarted = c.started;
    // Differs from the 7 of the filled row, so a cleared cell shows which colour was used.
    screen.CurrentAttribute = 0x21;
    screen.LocalGotoXY(75, 4);
    screen.ClearToEndOfLine();
    EXPECT_EQ(rig.Sent(), c.sent) << Name(c.caller);
    EXPECT_EQ(rig.Cursor(), c.cursor) << Name(c.caller);
    EXPECT_EQ(rig.At(74, 4), (Cell{'x', 7}));
    EXPECT_EQ(rig.At(75, 4), (Cell{' ', 0x21}));
    EXPECT_EQ(rig.At(80, 4).character, ' ');
  }
}

TEST(RepeatChar, AvatarCallersGetTheThreeByteRepeatFromThreeOn) {
  struct Case {
    Caller caller;
    std::uint8_t count;
    std::string sent;
  };
  // Three is the lowest count that uses the repeat code, and a count of zero must send nothing at
  // all.
  const Case cases[] = {
      {Caller::kAvatar, 5, "\x19-\x05"}, {Caller::kBoth, 3, "\x19-\x03"},
      {Caller::kAvatar, 2, "--"},        {Caller::kAnsi, 5, "-----"},
      {Caller::kPlain, 0, ""},
  };
  for (const Case& c : cases) {
    ScreenRig rig(c.caller);
    rig.kit.screen.RepeatChar('-', c.count);
    EXPECT_EQ(rig.Sent(), c.sent) << Name(c.caller) << " " << int{c.count};
    // Takes one column more than the count, so an extra character would show. It holds for AVATAR
    // callers too, where three bytes become five dashes on the local screen.
    EXPECT_EQ(rig.Row(1).substr(0, c.count + 1), std::string(c.count, '-') + ' ');
    EXPECT_EQ(rig.Cursor(), (ScreenPosition{1 + c.count, 1}));
  }
}

TEST(SaveScreenArea, RestoringPutsBackCellsCursorAndColourAndSendsNothing) {
  ScreenRig rig(Caller::kAnsi, true);
  Screen& screen = rig.kit.screen;
  rig.kit.exit_info.SetStatusLinePage(4);
  screen.LocalGotoXY(10, 5);
  screen.CurrentAttribute = 0x1E;
  screen.LocalWrite("abcdef");
  // Made different from CurrentAttribute so that the block shows which of the two is saved.
  screen.RemoteAttribute = 0x4F;

  // The text starts at column 10, so three columns from 11 hold b, c and d; the second row of the
  // area was never written. Cell 3 is therefore the first blank of row 6.
  ScreenSaveBlock block = screen.SaveScreenArea(11, 5, 3, 2);
  EXPECT_EQ(block.left, 11);
  EXPECT_EQ(block.top, 5);
  EXPECT_EQ(block.cursor_column, 16);
  EXPECT_EQ(block.cursor_row, 5);
  EXPECT_EQ(block.width, 3);
  EXPECT_EQ(block.height, 2);
  EXPECT_EQ(block.attribute, 0x4F);
  EXPECT_EQ(block.status_line_page, 4);
  ASSERT_EQ(block.cells.size(), 6u);
  EXPECT_EQ(block.cells[0], (Cell{'b', 0x1E}));
  EXPECT_EQ(block.cells[2], (Cell{'d', 0x1E}));
  EXPECT_EQ(block.cells[3], (Cell{' ', 7}));

  // Clearing in another colour separates restored blanks, which have 7, from blanks outside the
  // area, which have 3.
  screen.CurrentAttribute = 3;
  screen.LocalClear();
  screen.RestoreScreenArea(std::move(block));
  // The seven characters are columns 9 to 15, so the blanks on both sides show that only the saved
  // width came back.
  EXPECT_EQ(rig.Row(5).substr(8, 7), "  bcd  ");
  EXPECT_EQ(rig.At(11, 5), (Cell{'b', 0x1E}));
  EXPECT_EQ(rig.At(11, 6), (Cell{' ', 7}));
  EXPECT_EQ(rig.At(10, 5), (Cell{' ', 3}));
  EXPECT_EQ(rig.Cursor(), (ScreenPosition{16, 5}));
  // Both attributes take the saved remote colour; the local 0x1E from before the save does not
  // return.
  EXPECT_EQ(screen.CurrentAttribute, 0x4F);
  EXPECT_EQ(screen.RemoteAttribute, 0x4F);
  EXPECT_EQ(rig.Sent(), "");
}

TEST(SaveScreenArea, AnAreaReachingOffTheScreenSavesBlanksAndRestoresOnlyTheScreen) {
  ScreenRig rig(Caller::kAnsi);
  Screen& screen = rig.kit.screen;
  screen.LocalGotoXY(80, 25);
  screen.Local().Cells().At(80, 25) = Cell{'z', 0x1F};
  // The largest area the byte parameters allow, with only its first cell on the screen.
  ScreenSaveBlock block = screen.SaveScreenArea(80, 25, 255, 255);
  ASSERT_EQ(block.cells.size(), 255u * 255u);
  EXPECT_EQ(block.cells[0], (Cell{'z', 0x1F}));
  EXPECT_EQ(block.cells[1], Cell{});
  // The copy is taken before the corner is wiped, so the restore has to bring back 'z' while its
  // other 65024 cells change nothing on the grid.
  ScreenGrid before = screen.Local().Cells();
  screen.Local().Cells().At(80, 25) = Cell{};
  screen.RestoreScreenArea(std::move(block));
  EXPECT_EQ(screen.Local().Cells(), before);
}

}  // namespace
}  // namespace kevo
