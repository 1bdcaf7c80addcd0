// Timers, delays and the multitasker. A TenthsTimer counts in tenths of a second of the time of
// day and survives one midnight; Pause waits in BIOS ticks and, while the door kit runs, keeps
// polling it so that the call stays watched.
#pragma once

#include <cstdint>

namespace kevo {

class Clock;
class Multitasker;

constexpr std::int32_t kTenthsPerDay = 864000;

struct TenthsTimer {
  std::int32_t deadline = 0;  // tenths of a second since midnight, below kTenthsPerDay
  bool wrapped = false;       // the deadline lies after the next midnight
};

// The time of day in tenths of a second.
std::int32_t TenthsNow(Clock& clock);
void StartTimer(Clock& clock, TenthsTimer& timer, std::int32_t duration_tenths);
bool TimerExpired(Clock& clock, const TenthsTimer& timer);
// Moves the deadline on by the tenths, across one midnight at most.
void ExtendTimer(TenthsTimer& timer, std::int32_t tenths);
// The time until the timer expires; 0 once it has.
std::uint32_t MillisecondsLeft(Clock& clock, const TenthsTimer& timer);

// What a pause does on each pass while the door kit runs: one key poll, which also runs the
// call monitor (its result is of no interest to the pause), and one released time slice that
// lasts at most what is left of the pause.
class KitPoll {
 public:
  virtual ~KitPoll() = default;
  virtual void PollKit() = 0;
  virtual void ReleaseTimeSlice(std::uint32_t longest_milliseconds) = 0;
};

// Waits about the given time. Without a running kit (nullptr) it is the plain delay; with one it
// counts BIOS ticks, polling the kit and releasing the time slice on every pass.
void Pause(Clock& clock, std::uint16_t milliseconds, KitPoll* running_kit);

// The screen and multitasker facts found at program start.
struct MachineInfo {
  std::uint16_t VideoSegment = 0xB800;  // a colour text screen: the kit's cell model
  bool MultitaskerPresent = false;
};

// Run once at program start. The local screen is always the colour cell model, and releasing
// the time slice is a short wait on input, so the multitasker is present whenever the port is.
MachineInfo DetectMultitasker(const Multitasker& multitasker);

}  // namespace kevo
