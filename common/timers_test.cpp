/*
 * Checks the tenths timers and the pause with fake clocks instead of real waiting. The timer tests
 * start a timer at a set time, move the clock and ask whether it has expired or how long it has
 * left. For the pause, CountingPoll takes the place of the door kit: Pause calls it on each pass,
 * and it moves the same clock on, which brings the pause to its end.
 */
#include "common/timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "tests/fakes/fake_clock.h"

namespace kevo {
namespace {

TEST(TenthsTimer, ExpiresOnlyOnceTheDeadlineHasPassed) {
  FakeClock clock;
  clock.SetTime(12, 0, 0, 0);
  TenthsTimer timer;
  StartTimer(clock, timer, 300);
  EXPECT_EQ(timer.deadline, 12 * 36000 + 300);
  EXPECT_FALSE(timer.wrapped);
  clock.SetTime(12, 0, 30, 0);
  EXPECT_FALSE(TimerExpired(clock, timer));
  // Nine hundredths round down to no tenth, so the timer is exactly at its deadline, and expiry
  // needs more than that.
  clock.SetTime(12, 0, 30, 9);  // still the deadline's tenth
  EXPECT_FALSE(TimerExpired(clock, timer));
  clock.SetTime(12, 0, 30, 10);
  EXPECT_TRUE(TimerExpired(clock, timer));
}

TEST(TenthsTimer, SurvivesMidnight) {
  FakeClock clock;
  clock.SetTime(23, 59, 50, 0);
  TenthsTimer timer;
  // 23:59:50 is 863900 tenths; with 300 added it is 864200, which is 200 after taking off a day.
  StartTimer(clock, timer, 300);
  EXPECT_TRUE(timer.wrapped);
  EXPECT_EQ(timer.deadline, 200);
  // Before midnight a day is taken off the clock: 23:59:55 becomes -50, which is 250 tenths short
  // of the deadline. In the hour after midnight the time is compared as it is.
  struct Step {
    std::uint8_t hour, minute, second, hundredths;
    bool expired;
  } steps[] = {
      {23, 59, 55, 0, false}, {23, 59, 59, 99, false}, {0, 0, 0, 0, false},
      {0, 0, 20, 0, false},   {0, 0, 20, 10, true},    {0, 30, 0, 0, true},
  };
  for (const Step& s : steps) {
    clock.SetTime(s.hour, s.minute, s.second, s.hundredths);
    // The casts print numbers; a std::uint8_t would be printed as a character.
    EXPECT_EQ(TimerExpired(clock, timer), s.expired)
        << int(s.hour) << ':' << int(s.minute) << ':' << int(s.second) << '.' << int(s.hundredths);
  }
}

// A clock that moves on by one step of a list on every reading of the time.
class SteppingClock : public FakeClock {
 public:
  explicit SteppingClock(std::vector<TimeOfDay> steps) : steps_(std::move(steps)) {}
  // Once the list is used up its last time repeats. The list must not be empty, as size() - 1
  // would wrap round.
  TimeOfDay Now() override { return steps_[std::min(next_++, steps_.size() - 1)]; }

 private:
  std::vector<TimeOfDay> steps_;
  std::size_t next_ = 0;
};

TEST(TenthsTimer, ReadsTheClockOnceWhenMidnightPassesDuringTheCheck) {
  TenthsTimer timer{200, true};  // 30 s started at 23:59:50
  // With one reading the time is a tenth before midnight and the timer has 201 tenths to go.
  // Taking the hour from the second reading and the tenths from the first would make it look long
  // expired.
  SteppingClock clock({{23, 59, 59, 99}, {0, 0, 0, 0}});
  EXPECT_FALSE(TimerExpired(clock, timer));
}

TEST(TenthsTimer, MillisecondsLeftReachZeroWhenTheTimerExpires) {
  for (bool across_midnight : {false, true}) {
    FakeClock clock;
    // Both starts end in 59:59.50, so three seconds cross an hour in one case and midnight in the
    // other.
    clock.SetTime(across_midnight ? 23 : 12, 59, 59, 50);
    TenthsTimer timer;
    StartTimer(clock, timer, 30);
    // 3100 and not 3000, because the timer expires in the tenth after its deadline: (1 + 30) *
    // 100.
    EXPECT_EQ(MillisecondsLeft(clock, timer), 3100u) << across_midnight;
    clock.Advance(3000);
    EXPECT_EQ(MillisecondsLeft(clock, timer), 100u) << across_midnight;
    EXPECT_FALSE(TimerExpired(clock, timer));
    clock.Advance(100);
    EXPECT_EQ(MillisecondsLeft(clock, timer), 0u) << across_midnight;
    EXPECT_TRUE(TimerExpired(clock, timer));
  }
}

TEST(Pause, WithoutTheKitIsThePlainDelay) {
  FakeClock clock;
  // The time is passed on as given, not rounded to ticks.
  Pause(clock, 1234, nullptr);
  EXPECT_EQ(clock.SleptMilliseconds(), 1234u);
}

// A running kit whose every released time slice takes a fixed time of the fake clock.
class CountingPoll : public KitPoll {
 public:
  CountingPoll(FakeClock& clock, std::uint32_t slice_milliseconds)
      : clock_(clock), slice_milliseconds_(slice_milliseconds) {}
  void PollKit() override { ++polls; }
  void ReleaseTimeSlice(std::uint32_t longest_milliseconds) override {
    ++releases;
    longest.push_back(longest_milliseconds);
    // Pause ends only when the tick counter has moved on, so each slice must take time.
    clock_.Advance(slice_milliseconds_);
  }
  int polls = 0;
  int releases = 0;
  std::vector<std::uint32_t> longest;

 private:
  FakeClock& clock_;
  std::uint32_t slice_milliseconds_;
};

// The ticks a pause waited, counted on across midnight.
std::uint32_t TicksPassed(std::uint32_t from, std::uint32_t to) {
  return to >= from ? to - from : to + kTicksPerDay - from;
}

TEST(Pause, WithTheKitCountsTicksPollingAndReleasingOnEveryPass) {
  struct Case {
    std::uint16_t milliseconds;
    // Rounded to the nearest tick of 55 ms: 28 + 27 is 55 and gives one tick, 27 + 27 is 54 and
    // gives none.
    std::uint32_t ticks;
  } cases[] = {{1000, 18}, {200, 4}, {28, 1}, {27, 0}, {20, 0}, {0, 0}};
  for (const Case& c : cases) {
    FakeClock clock;
    CountingPoll poll(clock, 1);
    std::uint32_t start = clock.BiosTicks();
    Pause(clock, c.milliseconds, &poll);
    std::uint32_t waited = TicksPassed(start, clock.BiosTicks());
    EXPECT_GE(waited, c.ticks) << c.milliseconds;
    // One tick of overshoot is allowed, since a slice of 1 ms is far shorter than a tick.
    EXPECT_LE(waited, c.ticks + (c.ticks > 0 ? 1 : 0)) << c.milliseconds;
    EXPECT_EQ(poll.polls, poll.releases);
    // The first slice may last the whole pause.
    if (c.ticks > 0) {
      EXPECT_EQ(poll.longest.front(), MillisecondsOfTicks(c.ticks));
    }
    if (c.ticks == 0) {
      // Without a tick to wait for, the kit is not polled even once.
      EXPECT_EQ(poll.polls, 0) << c.milliseconds;
    }
    EXPECT_EQ(clock.SleptMilliseconds(), 0u);
  }
}

TEST(Pause, SpanningMidnightEndsAfterItsTicks) {
  FakeClock clock;
  clock.SetTime(23, 59, 59, 50);
  CountingPoll poll(clock, 10);
  Pause(clock, 1000, &poll);
  // Started 500 ms before midnight; 18 ticks are about 989 ms.
  std::uint64_t waited = clock.MillisecondsSinceMidnight() + 500;
  // The sum above holds only if the clock has passed midnight.
  EXPECT_EQ(clock.Now().hour, 0);
  // A pause that took the restarted counter for a huge step would end at midnight, after about 500
  // ms, and fail here.
  EXPECT_GE(waited, 988u);
  EXPECT_LT(waited, 1100u);
}

}  // namespace
}  // namespace kevo
