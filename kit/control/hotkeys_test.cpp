/*
 * Runs the sysop's hotkey procedures against a faked console, caller's link, clock and process
 * runner, then checks the caller's output, the screen, the log and the call's records. A test sets
 * up record and the system files first, because Start installs the hotkeys and then takes the call
 * with what it finds there. After that a test either feeds scan codes to the console and polls,
 * which takes the path through HotkeyTable, or calls a procedure directly. Procedures that may end
 * the program run inside EndCode, which gives the exit code, or nullopt when the procedure came
 * back.
 */
#include "kit/control/hotkeys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "kit/call/door_kit.h"
#include "kit/call/ra_records.h"
#include "kit/call/taken_call_fixture.h"
#include "kit/control/key_input.h"
#include "kit/io/screen.h"

namespace kevo {
namespace {

using Words = std::vector<std::string>;

// The hotkeys installed, the log and PageStat.RA in ra/, display files in the start directory,
// the status line off.
class HotkeyTest : public TakenCallFixture {
 protected:
  HotkeyTest() {
    // These values are the baseline of the numbers below: with 10 minutes elapsed, a daily limit
    // of 90 leaves 80. They go into record before TakeCall, so a test body can still replace one
    // ahead of Start.
    record.SetSecurityLevel(10);
    record.SetElapsedMinutes(10);
    record.SetStatusLinePage(kNoStatusLinePage);
    kit.state.ProgramDirectory = kit.state.StartDirectory;
    kit.config_ra.SetLogFilePath(fake.directory.Path("ra/RA.LOG"));
  }

  void Start() {
    // Fills TimeLeftHook with WarnTimeLeft, which writes the time-exceeded text when the minutes
    // left reach 0.
    kit.keys.InstallWarningHooks();
    InstallSysopHotkeys(kit);
    TakeCall();
  }

  std::string Log() { return ReadSystem("RA.LOG"); }
  // Screen line 24 or 25 as the console shows it.
  std::string Row(int row) { return fake.console.RowText(row); }
  // The text may have at most 80 characters: the subtraction is unsigned and would wrap for a
  // longer one.
  static std::string Padded(std::string text) { return text + std::string(80 - text.size(), ' '); }
};

TEST_F(HotkeyTest, TheTableHoldsTheSysopKeysAndNothingElse) {
  Start();
  std::set<int> expected = {16, 24, 31, 34, 35, 36, 38, 49, 72, 80};
  for (int scan = 104; scan <= 113; ++scan) expected.insert(scan);
  // Walks all 151 slots, so that a procedure in an unexpected slot fails the test just as a
  // missing one does.
  for (int scan = 0; scan < static_cast<int>(kHotkeySlots); ++scan) {
    EXPECT_EQ(static_cast<bool>(kit.keys.HotkeyTable[scan]), expected.count(scan) == 1) << scan;
  }
}

TEST_F(HotkeyTest, AltCAndAltEReachTheDoorAndAltQEndsTheProgram) {
  Start();
  // The length is passed because the text starts with #0, where a plain C string would end. 0x2e
  // is 46 (Alt-C) and 0x12 is 18 (Alt-E); their slots are empty, so RunHotkeyOrPass appends #0 and
  // the scan code to LocalKeyBuffer.
  fake.console.Feed(std::string("\0\x2e\0\x12", 4));
  std::string read;
  while (kit.keys.KitKeyPressed()) read += kit.keys.KitReadKey();
  EXPECT_EQ(read, std::string("\0\x2e\0\x12", 4));
  fake.console.Feed(std::string("\0\x10", 2));
  // 0x10 is 16, Alt-Q. The poll itself runs the hotkey, so the program ends before any key is
  // read.
  EXPECT_EQ(EndCode([&] { kit.keys.KitKeyPressed(); }), 0);
}

TEST_F(HotkeyTest, HangUpEndsALocalCallAtOnceAndARemoteOneWhenTheCarrierGoes) {
  record.SetBaudRate(0);
  Start();
  EXPECT_EQ(EndCode([&] { HangUpHotkey(kit); }), 0);

  // EndCode has caught the end of the local call, so the same kit is now turned into a remote call
  // by hand.
  kit.exit_info.SetBaudRate(2400);
  kit.state.LocalCall = false;
  kit.fossil.SelectPort(kit.exit_info.UserName());
  // On a remote call the procedure returns after lowering DTR; the end comes from the next
  // CallMonitor, which finds the carrier gone and logs it.
  EXPECT_EQ(EndCode([&] { HangUpHotkey(kit); }), std::nullopt);
  EXPECT_EQ(link.events.back(), "dtr off");
  EXPECT_EQ(EndCode([&] { kit.call_watch.CallMonitor(); }), 0);
  EXPECT_NE(Log().find("Carrier lost."), std::string::npos);
}

TEST_F(HotkeyTest, LockOutShowsTheNoticeAndLeavesNoAccessAndNoTime) {
  for (bool display_file : {true, false}) {
    SCOPED_TRACE(display_file);
    if (display_file) WriteStart("LOCKOUT.ASC", "Gone fishing.\r\n");
    link.carrier = true;  // back after the first lock-out's hang-up
    Start();
    // Drops what Start wrote, so that position 0 below is the first thing the lock-out itself
    // sends.
    output = {};
    EXPECT_EQ(EndCode([&] { LockOutHotkey(kit); }), 0);
    EXPECT_EQ(output.text().find("`a255:`a7:"), 0u);
    const bool texted = output.text().find(
                            "Sorry, but your access to this system has been "
                            "suspended by the sysop.\r\n") != std::string::npos;
    EXPECT_EQ(texted, !display_file);
    EXPECT_EQ(output.text().find("Gone fishing.") != std::string::npos, display_file);
    EXPECT_EQ(kit.exit_info.SecurityLevel(), 0);
    EXPECT_EQ(kit.exit_info.TimeLimit(), 0);
    // The 30 minutes left are moved to the elapsed ones: 10 + 30 = 40.
    EXPECT_EQ(kit.exit_info.ElapsedMinutes(), 40);
    EXPECT_EQ(link.events, (Words{"purge", "dtr off"}));
    EXPECT_NE(Log().find("User disconnected after lockout message.\r\n"), std::string::npos);
    // The second round needs the file gone, or the language text would not be shown in its place.
    std::remove(fake.directory.Path("node1/LOCKOUT.ASC").c_str());
  }
}

TEST_F(HotkeyTest, TheTimeKeysGiveAndTakeAMinuteAndShowPageOne) {
  Start();
  MoreTimeHotkey(kit);
  // The minute moves between the two counters: 30 + 10 before and 31 + 9 after both make 40.
  EXPECT_EQ(kit.exit_info.TimeLimit(), 31);
  EXPECT_EQ(kit.exit_info.ElapsedMinutes(), 9);
  EXPECT_EQ(kit.exit_info.StatusLinePage(), 1);
  EXPECT_NE(Row(25).find("Time: 31 mins"), std::string::npos);

  // Down gives up the ticks already counted towards the next minute.
  fake.clock.Advance(50 * 1000);
  // 50 seconds are about 910 ticks at 18.2 a second, fewer than the 1092 of a full minute. The
  // monitor therefore counts them without taking a minute, and the drop from 31 to 30 below is the
  // hotkey's alone.
  kit.call_watch.CallMonitor();
  ASSERT_GT(kit.call_watch.MinuteTicks, 900);
  LessTimeHotkey(kit);
  EXPECT_EQ(kit.exit_info.TimeLimit(), 30);
  EXPECT_EQ(kit.exit_info.ElapsedMinutes(), 10);
  EXPECT_EQ(kit.call_watch.MinuteTicks, 0);
  EXPECT_NE(Row(25).find("Time: 30 mins"), std::string::npos);
}

TEST_F(HotkeyTest, DownWithOneMinuteLeftEndsTheCall) {
  record.SetTimeLimit(1);
  Start();
  EXPECT_EQ(EndCode([&] { LessTimeHotkey(kit); }), 0);
  EXPECT_EQ(kit.exit_info.TimeLimit(), 0);
  EXPECT_NE(output.text().find("Sorry, daily time limit exceeded -- call back tomorrow."),
            std::string::npos);
}

TEST_F(HotkeyTest, SysopNextTurnsTheFlagOverOnPageOne) {
  Start();
  SysopNextHotkey(kit);
  EXPECT_TRUE(kit.exit_info.SysopNext());
  // The offset counts from 0, so the flag stands in columns 39 to 42.
  EXPECT_EQ(Row(25).substr(38, 4), "[SN]");
  SysopNextHotkey(kit);
  EXPECT_FALSE(kit.exit_info.SysopNext());
  EXPECT_EQ(Row(25).substr(38, 4), "    ");
}

TEST_F(HotkeyTest, ThePagingPromptWritesTheChosenMode) {
  struct Case {
    std::string keys;
    const char* written;  // PageStat.RA afterwards; "" when not written
  } cases[] = {
      {"n", "3\r\n"},
      {"H", "1\r\n"},
      {"xo", "2\r\n"},
      {std::string("\0\x23", 2) + "\x1b", ""},  // Alt-H (scan code '#') is no answer
      {"\x1b", ""},
  };
  Start();
  // With the status line off the door has drawn on line 24; the prompt takes the line while it
  // asks and gives it back as the door drew it.
  kit.screen.LocalGotoXY(1, 24);
  kit.screen.LocalWrite("The door's line 24");
  for (const Case& c : cases) {
    // Each case starts without the file, so an empty result shows that this prompt wrote nothing,
    // not that an earlier mode was kept.
    std::remove(fake.directory.Path("ra/PageStat.RA").c_str());
    fake.console.Feed(c.keys);
    PagingHotkey(kit);
    EXPECT_EQ(ReadSystem("PageStat.RA"), c.written) << c.keys;
    EXPECT_TRUE(fake.console.keys.empty());
    // The prompt is off the screen again once the procedure returns, so its text is checked as it
    // stood when the last key was read.
    EXPECT_EQ(fake.console.RowTextAtLastKey(24),
              Padded("Paging options: Paging Hours/Off/oN. (H/O/N)"));
    EXPECT_EQ(fake.console.RowTextAtLastKey(25), Padded(""));
    EXPECT_EQ(fake.console.grid_at_last_key.At(1, 24).attribute, kit.status_line.StatusColour());
    EXPECT_EQ(Row(24), Padded("The door's line 24")) << c.keys;
  }
}

TEST_F(HotkeyTest, TheSecurityPromptTakesANewLevel) {
  LimitsRecord limits;
  // The single record gives level 25 a limit of 90 minutes, 80 after the 10 elapsed. Level 30 has
  // no record of its own and takes this one; levels below 25 find none and get 1 minute. In
  // "65536" the last digit would pass the 16-bit maximum of 65535 and is ignored, leaving 6553.
  limits.SetSecurityLevel(25);
  limits.SetDailyMinutes(90);
  WriteSystem("LIMITS.RA", ImageBytes(limits));
  struct Case {
    std::uint16_t level;
    std::string keys;
    std::uint16_t new_level, time_limit;
    const char* last_prompt;
  } cases[] = {
      {10, "25\r", 25, 80, "Enter new security: 25_"},
      {30, "\r", 30, 80, "Enter new security: 30_"},  // applied as it is: limits again
      {10, "7\x1b", 10, 30, "Enter new security: 7_"},
      {10, "65536\r", 6553, 80, "Enter new security: 6553_"},
      {123, "\b\b5\r", 15, 1, "Enter new security: 15_"},
      {10, "x9\r", 9, 1, "Enter new security: 9_"},  // below every record: 1 minute
      {10, std::string("\0\x30\r", 3), 0, 1, "Enter new security: 0_"},  // Alt-B gives '0'
  };
  Start();
  for (const Case& c : cases) {
    kit.exit_info.SetSecurityLevel(c.level);
    // Restored for each case, so that the ESC case can show 30 minutes left untouched although 7
    // was already typed.
    kit.exit_info.SetTimeLimit(30);
    fake.console.Feed(c.keys);
    SecurityHotkey(kit);
    EXPECT_EQ(kit.exit_info.SecurityLevel(), c.new_level) << c.keys;
    EXPECT_EQ(kit.exit_info.TimeLimit(), c.time_limit) << c.keys;
    EXPECT_EQ(fake.console.RowTextAtLastKey(24), Padded(c.last_prompt)) << c.keys;
    EXPECT_TRUE(fake.console.keys.empty());
  }
}

TEST_F(HotkeyTest, LineNoiseDrawsOftenControlsButNoCodes) {
  struct Case {
    std::vector<std::uint8_t> draws;  // for one character, repeated
    char written;
  } cases[] = {
      {{200, 100, 50}, 50},    // above 32: two more draws at most
      {{40, 5}, 5},            // a control character stops the draws
      {{0}, 0},                // NUL is noise too
      {{1, 7}, 7},             // ^A starts again
      {{96, 24, 22, 10}, 10},  // a backquote, ^X and ^V start again
      {{33, 33, 33}, 33},
  };
  Start();
  for (const Case& c : cases) {
    output = {};
    std::size_t next = 0;
    // Hands out the case's draws in a circle, so each of the 51 characters meets the same sequence
    // as long as it uses up one whole round.
    LineNoiseHotkey(kit, [&] { return c.draws[next++ % c.draws.size()]; });
    EXPECT_EQ(output.text(), std::string(51, c.written)) << int(c.written);
    // A draw too many or too few per character would leave a remainder. With {200, 100, 50} the
    // count is 51 * 3 = 153, and 153 % 3 is 0.
    EXPECT_EQ(next % c.draws.size(), 0u);
  }
}

TEST_F(HotkeyTest, TheDosShellRunsComspecAndPutsTheScreenBack) {
  fake.environment.Set("COMSPEC", "/bin/sh");
  Start();
  kit.door_kit.ShellEnterText = "\r\nenter\r\n";
  kit.door_kit.ShellReturnText = "\r\nback\r\n";
  kit.status_line.ShowStatusPage(3);
  kit.screen.LocalWrite("door screen");
  // Taken with status page 3 and the door's text in place, to be compared after the shell has
  // cleared and used the screen.
  const ScreenGrid before = kit.screen.Local().Cells();
  // Called while the shell would be running, the one moment when the enter text is out, the return
  // text is not, and the cleared screen can be seen.
  fake.processes.program = [&](const ProgramRun&) {
    EXPECT_EQ(output.text(), "\r\nenter\r\n");
    EXPECT_EQ(fake.console.grid, ScreenGrid{});  // the shell starts on a clear screen
  };
  DosShellHotkey(kit);
  ASSERT_EQ(fake.processes.runs.size(), 1u);
  EXPECT_EQ(fake.processes.runs[0].program, "/bin/sh");
  EXPECT_TRUE(fake.processes.runs[0].arguments.empty());
  EXPECT_EQ(output.text(), "\r\nenter\r\n\r\nback\r\n");
  EXPECT_EQ(kit.exit_info.StatusLinePage(), 3);
  EXPECT_EQ(kit.screen.Local().Cells(), before);
}

TEST_F(HotkeyTest, TheSysopCommandsRunWhatConfigRaHolds) {
  struct Case {
    int k;
    const char* command;
    const char* output;  // what the door writes
    Words run;           // the program and its arguments; empty when nothing runs
  } cases[] = {
      {3, "", "", {}},
      {1, "   ", "", {}},
      {2, "?menu", "", {}},
      {4, "#NEWS", "Today's news.", {}},
      {10, "  TOOL.SH *N *T  ", "\r\n", {"TOOL.SH", "1", "30"}},
  };
  WriteStart("NEWS.ASC", "Today's news.");
  Start();
  for (const Case& c : cases) {
    // Hotkey commands count from 1 and the configuration's entries from 0, so command 10 is entry
    // 9.
    kit.config_ra.SetSysopCommand(static_cast<std::size_t>(c.k - 1), c.command);
    output = {};
    fake.processes.runs.clear();
    SysopCommandHotkey(kit, c.k);
    // An empty expected text is found in any output, so those cases rest on the exact comparison
    // further down.
    EXPECT_NE(output.text().find(c.output), std::string::npos) << c.command;
    if (c.run.empty()) {
      EXPECT_TRUE(fake.processes.runs.empty()) << c.command;
      if (std::string(c.output).empty()) {
        EXPECT_EQ(output.text(), "") << c.command;
      }
      continue;
    }
    ASSERT_EQ(fake.processes.runs.size(), 1u);
    // Program and arguments are joined into one list for a single comparison: "  TOOL.SH *N *T  "
    // loses its outer blanks, and *N and *T arrive as 1 and 30.
    Words run = {fake.processes.runs[0].program};
    for (const std::string& word : fake.processes.runs[0].arguments) run.push_back(word);
    EXPECT_EQ(run, c.run);
  }
}

}  // namespace
}  // namespace kevo
