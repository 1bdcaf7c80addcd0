// The call monitor: the kit's watch over the call, run at the start of every key poll. Each run
// counts the BIOS timer ticks since the last run, ends the call when the caller's carrier is gone
// (or the terminal hung up), counts the caller's time down one minute per 1092 ticks and ends the
// call when it is used up, and keeps the live fields of the status line current: the minutes left
// on page 1 and the clock on page 4.
#pragma once

#include <cstdint>

namespace kevo {

class Kit;

// The kit holds one as Kit::call_watch.
class CallWatch {
 public:
  explicit CallWatch(Kit& kit) : kit_(kit) {}
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  // One run. Does not return when it ends the call. A run asked for inside one of its own steps
  // (the warnings it writes poll the keys, and every key poll asks for a run) does nothing: the
  // step in progress counts on, and nothing is counted twice.
  void CallMonitor();
  // Adds the ticks since the last count to the inactivity count and, unless the time is frozen,
  // to the minute count. The first count, and an interval across midnight, add nothing.
  void CountTicks();
  // Gives the caller n more minutes (n > 0) or takes -n away, one minute per step, with a run of
  // the monitor after each step.
  void AdjustTime(std::int16_t n);
  // The BIOS ticks until a run has something to do: the next minute of call time (none while the
  // time is frozen) or the page-4 clock's next minute.
  std::uint32_t TicksUntilDue() const;

  std::uint32_t LastTickCount = 0;  // BIOS ticks at the previous count; 0 before the first
  std::uint16_t MinuteTicks = 0;    // ticks counted towards the next minute of call time
  bool TimeFrozen = false;          // set while an external program runs: no call time counted
  // How long the call clock has stood still for external programs in this run, on the monotonic
  // clock: a wait of the door's own leaves that time out too.
  std::int64_t FrozenMilliseconds = 0;
  std::uint16_t ShownMinutes = 0;  // minutes left last drawn on status page 1
  bool ShownWantsChat = false;     // the chat marker last drawn on status page 1
  std::uint32_t ClockShownAt = 0;  // BIOS ticks when the page-4 clock was last drawn

 private:
  void CheckCarrier();
  void CountCallMinutes();
  void UpdateLiveFields();
  void WriteMinutesLeft();
  void WriteClock(std::uint32_t now);

  Kit& kit_;
  bool running_ = false;
};

}  // namespace kevo
