#include "kit/control/call_watch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/control_test_kit.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "platform/call_signals.h"
#include "tests/fakes/program_ends.h"

namespace kevo {
namespace {

class CallMonitorTest : public ::testing::Test {
 protected:
  // The exit code when the run ends the program, -1 when it returns.
  int RunMonitor() {
    return EndCode([&] { monitor.CallMonitor(); }).value_or(-1);
  }
  std::string Row(int row) const {
    std::string text;
    for (const Cell& cell : kit.screen.Local().Cells().Row(row)) text += char(cell.character);
    return text;
  }
  const Cell& CellAt(int column, int row) const {
    return kit.screen.Local().Cells().At(column, row);
  }
  std::uint8_t StatusColour() const {
    return std::uint8_t(kit.config_ra.StatusLineForeground() +
                        16 * kit.config_ra.StatusLineBackground());
  }

  ControlTestKit t;
  Kit& kit = t.kit;
  CallWatch& monitor = t.kit.call_watch;
  ExitInfo& record = t.kit.exit_info;
};

TEST_F(CallMonitorTest, MinuteOfCallTimeIs1092Ticks) {
  record.SetElapsedMinutes(10);
  t.PassTicks(1091);
  monitor.CallMonitor();
  EXPECT_EQ(record.TimeLimit(), 60);
  EXPECT_EQ(record.ElapsedMinutes(), 10);
  t.PassTicks(1);
  monitor.CallMonitor();
  EXPECT_EQ(record.TimeLimit(), 59);
  EXPECT_EQ(record.ElapsedMinutes(), 11);
  EXPECT_EQ(monitor.MinuteTicks, 0);
}

TEST_F(CallMonitorTest, MinutesPiledUpWithoutPollsAreWorkedOffOneByOne) {
  record.SetStatusLinePage(8);  // a blank bar: its cells show every redraw
  std::vector<int> hooked;
  std::vector<bool> redrawn_before;
  kit.keys.TimeLeftHook = [&](std::uint16_t left) {
    hooked.push_back(left);
    redrawn_before.push_back(CellAt(1, 25).character == ' ');
    kit.screen.Local().Cells().At(1, 25).character = '#';
  };
  kit.screen.Local().Cells().At(1, 25).character = ' ';
  t.PassTicks(3 * 1092 + 5);
  monitor.CallMonitor();
  EXPECT_EQ(hooked, (std::vector<int>{59, 58, 57}));
  EXPECT_EQ(redrawn_before, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(CellAt(1, 25).character, ' ');  // the third redraw came after the third hook
  EXPECT_EQ(record.TimeLimit(), 57);
  EXPECT_EQ(monitor.MinuteTicks, 5);
}

struct TimeUpCase {
  const char* name;
  std::uint16_t time_limit;
  bool ends;
};

TEST_F(CallMonitorTest, CallEndsWhenTheTimeIsUsedUpOrWentBelowZero) {
  const std::vector<TimeUpCase> cases = {
      {"last minute", 1, true},
      {"two minutes", 2, false},
      {"already 0: wraps below zero", 0, true},
      {"60001 counts as below zero", 60002, true},
      {"60000 does not", 60001, false},
  };
  for (const TimeUpCase& c : cases) {
    record.SetTimeLimit(c.time_limit);
    t.TakeOutput();
    t.PassTicks(1092);
    EXPECT_EQ(RunMonitor(), c.ends ? 0 : -1) << c.name;
  }
}

// Minutes that pass at once are worked off one by one even when the warnings poll the keys, as the
// text device does after each write: the run of the monitor that such a poll asks for inside a
// step counts nothing, so the time ends at 0 and not below.
TEST_F(CallMonitorTest, WarningsThatPollTheKeysDoNotCountMinutesTwice) {
  record.SetTimeLimit(2);
  record.SetElapsedMinutes(10);
  std::vector<int> hooked;
  kit.keys.TimeLeftHook = [&](std::uint16_t left) {
    hooked.push_back(left);
    kit.keys.KitKeyPressed();
  };
  t.PassTicks(5 * kTicksPerMinute);
  EXPECT_EQ(RunMonitor(), 0);
  EXPECT_EQ(record.TimeLimit(), 0);
  EXPECT_EQ(record.ElapsedMinutes(), 12);
  EXPECT_EQ(hooked, (std::vector<int>{1, 0}));
}

// Output for a caller who reads nothing waits with the call watched: the sysop's hotkeys act and
// the monitor ends the call when the time is up. The exit handler's waits poll nothing.
TEST_F(CallMonitorTest, OutputWaitingForTheLineKeepsTheCallWatched) {
  t.link.caller_reads = false;
  t.link.queue_size = 8;
  int hotkey_calls = 0;
  kit.keys.HotkeyTable[16] = [&] { ++hotkey_calls; };
  t.console.Feed(std::string{'\0', char(16)});
  record.SetTimeLimit(1);
  monitor.MinuteTicks = kTicksPerMinute - 18;  // about a second short of the last minute
  EXPECT_EQ(EndCode([&] { kit.fossil.SendString(std::string(20, 'x')); }), 0);
  EXPECT_EQ(hotkey_calls, 1);
  EXPECT_EQ(record.TimeLimit(), 0);

  ControlTestKit ending;
  ending.link.caller_reads = false;
  ending.link.queue_size = 8;
  ending.kit.keys.HotkeyTable[16] = [&] { ++hotkey_calls; };
  ending.console.Feed(std::string{'\0', char(16)});
  ending.kit.fossil.SendString(std::string(5, 'x'));
  ending.kit.fossil.CallEnding();
  ending.kit.fossil.DrainOutput();
  EXPECT_EQ(hotkey_calls, 1);
  EXPECT_EQ(ending.console.keys.size(), 2u);
}

TEST_F(CallMonitorTest, LastMinuteShowsTheTimeExceededText) {
  record.SetTimeLimit(1);
  t.PassTicks(1092);
  EXPECT_EQ(RunMonitor(), 0);
  EXPECT_EQ(record.TimeLimit(), 0);
  EXPECT_EQ(t.TakeOutput(), kit.language.GetText(64) + "\r\n");
}

TEST_F(CallMonitorTest, LostCarrierEndsARemoteCallWithALogLine) {
  t.link.carrier = false;
  EXPECT_EQ(RunMonitor(), 0);
  EXPECT_NE(t.Log().find("Carrier lost.\r\n"), std::string::npos);
}

TEST_F(CallMonitorTest, LocalCallNeverTestsTheCarrier) {
  kit.state.LocalCall = true;
  t.link.carrier = false;
  EXPECT_EQ(RunMonitor(), -1);
  EXPECT_EQ(t.Log(), "");
}

TEST_F(CallMonitorTest, HangupSignalCountsAsLostCarrier) {
  InstallCallSignals();
  raise(SIGHUP);
  EXPECT_EQ(RunMonitor(), 0);
  EXPECT_NE(t.Log().find("Carrier lost.\r\n"), std::string::npos);
  EXPECT_EQ(RunMonitor(), -1);  // the signal was taken
}

TEST_F(CallMonitorTest, IntervalAcrossMidnightCountsNothing) {
  t.clock.SetTime(23, 59, 50);
  monitor.LastTickCount = t.clock.BiosTicks();
  t.clock.SetTime(0, 1, 0);
  monitor.CallMonitor();
  EXPECT_EQ(monitor.MinuteTicks, 0);
  EXPECT_EQ(kit.keys.InactivityTicks, 0);
  t.PassTicks(100);
  monitor.CallMonitor();
  EXPECT_EQ(monitor.MinuteTicks, 100);
}

TEST_F(CallMonitorTest, FrozenTimeCountsInactivityButNotCallTime) {
  monitor.TimeFrozen = true;
  t.PassTicks(2000);
  monitor.CallMonitor();
  EXPECT_EQ(monitor.MinuteTicks, 0);
  EXPECT_EQ(record.TimeLimit(), 60);
  EXPECT_EQ(kit.keys.InactivityTicks, 2000);
}

TEST_F(CallMonitorTest, AdjustTimeStepsOneMinuteAtATimeWithTheMonitor) {
  record.SetElapsedMinutes(5);
  monitor.AdjustTime(3);
  EXPECT_EQ(record.TimeLimit(), 63);
  EXPECT_EQ(record.ElapsedMinutes(), 2);
  monitor.AdjustTime(-63);
  EXPECT_EQ(record.TimeLimit(), 0);
  EXPECT_EQ(record.ElapsedMinutes(), 65);
  t.link.carrier = false;
  EXPECT_THROW(monitor.AdjustTime(1), ProgramEnd);
  EXPECT_EQ(record.TimeLimit(), 1);  // the step came before the run that ended the call
}

TEST_F(CallMonitorTest, PageOneMinutesFieldFollowsTheTimeWithoutARedraw) {
  kit.config_ra.SetStatusLineForeground(14);
  kit.config_ra.SetStatusLineBackground(1);
  record.SetStatusLinePage(1);
  kit.screen.CurrentAttribute = 0x4F;
  kit.screen.Local().Cells().At(1, 25).character = '#';  // outside the field
  monitor.CallMonitor();
  EXPECT_EQ(Row(25).substr(22, 10), "60 mins   ");
  EXPECT_EQ(CellAt(23, 25).attribute, StatusColour());
  EXPECT_EQ(CellAt(1, 25).character, '#');
  EXPECT_EQ(kit.screen.CurrentAttribute, 0x4F);
  kit.screen.Local().Cells().At(23, 25).character = '#';
  monitor.CallMonitor();  // nothing changed: nothing written
  EXPECT_EQ(CellAt(23, 25).character, '#');
  record.SetTimeLimit(7);
  monitor.CallMonitor();
  EXPECT_EQ(Row(25).substr(22, 10), "7 mins    ");
}

TEST_F(CallMonitorTest, PageOneShowsTheChatMarkerWhenTheCallerWantsChat) {
  kit.config_ra.SetChatMarkerForeground(12);
  kit.config_ra.SetChatMarkerBackground(0);
  record.SetStatusLinePage(1);
  monitor.CallMonitor();
  record.SetWantsChat(true);
  monitor.CallMonitor();
  EXPECT_EQ(Row(25).substr(56, 12), "[WANTS CHAT]");
  EXPECT_EQ(CellAt(57, 25).attribute, 12 | 0x80);
}

TEST_F(CallMonitorTest, PageFourClockIsRewrittenAboutOnceAMinute) {
  record.SetStatusLinePage(4);
  monitor.TimeFrozen = true;  // no minute of call time, so no redraw of the whole page
  t.clock.SetTime(14, 7, 30);
  monitor.CallMonitor();
  EXPECT_EQ(Row(24).substr(67, 12), "[Time:14:07]");
  kit.screen.Local().Cells().At(68, 24).character = '#';
  t.PassTicks(1092);
  monitor.CallMonitor();
  EXPECT_EQ(CellAt(68, 24).character, '#');
  t.PassTicks(1);
  monitor.CallMonitor();
  EXPECT_EQ(Row(24).substr(67, 12), "[Time:14:08]");
}

}  // namespace
}  // namespace kevo
