#include "kit/control/status_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/call/exit_info.h"
#include "kit/call/node_files.h"
#include "kit/call/ra_records.h"
#include "kit/control/language.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "tests/fakes/fake_kit.h"

namespace kevo {
namespace {

// Foreground 15 plus 16 times background 1, the colours the fixture configures.
constexpr std::uint8_t kStatus = 0x1F;      // bright white on blue
// Foreground 14 plus 16 times background 4 gives 0x4E; the blink bit on top makes it 0xCE.
constexpr std::uint8_t kChatMarker = 0xCE;  // yellow on red, blinking

// An 80-character line of spaces with each text placed from its 1-based column.
std::string Columns(std::initializer_list<std::pair<int, std::string_view>> parts) {
  // Drawn pages are padded to the full 80 columns, so comparing with a full line also catches
  // stray text between the fields. A part that runs past column 80 makes the line longer than any
  // row, and the comparison fails.
  std::string line(kScreenColumns, ' ');
  for (auto [column, text] : parts) line.replace(column - 1, text.size(), text);
  return line;
}

// Starts with no status line shown and known colours, so that the first page drawn covers
// untouched door lines.
class StatusLineTest : public ::testing::Test {
 protected:
  StatusLineTest() {
    kit.state.SystemDirectory = fake.directory.path() + "/";
    kit.config_ra.SetStatusLineForeground(15);
    kit.config_ra.SetStatusLineBackground(1);
    kit.config_ra.SetChatMarkerForeground(14);
    kit.config_ra.SetChatMarkerBackground(4);
    kit.language.LanguageName = "Default";
    // With page 10 as the page shown, ShowStatusPage(1) is a change of page and draws; had the
    // record said 1 already, it would return at once.
    kit.exit_info.SetStatusLinePage(kNoStatusLinePage);
  }

  // The rows as the sysop's console last showed them.
  std::string Row(int row) const { return fake.console.RowText(row); }
  const Cell& At(int column, int row) const { return fake.console.grid.At(column, row); }
  // Asks for the redraw form (page 3 is sent as 13), so the page is drawn even when it is the one
  // shown. Tests that change the record between two draws of one page need this.
  void ShowPage(std::uint8_t page) { kit.status_line.ShowStatusPage(page + kRedrawStatusPage); }
  void SetPageStat(std::string_view contents) { fake.directory.WriteFile("PAGESTAT.RA", contents); }

  FakeKit fake;
  Kit& kit = fake.kit;
};

// The caller of the page 1 examples.
void JohnDoe(Kit& kit) {
  ExitInfo& record = kit.exit_info;
  record.SetUserName("JOHN DOE");
  record.SetUserLocation("SPRINGFIELD");
  record.SetBaudRate(2400);
  record.SetErrorFreeConnect(true);
  kit.modem_ra.SetErrorCorrectedText("ARQ");
  record.SetSecurityLevel(10);
  record.SetTimeLimit(45);
}

struct PageCase {
  std::string_view name;
  std::function<void(Kit&)> setup;
  std::string a;
  std::string b;
};

// Line A of page 1 with paging off on node 1, after the given start.
std::string PagingOffOnNodeOne(std::string_view start) {
  // The start is cut to 57 characters and padded to 58, which puts the paging marker in column 59;
  // padding to 69 puts the line number in column 70. The node number is right-aligned in two
  // places, hence the space before the 1.
  return Columns({{1, start}, {59, "[PAGE OFF]"}, {70, "[Line: 1]"}});
}

const std::string kJohnDoeA = PagingOffOnNodeOne("JOHN DOE of SPRINGFIELD at 2400/ARQ bps");
// The security level is padded to five places and followed by a space, so "10" leaves four spaces
// before "Time:".
const std::string kJohnDoeB = Columns({{1, "Security: 10    Time: 45 mins"}, {70, "[F9]=Help"}});

TEST_F(StatusLineTest, PageOneLaysOutTheCallerAndTheConnection) {
  // Name, " of " and place come to 35 + 4 + 25 = 64 characters, more than either limit (57, or 50
  // with the EMSI marker), so the speed behind them is cut away whole.
  const std::string long_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGH";
  const std::string long_place(25, 'Y');
  const std::vector<PageCase> cases{
      {"example", [](Kit&) {}, kJohnDoeA, kJohnDoeB},
      {"emsi marker from column 52", [](Kit& kit) { kit.exit_info.SetEmsiSession(true); },
       Columns({{1, "JOHN DOE of SPRINGFIELD at 2400/ARQ bps"},
                {52, "[EMSI]"},
                {59, "[PAGE OFF]"},
                {70, "[Line: 1]"}}),
       kJohnDoeB},
      {"long name and place cut before the paging marker",
       [&](Kit& kit) {
         kit.exit_info.SetUserName(long_name);
         kit.exit_info.SetUserLocation(long_place);
       },
       PagingOffOnNodeOne((long_name + " of " + long_place).substr(0, 57)), kJohnDoeB},
      {"long name and place cut before the emsi marker",
       [&](Kit& kit) {
         kit.exit_info.SetUserName(long_name);
         kit.exit_info.SetUserLocation(long_place);
         kit.exit_info.SetEmsiSession(true);
       },
       Columns({{1, (long_name + " of " + long_place).substr(0, 50)},
                {52, "[EMSI]"},
                {59, "[PAGE OFF]"},
                {70, "[Line: 1]"}}),
       kJohnDoeB},
      {"error correction text with its own slash",
       [](Kit& kit) { kit.modem_ra.SetErrorCorrectedText("/V42BIS"); },
       PagingOffOnNodeOne("JOHN DOE of SPRINGFIELD at 2400/V42BIS bps"), kJohnDoeB},
      {"connection without error correction",
       [](Kit& kit) { kit.exit_info.SetErrorFreeConnect(false); },
       PagingOffOnNodeOne("JOHN DOE of SPRINGFIELD at 2400 bps"), kJohnDoeB},
      {"paging on, node 12",
       [](Kit& kit) {
         // Replaces the "2" that the loop wrote to the paging file, which page 1 shows as OFF.
         kit.node_files.WritePageStatus(kPagingOn);
         kit.state.NodeNumber = 12;
       },
       Columns(
           {{1, "JOHN DOE of SPRINGFIELD at 2400/ARQ bps"}, {59, "[PAGE ON]"}, {70, "[Line:12]"}}),
       kJohnDoeB},
      {"sysop next, ansi and avatar",
       [](Kit& kit) {
         kit.exit_info.SetSysopNext(true);
         // "[ANSI]" fills columns 44 to 49 and "[AVT]" begins at 51, so both fit; each has its
         // fixed column whether or not the other is there.
         kit.state.UseAnsi = kit.state.UseAvatar = true;
       },
       kJohnDoeA,
       Columns({{1, "Security: 10    Time: 45 mins"},
                {39, "[SN]"},
                {44, "[ANSI]"},
                {51, "[AVT]"},
                {70, "[F9]=Help"}})},
      {"rip hides the terminal markers",
       [](Kit& kit) {
         kit.exit_info.SetRipMode(true);
         // Both flags are set although neither may show: RIP takes the place of the two markers.
         kit.state.UseAnsi = kit.state.UseAvatar = true;
       },
       kJohnDoeA,
       Columns({{1, "Security: 10    Time: 45 mins"}, {44, "[RIP]"}, {70, "[F9]=Help"}})},
      {"avatar alone", [](Kit& kit) { kit.state.UseAvatar = true; }, kJohnDoeA,
       Columns({{1, "Security: 10    Time: 45 mins"}, {51, "[AVT]"}, {70, "[F9]=Help"}})},
      {"wide security level and time",
       [](Kit& kit) {
         // Five digits fill the security field exactly, so "Time:" stays in its column, while the
         // longer time only uses up padding before "[F9]=Help".
         kit.exit_info.SetSecurityLevel(12345);
         kit.exit_info.SetTimeLimit(1000);
       },
       kJohnDoeA, Columns({{1, "Security: 12345 Time: 1000 mins"}, {70, "[F9]=Help"}})},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new kit for each case, since a flag such as RIP or EMSI set by one case would otherwise
    // show in the next.
    FakeKit fresh;
    Kit& k = fresh.kit;
    k.state.SystemDirectory = fresh.directory.path() + "/";
    k.exit_info.SetStatusLinePage(kNoStatusLinePage);
    fresh.directory.WriteFile("PAGESTAT.RA", "2\r\n");
    JohnDoe(k);
    // Must come after JohnDoe, which would overwrite the case's own name or place, and before the
    // draw, which reads them.
    c.setup(k);
    k.status_line.ShowStatusPage(1);
    EXPECT_EQ(fresh.console.RowText(24), c.a);
    EXPECT_EQ(fresh.console.RowText(25), c.b);
  }
}

TEST_F(StatusLineTest, PageOneMarksACallerWhoWantsToChat) {
  JohnDoe(kit);
  kit.exit_info.SetWantsChat(true);
  // A value that no page uses, so that a draw which changed the door's current colour would show
  // at the end.
  kit.screen.CurrentAttribute = 0x42;
  ShowPage(1);
  EXPECT_EQ(Row(25).substr(56, 12), "[WANTS CHAT]");
  for (int column = 1; column <= kScreenColumns; ++column) {
    // The marker's 12 characters from column 57 end in column 68. It is written after the page's
    // padded line, which would otherwise wipe it out.
    const bool marker = column >= 57 && column <= 68;
    EXPECT_EQ(At(column, 25).attribute, marker ? kChatMarker : kStatus) << "column " << column;
    EXPECT_EQ(At(column, 24).attribute, kStatus) << "column " << column;
  }
  EXPECT_EQ(kit.screen.CurrentAttribute, 0x42);
}

// Fills the record once and draws each page from it. Pages 1, 6 and 7 have tests of their own.
TEST_F(StatusLineTest, OtherPagesLayOutTheirFields) {
  ExitInfo& record = kit.exit_info;
  record.SetVoicePhone("555-1234");
  record.SetDataPhone("555-9876");
  record.SetLastCallTime("18:30");
  record.SetLastCallDate("12-21-26");
  record.SetFirstCallDate("01-05-94");
  record.SetTimesCalled(123);
  record.SetBirthDate("04-10-60");
  record.SetUploadKilobytes(1500);
  record.SetUploadCount(12);
  record.SetDownloadKilobytes(30000);
  record.SetDownloadCount(250);
  // The lowest bit is the leftmost flag: 0x01 shows as X------- and 0x80 as -------X. The fourth
  // set is left alone and shows eight dashes.
  record.SetUserFlags(0, 0x01);
  record.SetUserFlags(1, 0x80);
  record.SetUserFlags(2, 0xFF);
  record.SetLastCallerName("JANE ROE");
  record.SetTotalSystemCalls(4711);
  record.SetEventStatus(1);
  record.SetEventStartTime("03:00");
  record.SetEventErrorLevel(99);
  record.SetUserComment("  likes quizzes  ");
  record.SetMessagesPosted(42);
  record.SetHighestRead(1000);
  record.SetUserGroup(3);
  record.SetNetmailCredit(50);
  record.SetUserHandle("Johnny");
  // Page 4 shows this as 09:05, without the seconds. Page 2's age of 66 hangs on the fake clock's
  // date, which must lie between 10 April 2026 and 9 April 2027.
  fake.clock.SetTime(9, 5, 30);

  struct Expected {
    std::uint8_t page;
    std::string a;
    std::string b;
  };
  const std::vector<Expected> pages{
      {2,
       Columns({{1, "Voice#: 555-1234"},
                {23, "Last Call    : 18:30 on 21-Dec-26  First Call : 05-Jan-94"}}),
       Columns({{1, "Data #: 555-9876"},
                {23, "Times Called : 123"},
                {48, "Age : 66"},
                {59, "Birthdate : 10-Apr-60"}})},
      {3, Columns({{1, "UpLoads: 1500k, 12 files"}, {33, "Downloads: 30000k, 250 files"}}),
       Columns({{1, "Flags: (A):X-------  (B):-------X  (C):XXXXXXXX  (D):--------"}})},
      {4,
       Columns({{1, "Last Caller: JANE ROE    Total System Calls : 4711"}, {68, "[Time:09:05]"}}),
       Columns({{1, "Next Event: 03:00, errlvl: 99, Com: likes quizzes"}})},
      {5,
       Columns({{1, "Msgs posted    : 42"},
                {30, "Highread : 1000"},
                {59, "Default"},
                {68, "Group : 3"}}),
       Columns({{1, "Netmail credit : 50"}, {30, "Handle   : Johnny"}})},
      {8, Columns({}), Columns({})},
      {9,
       Columns({{1, "ALT: [C]hat [E]dit [J]Dos shell [H]angup [L]ockOut [N]extOn [Q]uit to BBS"}}),
       Columns({{1,
                 "     [S]ecurity [O]verride Paging  \x18-Inc Time \x19-Dec Time [F1-F7]=Stats "
                 "[F10]=Off"}})},
  };
  for (const Expected& e : pages) {
    SCOPED_TRACE(static_cast<int>(e.page));
    ShowPage(e.page);
    EXPECT_EQ(Row(24), e.a);
    EXPECT_EQ(Row(25), e.b);
    for (int column = 1; column <= kScreenColumns; ++column) {
      // Page 8 is blank in text, so its colour alone tells it from an empty screen. ASSERT leaves
      // the test at the first wrong cell instead of reporting up to 160 of them per page.
      ASSERT_EQ(At(column, 24).attribute, kStatus);
      ASSERT_EQ(At(column, 25).attribute, kStatus);
    }
  }
}

TEST_F(StatusLineTest, PageFourWithoutEventOrComment) {
  kit.exit_info.SetEventStatus(0);
  // A start time is set on purpose: without event status 1 it must not be shown.
  kit.exit_info.SetEventStartTime("03:00");
  // Spaces and a tab trim to nothing, so the ", Com: " label has to go as well.
  kit.exit_info.SetUserComment(" \t ");
  ShowPage(4);
  EXPECT_EQ(Row(25), Columns({{1, "Next Event: none, errlvl: 0"}}));
}

TEST_F(StatusLineTest, PageFiveLanguageNameEndsInColumn65OnlyWhenThereIsRoom) {
  // The ten digits bring "Highread" up to column 50. A name of 20 characters would need to start
  // in column 46 to end in 65, so it follows directly from column 51 to 70, and the group moves
  // from column 68 to 71.
  kit.exit_info.SetHighestRead(2147483647);
  kit.language.LanguageName = "Nederlands (Belgium)";  // 20 characters
  ShowPage(5);
  EXPECT_EQ(Row(24), Columns({{1, "Msgs posted    : 0"},
                              {30, "Highread : 2147483647"},
                              {51, "Nederlands (Belgium)"},
                              {71, "Group : 0"}}));
}

TEST_F(StatusLineTest, PageSixCentresItsNotice) {
  ShowPage(6);
  const std::string a = "This door was made with the KEVO door kit, version 3.00";
  const std::string b =
      "KEVO v3.00: RemoteAccess doors on Linux, with the caller watched all the way";
  // Half the length, rounded down, is taken from 40 for the leading spaces: 55 characters give 13
  // spaces and column 14, 76 give 2 spaces and column 3. The plain wording here also checks that
  // the stored form unscrambles to it.
  EXPECT_EQ(Row(24), Columns({{1 + 40 - int(a.size() / 2), a}}));
  EXPECT_EQ(Row(25), Columns({{1 + 40 - int(b.size() / 2), b}}));
}

TEST_F(StatusLineTest, PageSevenShowsTheEmsiData) {
  struct Case {
    std::string_view name;
    bool emsi;
    std::string_view software;
    std::string a;
    std::string b;
  };
  const std::vector<Case> cases{
      {"no emsi session", false, "FrontLine 2.12", Columns({{1, "No EMSI session on this call"}}),
       Columns({})},
      {"name and version split at the last space", true, "Front Line 2.12",
       Columns({{1, "EMSI software : Front Line"}}),
       Columns({{1, "Version       : 2.12"}, {73, "ZAP,ZMO"}})},
      {"name without a space stays on line 24", true, "TermOne/2",
       Columns({{1, "EMSI software : TermOne/2"}}),
       Columns({{1, "Version       : "}, {73, "ZAP,ZMO"}})},
      {"name ending in a space moves nothing", true, "TermOne ",
       Columns({{1, "EMSI software : TermOne"}}),
       Columns({{1, "Version       : "}, {73, "ZAP,ZMO"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit.exit_info.SetEmsiSession(c.emsi);
    kit.exit_info.SetEmsiSoftware(c.software);
    // Set in the case without a session too, where neither the name nor the requests may appear.
    kit.exit_info.SetEmsiRequests("ZAP,ZMO");
    ShowPage(7);
    EXPECT_EQ(Row(24), c.a);
    EXPECT_EQ(Row(25), c.b);
  }
}

TEST_F(StatusLineTest, SamePageIsOnlyRedrawnWhenAskedTo) {
  JohnDoe(kit);
  kit.status_line.ShowStatusPage(1);
  kit.exit_info.SetUserName("MARY ROE");
  kit.status_line.ShowStatusPage(1);
  EXPECT_EQ(Row(24).substr(0, 8), "JOHN DOE");
  // 11 is page 1 in its redraw form, which gets past the check for the page already shown.
  kit.status_line.ShowStatusPage(11);
  EXPECT_EQ(Row(24).substr(0, 8), "MARY ROE");
}

TEST_F(StatusLineTest, OtherPageNumbersDoNothing) {
  ShowPage(3);
  const std::string a = Row(24), b = Row(25);
  // Numbers above 10 lose 10 first: 21, 30 and 255 become 11, 20 and 245, still beyond the last
  // page, and 0 lies below the first.
  for (std::uint8_t p : {0, 21, 30, 255}) {
    SCOPED_TRACE(static_cast<int>(p));
    kit.status_line.ShowStatusPage(p);
    EXPECT_EQ(kit.exit_info.StatusLinePage(), 3);
    EXPECT_EQ(Row(24), a);
    EXPECT_EQ(Row(25), b);
  }
}

// The status line covers what the door drew on lines 24 and 25 and gives it back when it goes.
TEST_F(StatusLineTest, NoStatusLineGivesTheDoorAll25LinesAsItDrewThem) {
  ScreenGrid& cells = kit.screen.Local().Cells();
  // Drawn before the first page, because the door's two lines are copied just once, when something
  // first covers them.
  cells.At(1, 24) = {'D', 0x4E};
  cells.At(80, 25) = {0xDB, 0x21};
  ShowPage(2);
  EXPECT_EQ(At(1, 24).attribute, kStatus);
  // Going from one page to another must not copy again, or page 2's text would come back as the
  // door's.
  ShowPage(5);
  kit.screen.LocalGotoXY(7, 12);
  kit.status_line.ShowStatusPage(10);
  EXPECT_EQ(kit.exit_info.StatusLinePage(), 10);
  EXPECT_EQ(Row(24), Columns({{1, "D"}}));
  EXPECT_EQ(Row(25), Columns({{80, "\xdb"}}));
  EXPECT_EQ(At(1, 24), (Cell{'D', 0x4E}));
  EXPECT_EQ(At(80, 25), (Cell{0xDB, 0x21}));
  EXPECT_EQ(At(2, 24).attribute, 7);
  EXPECT_EQ(kit.screen.Local().Window(), (TextWindow{1, 1, 80, 25}));
  EXPECT_EQ(fake.console.cursor, (ScreenPosition{7, 12}));

  kit.screen.LocalGotoXY(9, 25);
  kit.status_line.ShowStatusPage(1);
  EXPECT_EQ(kit.screen.Local().Window(), (TextWindow{1, 1, 80, 23}));
  EXPECT_EQ(fake.console.cursor, (ScreenPosition{9, 23}));
  EXPECT_EQ(At(1, 24).attribute, kStatus);
}

// With the status line already off, the door may be using lines 24 and 25: a redraw of page 10
// must leave them alone.
TEST_F(StatusLineTest, RedrawOfNoStatusLineLeavesTheBottomLines) {
  kit.screen.Local().Cells().At(1, 25) = {'X', 0x0C};
  kit.screen.LocalGotoXY(3, 25);
  // 20 is page 10 in its redraw form, so the call does run. Nothing covers the lines, so no kept
  // copy exists to put back; writing one anyway would blank the door's X.
  kit.status_line.ShowStatusPage(20);
  EXPECT_EQ(kit.screen.Local().Cells().At(1, 25), (Cell{'X', 0x0C}));
  EXPECT_EQ(kit.screen.Local().Window(), (TextWindow{1, 1, 80, 25}));
  EXPECT_EQ(kit.screen.Local().Cursor(), (ScreenPosition{3, 25}));
}

// The whole screen saved and restored around a DOS shell with a page shown: the page comes back
// over the door's lines, and F10 afterwards still gives those lines back.
TEST_F(StatusLineTest, TheDoorsLinesOutliveASaveAndRestoreOfTheScreen) {
  kit.screen.Local().Cells().At(3, 25) = {'d', 0x07};
  ShowPage(1);
  ScreenSaveBlock saved = kit.screen.SaveScreenArea(1, 1, 80, 25);
  // Ends the covering, and the clear that follows wipes the door's cells, so from here the "d" can
  // return only by way of the saved block.
  kit.status_line.ShowStatusPage(10);
  kit.screen.LocalClear();
  kit.screen.RestoreScreenArea(std::move(saved));
  EXPECT_EQ(kit.exit_info.StatusLinePage(), 1);
  EXPECT_EQ(At(3, 25).attribute, kStatus);
  kit.status_line.ShowStatusPage(10);
  EXPECT_EQ(At(3, 25), (Cell{'d', 0x07}));
}

TEST_F(StatusLineTest, ScreenWriteAtCutsAtTheRowsEnd) {
  kit.screen.LocalGotoXY(4, 5);
  kit.screen.CurrentAttribute = 0x1F;
  // Columns 76 to 80 hold five of the ten characters. The write does not pad, so column 75 keeps
  // its own attribute.
  kit.status_line.ScreenWriteAt(76, 24, "ABCDEFGHIJ", 0x2E);
  // A start outside the screen, by row here and by column in the next call, is dropped whole
  // rather than wrapped or clipped.
  kit.status_line.ScreenWriteAt(1, 26, "off the screen", 0x2E);
  kit.status_line.ScreenWriteAt(81, 25, "off the screen", 0x2E);
  kit.status_line.ScreenWriteAt(1, 1, "T", 0x2E);
  EXPECT_EQ(Row(24), Columns({{76, "ABCDE"}}));
  EXPECT_EQ(Row(25), Columns({}));
  EXPECT_EQ(Row(1), Columns({{1, "T"}}));
  EXPECT_EQ(At(76, 24).attribute, 0x2E);
  EXPECT_EQ(At(75, 24).attribute, 7);
  EXPECT_EQ(fake.console.cursor, (ScreenPosition{4, 5}));
  EXPECT_EQ(kit.screen.CurrentAttribute, 0x1F);
}

TEST(CallerAge, CountsWholeYearsFromTheBirthDate) {
  struct Case {
    std::string_view birth;
    std::uint16_t year;
    std::uint8_t month, day;
    int age;
  };
  // The two-digit year is first put in the current century and moved back 100 years if that lies
  // in the future: in 2026, 60 gives 2060 and so 1960, while 05 stays 2005. In the last case the
  // sum is 2026 - 2026 - 1 = -1, which is held at 0; cast straight to a byte it would read 255.
  const std::vector<Case> cases{
      {"04-10-60", 1995, 4, 9, 34},    // the day before the birthday
      {"04-10-60", 1995, 4, 10, 35},   // the birthday
      {"03-31-60", 1995, 4, 9, 35},    // an earlier month
      {"13-10-60", 1995, 4, 9, 0},     // month 13
      {"04-32-60", 1995, 4, 9, 0},     // day 32
      {"", 1995, 4, 9, 0},             // no birth date at all
      {"04-10-60", 2026, 12, 22, 66},  // born last century, seen this century
      {"01-05-05", 2026, 12, 22, 21},  // born this century
      {"12-23-26", 2026, 12, 22, 0},   // born this year, later in it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.birth) + " on " + std::to_string(c.year));
    FakeKit fake;
    fake.clock.SetDate(c.year, c.month, c.day, 0);
    fake.kit.exit_info.SetBirthDate(c.birth);
    EXPECT_EQ(fake.kit.status_line.CallerAge(), c.age);
  }
}

TEST(Unscramble, UndoesTheStoredForm) {
  struct Case {
    std::string_view stored;
    std::string_view text;
  };
  // Each character is the stored byte XORed with the stored byte before it and its position: 0x4A
  // ^ 0x03 ^ 1 is H. The length byte takes part in the first one, so the same 0x4A behind a length
  // of 5 gives N. The single NUL needs its explicit size, as a view made from the bare literal
  // would be empty and repeat the first case.
  const std::vector<Case> cases{
      {"", ""},
      {std::string_view("\x00", 1), ""},
      {"\x03\x4A\x21\x03", "Hi!"},
      {"\x05\x4A\x21", "Ni"},  // a length byte beyond the characters stored
  };
  for (const Case& c : cases) EXPECT_EQ(Unscramble(c.stored), c.text);
}

}  // namespace
}  // namespace kevo
