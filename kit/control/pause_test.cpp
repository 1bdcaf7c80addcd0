/*
 * Checks that Pause lasts about as long as asked while it keeps polling the kit, and that it falls
 * back to a plain delay before the kit has started.
 */
#include "kit/control/pause.h"

#include <gtest/gtest.h>

#include "common/program_end.h"
#include "kit/control/call_watch.h"
#include "kit/control/control_test_kit.h"
#include "kit/control/key_input.h"
#include "kit/kit.h"

namespace kevo {
namespace {

TEST(KitPause, WithTheKitRunningCountsTicksAndPollsTheKit) {
  ControlTestKit t;
  std::uint64_t start = t.clock.MillisecondsSinceMidnight();
  t.link.FeedAfter(300, "k");
  Pause(t.kit, 1000);
  std::uint64_t waited = t.clock.MillisecondsSinceMidnight() - start;
  // 1000 ms is 18 whole ticks of 55 ms; one tick either way is allowed, as a pause can begin in
  // the middle of one.
  EXPECT_GE(waited, 17 * 55u);
  EXPECT_LE(waited, 19 * 55u + 5);
  EXPECT_EQ(t.kit.keys.RemoteKeyBuffer, "k");  // polled, and the key did not end the pause
  EXPECT_GT(t.multitasker.releases, 0);
}

TEST(KitPause, ShortPauseReturnsAtOnceAndNoPauseSpansADay) {
  ControlTestKit t;
  std::uint64_t start = t.clock.MillisecondsSinceMidnight();
  Pause(t.kit, 20);
  EXPECT_EQ(t.clock.MillisecondsSinceMidnight(), start);
  // The pause begins in the day's last second, so it must end shortly after midnight, though the
  // time of day has started again from zero.
  t.clock.SetTime(23, 59, 59, 50);
  t.kit.call_watch.CallMonitor();
  Pause(t.kit, 1000);
  EXPECT_LT(t.clock.MillisecondsSinceMidnight(), 1000u);
}

TEST(KitPause, CarrierLossEndsThePause) {
  ControlTestKit t;
  t.link.carrier = false;
  EXPECT_THROW(Pause(t.kit, 5000), ProgramEnd);
}

TEST(KitPause, BeforeTheKitStartsIsAPlainDelay) {
  ControlTestKit t;
  t.kit.state.KitStarted = false;
  t.link.carrier = false;
  Pause(t.kit, 500);
  EXPECT_EQ(t.clock.SleptMilliseconds(), 500u);
  EXPECT_EQ(t.multitasker.releases, 0);
}

}  // namespace
}  // namespace kevo
