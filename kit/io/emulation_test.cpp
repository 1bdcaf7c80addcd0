/*
 * Plays AVATAR commands and ANSI sequences on a ScreenRig and compares the cells, cursor and
 * attributes of the local screen with what each case expects. AVATAR bytes are written through the
 * kit, so those tests can also compare what the caller was sent; most ANSI tests call the display
 * directly and look at the local screen alone. A rig is first put into a known state with the
 * Local calls, which add nothing to the sent bytes. Tables of cases build a new rig for each
 * entry, so a half-collected command or a changed attribute cannot reach the next one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/io/ansi_display.h"
#include "kit/io/avatar_filter.h"
#include "kit/io/screen_rig.h"

namespace kevo {
namespace {

using namespace std::string_literals;

// Builds long inputs and expected outputs; a count of 0 gives an empty string.
std::string Repeated(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// Goes straight to the display stage, past the AVATAR filter, so bytes such as ^V are not
// collected as commands here.
void Show(ScreenRig& rig, std::string_view bytes) {
  for (char ch : bytes) rig.kit.ansi_display.AnsiDisplay(static_cast<std::uint8_t>(ch));
}

// `written` is what the door writes and `sent` the exact bytes the caller must get for it; they
// differ where the filter adds bytes of its own, as for ^L. `check` looks at the screen
// afterwards.
struct AvatarCase {
  const char* name;
  std::string written;
  std::string sent;
  std::function<void(ScreenRig&)> check;
};

// Each case starts at column 10 of row 10 in 0x1E on a lettered screen. Insert mode is switched on
// beforehand because some commands end it and others must leave it; starting with it off would
// hide the difference.
void RunAvatarCases(const std::vector<AvatarCase>& cases, bool status_line_shown = false) {
  for (const AvatarCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRig rig(Caller::kAvatar, status_line_shown);
    Letter(rig.kit.screen.Local());
    rig.kit.screen.LocalGotoXY(10, 10);
    rig.kit.screen.CurrentAttribute = rig.kit.screen.RemoteAttribute = 0x1E;
    rig.kit.screen.AvatarInsertMode = true;
    rig.kit.Write(c.written);
    EXPECT_EQ(rig.Sent(), c.sent);
    c.check(rig);
  }
}

TEST(AvatarFilter, PerformsEachCommandLocallyAndForwardsIt) {
  // Makes the check for the cursor commands: the position they must end at, and that they end
  // insert mode. A ^V^H to row 26 leaves the cursor at 10, 10 but still ends the mode.
  auto at = [](int column, int row) {
    return [=](ScreenRig& rig) {
      EXPECT_EQ(rig.Cursor(), (ScreenPosition{column, row}));
      EXPECT_FALSE(rig.kit.screen.AvatarInsertMode);
    };
  };
  // ^V^H gives the row before the column: the bytes 5 and 0x14 lead to column 20 of row 5, which
  // at() takes in the opposite order.
  RunAvatarCases({
      {"^L", "ab\x0c", "ab\x16\x01\x03\x0c",
       [](ScreenRig& rig) {
         // A clear resets the colour to 3. The caller is sent ^V^A 3 ahead of the ^L, so the
         // attribute is set there before the clear.
         EXPECT_EQ(rig.Cursor(), (ScreenPosition{1, 1}));
         EXPECT_EQ(rig.At(1, 1), (Cell{' ', 3}));
         EXPECT_EQ(rig.At(80, 25), (Cell{' ', 3}));
         EXPECT_EQ(rig.kit.screen.CurrentAttribute, 3);
         EXPECT_EQ(rig.kit.screen.RemoteAttribute, 3);
         EXPECT_FALSE(rig.kit.screen.AvatarInsertMode);
       }},
      {"^V^A",
       "\x16\x01\x9c"
       "x",
       "\x16\x01\x9c"
       "x",
       [](ScreenRig& rig) {
         // The top bit of the attribute byte is dropped locally, 0x9C becoming 0x1C, though the
         // byte is forwarded as it was written.
         EXPECT_EQ(rig.At(10, 10), (Cell{'x', 0x1C}));
         EXPECT_EQ(rig.kit.screen.RemoteAttribute, 0x1C);
       }},
      {"^V^B", "\x16\x02", "\x16\x02",
       [](ScreenRig& rig) {
         // ^V^B adds the blink bit to the colour in use: 0x1E with 0x80 is 0x9E.
         EXPECT_EQ(rig.kit.screen.CurrentAttribute, 0x9E);
         EXPECT_EQ(rig.kit.screen.RemoteAttribute, 0x9E);
       }},
      {"^V^C", "\x16\x03", "\x16\x03", at(10, 9)},
      {"^V^D", "\x16\x04", "\x16\x04", at(10, 11)},
      {"^V^E", "\x16\x05", "\x16\x05", at(9, 10)},
      {"^V^F", "\x16\x06", "\x16\x06", at(11, 10)},
      {"^V^H", "\x16\x08\x05\x14", "\x16\x08\x05\x14", at(20, 5)},
      {"^V^H off the screen", "\x16\x08\x1a\x14", "\x16\x08\x1a\x14", at(10, 10)},
      {"^V^G", "\x16\x07", "\x16\x07",
       [](ScreenRig& rig) {
         // The row is cleared from the cursor on, so the J that Letter put in column 1 stays.
         EXPECT_EQ(rig.At(1, 10).character, 'J');
         EXPECT_EQ(rig.At(10, 10), (Cell{' ', 0x1E}));
       }},
      {"^V^I", "\x16\x09", "\x16\x09",
       [](ScreenRig& rig) { EXPECT_TRUE(rig.kit.screen.AvatarInsertMode); }},
      {"^Y", "\x19*\x04", "\x19*\x04",
       [](ScreenRig& rig) {
         EXPECT_EQ(rig.Row(10).substr(9, 5), "**** ");
         EXPECT_TRUE(rig.kit.screen.AvatarInsertMode);  // ^Y leaves it
       }},
      {"^V and a byte that is no command",
       "\x16\x0f"
       "a",
       "\x16\x0f"
       "a",
       [](ScreenRig& rig) {
         // A command given up goes on as text together with its ^V, each byte taking a cell. In
         // the ^V^V case below, the second ^V starts no new command; otherwise the ^A after it
         // would be held back, waiting for an attribute.
         EXPECT_EQ(rig.Row(10).substr(9, 4),
                   "\x16\x0f"
                   "a ");
       }},
      {"^V^V", "\x16\x16\x01", "\x16\x16\x01",
       [](ScreenRig& rig) { EXPECT_EQ(rig.Row(10).substr(9, 3), "\x16\x16\x01"); }},
  });
}

TEST(AvatarFilter, AreaCommandsAreCutAtTheScreenEdges) {
  auto fill_at_75 = [](ScreenRig& rig) {
    rig.kit.screen.LocalGotoXY(75, 20);
    rig.kit.Write("\x16\x0d\x4f#\x05\x0a");  // ^V^M: attribute, character, 5 rows, 10 columns
  };
  {
    // Ten columns from 75 would reach 84 and are cut at 80. Five rows from 20 end at 24, so row 25
    // stays untouched, and the cursor does not move.
    ScreenRig rig(Caller::kAvatar);
    fill_at_75(rig);
    EXPECT_EQ(rig.Sent(), "\x16\x0d\x4f#\x05\x0a");
    EXPECT_EQ(rig.At(74, 20), Cell{});
    EXPECT_EQ(rig.At(75, 20), (Cell{'#', 0x4F}));
    EXPECT_EQ(rig.At(80, 24), (Cell{'#', 0x4F}));
    EXPECT_EQ(rig.At(75, 25), Cell{});
    EXPECT_EQ(rig.Cursor(), (ScreenPosition{75, 20}));
    EXPECT_EQ(rig.kit.screen.RemoteAttribute, 0x4F);
  }
  {
    // With the status line shown the window ends at row 23, so only four of the five rows are
    // filled.
    ScreenRig rig(Caller::kAvatar, true);
    fill_at_75(rig);
    EXPECT_EQ(rig.At(80, 23), (Cell{'#', 0x4F}));
    EXPECT_EQ(rig.At(80, 24), Cell{});  // the status line's rows
  }
  {
    ScreenRig rig(Caller::kAvatar);
    rig.kit.screen.LocalGotoXY(3, 2);
    // The s suffix keeps the zero byte and what follows it; as a plain C string the text would end
    // there.
    rig.kit.Write(
        "\x16\x0c\xcf\x02\x03"
        "\x16\x0c\x1f\x00\x05"s);  // ^V^L, then one of no rows
    // Two rows of three columns from 3, 2 end at 5, 3. The attribute 0xCF loses its top bit and
    // becomes 0x4F.
    EXPECT_EQ(rig.At(3, 2), (Cell{' ', 0x4F}));
    EXPECT_EQ(rig.At(5, 3), (Cell{' ', 0x4F}));
    EXPECT_EQ(rig.At(6, 3), Cell{});
    EXPECT_EQ(rig.At(3, 4), Cell{});
    // An area of no rows draws nothing but still sets the attribute.
    EXPECT_EQ(rig.kit.screen.CurrentAttribute, 0x1F);
  }
}

TEST(AvatarFilter, DeleteCharacterPullsTheRowLeft) {
  ScreenRig rig(Caller::kAvatar);
  // Differs from CurrentAttribute, so the 0x2A expected in column 80 shows which of the two
  // colours the cell that falls free.
  rig.kit.screen.RemoteAttribute = 0x2A;
  rig.kit.screen.LocalWrite(std::string(79, '.') + "Z");
  rig.kit.screen.LocalGotoXY(1, 1);
  rig.kit.screen.LocalWrite("abc");
  rig.kit.screen.LocalGotoXY(2, 1);
  rig.kit.Write("\x16\x0e");
  EXPECT_EQ(rig.Row(1).substr(0, 3), "ac.");
  EXPECT_EQ(rig.At(79, 1).character, 'Z');
  EXPECT_EQ(rig.At(80, 1), (Cell{' ', 0x2A}));
  EXPECT_EQ(rig.Cursor(), (ScreenPosition{2, 1}));
}

TEST(AvatarFilter, ScrollsAnAreaAndPutsBackTheWindowAndCursor) {
  // The command's bytes after ^V^J or ^V^K are the number of lines, then top row, left column,
  // bottom row and right column.
  struct Case {
    const char* name;
    std::string command;
    std::string column_1;  // the first letter of rows 1 to 25 afterwards
  };
  // Up 2 in rows 3 to 6 turns CDEF into EF and two blank rows. A count of 0 clears the area, and
  // zero column bounds still cover column 1. A top row of 6 with a bottom row of 4 is no
  // rectangle, so the whole window moves.
  const Case cases[] = {
      {"up 2 in rows 3-6", "\x16\x0a\x02\x03\x01\x06\x50", "ABEF  GHIJKLMNOPQRSTUVWXY"},
      {"down 1 in rows 3-6", "\x16\x0b\x01\x03\x01\x06\x50", "AB CDEGHIJKLMNOPQRSTUVWXY"},
      {"clear rows 2-3", "\x16\x0a\x00\x02\x00\x03\x00"s, "A  DEFGHIJKLMNOPQRSTUVWXY"},
      {"up 1, rows past the screen cut to 25", "\x16\x0a\x01\x18\x01\xff\xff",
       "ABCDEFGHIJKLMNOPQRSTUVWY "},
      {"no rectangle: the whole window", "\x16\x0b\x01\x06\x01\x04\x50",
       " ABCDEFGHIJKLMNOPQRSTUVWX"},
  };
  for (const Case& c : cases) {
    ScreenRig rig(Caller::kAvatar);
    Letter(rig.kit.screen.Local());
    rig.kit.screen.LocalGotoXY(7, 9);
    rig.kit.Write(c.command);
    std::string column_1;
    for (int row = 1; row <= kScreenRows; ++row)
      column_1 += static_cast<char>(rig.At(1, row).character);
    EXPECT_EQ(column_1, c.column_1) << c.name;
    EXPECT_EQ(rig.Sent(), c.command) << c.name;
    // A cursor or window left changed by the scroll would misplace the text written next.
    EXPECT_EQ(rig.Cursor(), (ScreenPosition{7, 9})) << c.name;
    EXPECT_EQ(rig.kit.screen.Local().Window(), TextWindow{}) << c.name;
  }
}

TEST(AvatarFilter, ScrollingWithTheStatusLineShownLeavesItsRows) {
  ScreenRig rig(Caller::kAvatar, true);
  Letter(rig.kit.screen.Local());
  rig.kit.Write("\x16\x0a\x01\x14\x01\x19\x50");  // rows 20 to 25 asked, 20 to 23 scrolled
  // The W of row 23 moves up to row 22 and leaves a blank row, while the X in row 24 stays. The
  // window put back is the one of 23 rows, not the full screen.
  EXPECT_EQ(rig.At(1, 22).character, 'W');
  EXPECT_EQ(rig.At(1, 23).character, ' ');
  EXPECT_EQ(rig.At(1, 24).character, 'X');
  EXPECT_EQ(rig.kit.screen.Local().Window(), (TextWindow{1, 1, 80, 23}));
}

TEST(AvatarFilter, RepeatPatternGoesThroughTheChainAndIsNotForwarded) {
  ScreenRig rig(Caller::kAvatar);
  rig.kit.screen.AvatarInsertMode = true;
  // The literal is broken before ab because a hex escape takes in every hex digit that follows it.
  // The command reads: pattern length 2, the pattern, then the count 3.
  rig.kit.Write(
      "\x16\x19\x02"
      "ab\x03"
      "!");
  EXPECT_EQ(rig.Sent(), "ababab!");
  EXPECT_EQ(rig.Row(1).substr(0, 8), "ababab! ");
  EXPECT_TRUE(rig.kit.screen.AvatarInsertMode);

  // The pattern's own AVATAR commands are performed and forwarded on each pass.
  rig.kit.Write(
      "\x16\x19\x04\x16\x03"
      "x\r\x02");
  // Sent() gives only what was sent since it was last asked, so the first repeat does not appear
  // again.
  EXPECT_EQ(rig.Sent(),
            "\x16\x03"
            "x\r\x16\x03"
            "x\r");
  EXPECT_EQ(rig.Cursor(), (ScreenPosition{1, 1}));

  // A count of 0 writes the pattern no times; only the dash after the command comes through.
  rig.kit.Write(
      "\x16\x19\x03"
      "abc\x00"
      "-"s);
  EXPECT_EQ(rig.Sent(), "-");
}

TEST(AvatarFilter, ARepeatInsideARepeatIsDroppedSoAPatternCannotRepeatItselfForever) {
  ScreenRig rig(Caller::kAvatar);
  // The six-byte pattern is itself a repeat of x five times, followed by y. On both passes the
  // inner command is collected whole and dropped, and only the y goes on.
  rig.kit.Write("\x16\x19\x06\x16\x19\x01x\x05y\x02");
  EXPECT_EQ(rig.Sent(), "yy");
  EXPECT_EQ(rig.Row(1).substr(0, 3), "yy ");

  // A pattern that spells its own command again over the pass boundary.
  ScreenRig loop(Caller::kAvatar);
  // The 22 passes write 66 bytes. After the seven dropped ones 59 remain: nineteen ^Y commands of
  // three bytes, and a last ^Y with its character whose count never comes, so those two bytes stay
  // collected and unsent.
  loop.kit.Write("\x16\x19\x03\x16\x19\x03\x16");
  // 22 passes of ^V ^Y 3: the first seven bytes are the dropped repeat, then nineteen ^Y 3 22.
  EXPECT_EQ(loop.Sent(), Repeated("\x19\x03\x16", 19));
}

TEST(AvatarFilter, ARepeatTooLongToCollectIsShownAsText) {
  ScreenRig rig(Caller::kAvatar);
  // 0xFC asks for 252 bytes, one more than kLongestPattern, so the command is given up at its
  // length byte and the pattern shows as ordinary text.
  rig.kit.Write(
      "\x16\x19\xfc"
      "ab");
  EXPECT_EQ(rig.Sent(),
            "\x16\x19\xfc"
            "ab");
  EXPECT_EQ(rig.Row(1).substr(0, 6),
            "\x16\x19\xfc"
            "ab ");

  ScreenRig longest(Caller::kAvatar);
  // The longest pattern just fits: three bytes of header, 251 of pattern and one of count make the
  // 255 of kSequenceCapacity.
  longest.kit.Write("\x16\x19\xfb" + std::string(251, 'p') + "\x01");
  EXPECT_EQ(longest.Sent(), std::string(251, 'p'));
}

TEST(AvatarFilter, ACommandSplitOverWritesIsPerformedOnceWhenComplete) {
  ScreenRig rig(Caller::kAvatar);
  rig.kit.Write("\x16");
  rig.kit.Write("\x08\x05");
  // An unfinished command is held between writes; neither screen sees it until the column byte
  // arrives.
  EXPECT_EQ(rig.Sent(), "");
  EXPECT_EQ(rig.Cursor(), (ScreenPosition{1, 1}));
  rig.kit.Write(
      "\x14"
      "z");
  EXPECT_EQ(rig.Sent(),
            "\x16\x08\x05\x14"
            "z");
  EXPECT_EQ(rig.At(20, 5).character, 'z');
}

TEST(AnsiDisplay, EraseCommands) {
  struct Case {
    std::string shown;
    bool cleared;
  };
  // Only the parameter 2 clears; it also homes the cursor and fills with the current attribute.
  // The other forms leave screen and cursor alone.
  const Case cases[] = {
      {"\x1b[J", false}, {"\x1b[1J", false}, {"\x1b[0J", false}, {"\x1b[2J", true}};
  for (const Case& c : cases) {
    ScreenRig rig;
    Letter(rig.kit.screen.Local());
    rig.kit.screen.LocalGotoXY(5, 5);
    rig.kit.screen.CurrentAttribute = 0x1F;
    Show(rig, c.shown);
    EXPECT_EQ(rig.At(1, 25), (c.cleared ? Cell{' ', 0x1F} : Cell{'Y', 7})) << c.shown;
    EXPECT_EQ(rig.Cursor(), (c.cleared ? ScreenPosition{1, 1} : ScreenPosition{5, 5}));
  }

  ScreenRig rig;
  rig.kit.screen.LocalWrite("abcdef");
  rig.kit.screen.LocalGotoXY(3, 1);
  // With the parameter 1, K clears from the cursor on and keeps the columns before it.
  Show(rig, "\x1b[1K");
  EXPECT_EQ(rig.Row(1).substr(0, 4), "ab  ");
}

TEST(AnsiDisplay, SelectGraphicRendition) {
  struct Case {
    // The attributes before the sequence; afterwards both must hold `expected`.
    std::uint8_t current, remote;
    std::string shown;
    std::uint8_t expected;
  };
  // Parameters act from left to right, and ANSI colour numbers are turned into DOS ones: from
  // 0x07, 1 gives 0x0F, 5 gives 0x8F, 31 (red, DOS 4) gives 0x8C and 44 (blue, DOS 1) gives 0x9C.
  // A colour keeps intensity and blink, so 33 turns 0x8F into 0x8E. Unknown parameters are skipped
  // without ending the sequence.
  const Case cases[] = {
      {0x1F, 0x1F, "\x1b[m", 0x07},
      {0x07, 0x07, "\x1b[1;5;31;44m", 0x9C},
      {0x9F, 0x9F, "\x1b[4m", 0x11},
      {0x1E, 0x1E, "\x1b[7m", 0x70},
      {0x1E, 0x1E, "\x1b[8m", 0x00},
      {0x9A, 0x9A, "\x1b[24m", 0x17},
      {0x9C, 0x9C, "\x1b[32;25m", 0x1C},  // 25 takes the colour from before the sequence
      {0x1E, 0x1E, "\x1b[27m", 0x07},
      {0x1F, 0x1F, "\x1b[2m", 0x17},
      {0x1F, 0x1F, "\x1b[22m", 0x17},
      {0x8F, 0x8F, "\x1b[33m", 0x8E},
      {0x07, 0x07, "\x1b[30;41;36;45m", 0x53},
      {0x07, 0x07, "\x1b[99;38;49;1m", 0x0F},
      {0x07, 0x07, "\x1b[0;0;1m", 0x0F},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    rig.kit.screen.CurrentAttribute = c.current;
    rig.kit.screen.RemoteAttribute = c.remote;
    Show(rig, c.shown);
    // The int conversion makes a failure print numbers instead of characters, and substr(1) leaves
    // the escape byte out of the message.
    EXPECT_EQ(int{rig.kit.screen.CurrentAttribute}, int{c.expected}) << c.shown.substr(1);
    EXPECT_EQ(int{rig.kit.screen.RemoteAttribute}, int{c.expected}) << c.shown.substr(1);
  }
}

// From column 10 of row 10, a move or position past the window's edge stops at the edge; with the
// status line shown the window ends at row 23. (The caller's terminal is the oracle for the full
// screen: caller_terminal_test.cpp.)
TEST(AnsiDisplay, CursorMovesStopAtTheWindowsEdge) {
  struct Case {
    std::string shown;
    bool status_line_shown;
    ScreenPosition expected;
  };
  // A position gives row before column, and a missing or zero part counts as 1. For moves the two
  // differ: no parameter moves by one, while 0 moves nowhere.
  const Case cases[] = {
      {"\x1b[H", false, {1, 1}},        {"\x1b[5H", false, {1, 5}},
      {"\x1b[;20H", false, {20, 1}},    {"\x1b[5;20f", false, {20, 5}},
      {"\x1b[0;0H", false, {1, 1}},     {"\x1b[26;1H", false, {1, 25}},
      {"\x1b[99;99H", false, {80, 25}}, {"\x1b[24;1H", true, {1, 23}},
      {"\x1b[A", false, {10, 9}},       {"\x1b[9A", false, {10, 1}},
      {"\x1b[10A", false, {10, 1}},     {"\x1b[15B", false, {10, 25}},
      {"\x1b[16B", false, {10, 25}},    {"\x1b[16B", true, {10, 23}},
      {"\x1b[70C", false, {80, 10}},    {"\x1b[255C", false, {80, 10}},
      {"\x1b[9D", false, {1, 10}},      {"\x1b[10D", false, {1, 10}},
      {"\x1b[0C", false, {10, 10}},     {"\x1b[s\x1b[H\x1b[u", false, {10, 10}},
  };
  for (const Case& c : cases) {
    ScreenRig rig(Caller::kAnsi, c.status_line_shown);
    rig.kit.screen.LocalGotoXY(10, 10);
    Show(rig, c.shown);
    EXPECT_EQ(rig.Cursor(), c.expected)
        << c.shown.substr(1) << (c.status_line_shown ? " (status line)" : "");
  }
}

TEST(AnsiDisplay, InsertAndDeleteLines) {
  ScreenRig rig;
  Letter(rig.kit.screen.Local());
  rig.kit.screen.LocalGotoXY(4, 3);
  Show(rig, "\x1b[2L");
  // Two inserted lines push the C from row 3 to row 5; deleting one at the cursor brings it back
  // to row 4 and leaves the last row blank.
  EXPECT_EQ(rig.At(1, 3).character, ' ');
  EXPECT_EQ(rig.At(1, 5).character, 'C');
  Show(rig, "\x1b[M");
  EXPECT_EQ(rig.At(1, 4).character, 'C');
  EXPECT_EQ(rig.At(1, 25).character, ' ');
  EXPECT_EQ(rig.Cursor(), (ScreenPosition{4, 3}));
}

// An escape inside a sequence drops it and starts another, so the 1 before it never takes effect.
// An escape followed by a byte other than [ ends there, and that byte is swallowed.
TEST(AnsiDisplay, MalformedSequencesEndQuietlyAndTheTextAfterThemShows) {
  struct Case {
    std::string shown;
    std::string row_1;
    std::uint8_t attribute;
  };
  // With eighty nines the third takes the number past 255 and is swallowed as it ends the
  // sequence, which leaves 77 to show. In the last case 32 is the hundredth parameter and 31 is
  // dropped, so the colour is bright green, 0x0A.
  const Case cases[] = {
      // 300 is past 255: the second zero ends the sequence and the m is a letter.
      {"\x1b[300mx", "mx ", 0x07},
      {"\x1b[" + std::string(80, '9') + "OK", std::string(77, '9') + "OK ", 0x07},
      {"\x1b"
       "Ax",
       "x ", 0x07},
      {"\x1b\x1b[1mx", "x ", 0x0F},
      {"\x1b[1;"
       "\x1b"
       "q[x",
       "[x ", 0x07},
      {"\x1b[z!", "! ", 0x07},
      // Parameters past the hundredth are dropped; the count never wraps.
      {"\x1b[" + std::string(200, ';') + "1m", " ", 0x07},
      {"\x1b[" + Repeated("1;", 99) + "32;31m", " ", 0x0A},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    Show(rig, c.shown);
    EXPECT_EQ(rig.Row(1).substr(0, c.row_1.size()), c.row_1) << c.shown.substr(1, 20);
    EXPECT_EQ(int{rig.kit.screen.CurrentAttribute}, int{c.attribute}) << c.shown.substr(1, 20);
  }
}

// Real art opens with mode settings: private ones (ESC [ ? 33 h, ESC [ = 7 h) and others with
// intermediate bytes. They show nothing, change nothing, and what follows them shows as written.
TEST(AnsiDisplay, PrivateAndIntermediateSequencesDoNothing) {
  struct Case {
    const char* name;
    std::string shown;
    std::string row_1;
    std::uint8_t attribute;
  };
  // In the double bracket case the second [ is taken as an unknown final byte, so the 31m after it
  // is plain text.
  const Case cases[] = {
      {"the opening of real art", "\x1b[?33h\x1b[?7h\x1b[=7h\x1b[?25lART", "ART ", 0x07},
      {"a private colour change", "\x1b[?31mx\x1b[>1;44my", "xy ", 0x07},
      {"a private clear", "ab\x1b[?2Jc", "abc ", 0x07},
      {"a marker after the parameters", "\x1b[31?mx", "x ", 0x07},
      {"a sub-parameter colon", "\x1b[38:5:1mx", "x ", 0x07},
      {"intermediate bytes", "\x1b[1 qx\x1b[0!px", "xx ", 0x07},
      {"an intermediate before the final of a known sequence", "\x1b[2 Jx", "x ", 0x07},
      // The digit limit is a limit of sequences that act; a private one takes any number.
      {"a long private number", "\x1b[?3000hx", "x ", 0x07},
      {"an unknown final byte", "\x1b[5~x\x1b[[31mx", "x31mx ", 0x07},
      {"a known sequence after them", "\x1b[?7h\x1b[1;31mx", "x ", 0x0C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRig rig;
    Show(rig, c.shown);
    EXPECT_EQ(rig.Row(1).substr(0, c.row_1.size()), c.row_1);
    EXPECT_EQ(int{rig.kit.screen.CurrentAttribute}, int{c.attribute});
    EXPECT_EQ(rig.Cursor().row, 1);
  }
}

TEST(AnsiDisplay, InsertModePushesTheLineRightForCharactersThatTakeACell) {
  ScreenRig rig;
  rig.kit.screen.LocalWrite(std::string(79, '.') + "Z");
  rig.kit.screen.LocalGotoXY(1, 1);
  rig.kit.screen.LocalWrite("abc");
  rig.kit.screen.LocalGotoXY(2, 1);
  rig.kit.screen.AvatarInsertMode = true;
  // X and Y each push the row right by one, so the Z and a dot fall off its end. The backspace,
  // bell, colour sequence and return take no cell and push nothing.
  Show(rig, "XY\b\a\x1b[m\r");
  EXPECT_EQ(rig.Row(1).substr(0, 6), "aXYbc.");
  EXPECT_EQ(rig.At(80, 1).character, '.');
  EXPECT_EQ(rig.Cursor(), (ScreenPosition{1, 1}));
  EXPECT_EQ(rig.console.beeps, 1);
}

TEST(AnsiDisplay, ASequenceSplitOverWritesActsOnce) {
  ScreenRig rig;
  // The display keeps the started sequence between writes, so the x comes out in red (DOS 4) and
  // no part of the sequence shows as text.
  rig.kit.Write("\x1b[3");
  rig.kit.Write("1mx");
  EXPECT_EQ(rig.Sent(), "\x1b[31mx");
  EXPECT_EQ(rig.At(1, 1), (Cell{'x', 0x04}));
}

}  // namespace
}  // namespace kevo
