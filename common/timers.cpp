#include "common/timers.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/multitasker.h"

namespace kevo {
namespace {

constexpr std::uint32_t kMillisecondsPerTick = 55;  // rounded, as DOS programs count

std::int32_t Tenths(const TimeOfDay& time) {
  return time.hour * 36000 + time.minute * 600 + time.second * 10 + time.hundredths / 10;
}

}  // namespace

std::int32_t TenthsNow(Clock& clock) {
  return Tenths(clock.Now());
}

void StartTimer(Clock& clock, TenthsTimer& timer, std::int32_t duration_tenths) {
  std::int32_t deadline = TenthsNow(clock) + duration_tenths;
  timer.wrapped = deadline >= kTenthsPerDay;
  timer.deadline = timer.wrapped ? deadline - kTenthsPerDay : deadline;
}

void ExtendTimer(TenthsTimer& timer, std::int32_t tenths) {
  std::int32_t deadline = timer.deadline + tenths;
  if (deadline >= kTenthsPerDay && !timer.wrapped) {
    deadline -= kTenthsPerDay;
    timer.wrapped = true;
  }
  timer.deadline = std::min(deadline, kTenthsPerDay - 1);
}

// The tenths from the deadline to now: negative before it.
std::int32_t TenthsPastDeadline(Clock& clock, const TenthsTimer& timer) {
  // One reading of the clock, so that the hour and the tenths belong to the same moment.
  TimeOfDay time = clock.Now();
  std::int32_t now = Tenths(time);
  // Until the clock has passed midnight it lies a day before a wrapped deadline.
  if (timer.wrapped && time.hour != 0) now -= kTenthsPerDay;
  return now - timer.deadline;
}

bool TimerExpired(Clock& clock, const TenthsTimer& timer) {
  return TenthsPastDeadline(clock, timer) > 0;
}

// The timer expires in the tenth after its deadline.
std::uint32_t MillisecondsLeft(Clock& clock, const TenthsTimer& timer) {
  std::int32_t past = TenthsPastDeadline(clock, timer);
  return past > 0 ? 0 : static_cast<std::uint32_t>(1 - past) * 100;
}

void Pause(Clock& clock, std::uint16_t milliseconds, KitPoll* running_kit) {
  if (running_kit == nullptr) {
    clock.Sleep(milliseconds);
    return;
  }
  std::uint32_t ticks = (milliseconds + 27u) / kMillisecondsPerTick;
  std::uint32_t last = clock.BiosTicks();
  std::uint32_t passed = 0;
  while (passed < ticks) {
    running_kit->PollKit();
    running_kit->ReleaseTimeSlice(MillisecondsOfTicks(ticks - passed));
    std::uint32_t now = clock.BiosTicks();
    // The counter restarts at midnight; the ticks before it count on.
    passed += now >= last ? now - last : now + kTicksPerDay - last;
    last = now;
  }
}

MachineInfo DetectMultitasker(const Multitasker& multitasker) {
  return MachineInfo{0xB800, multitasker.Present()};
}

}  // namespace kevo
