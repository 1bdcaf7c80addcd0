// A clock that stands still until the test moves it. Sleep moves it too, so that a plain delay
// returns at once with the time passed.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kevo {

class FakeClock : public Clock {
 public:
  void SetTime(std::uint8_t hour, std::uint8_t minute, std::uint8_t second,
               std::uint8_t hundredths = 0);
  void SetDate(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t weekday);
  // Moves the clock on; past midnight the date moves to the next day.
  void Advance(std::uint64_t milliseconds);
  std::uint64_t MillisecondsSinceMidnight() const { return milliseconds_; }
  std::uint64_t SleptMilliseconds() const { return slept_; }

  std::uint32_t BiosTicks() override { return TicksAt(milliseconds_); }
  TimeOfDay Now() override;
  Date Today() override { return date_; }
  void Sleep(std::uint32_t milliseconds) override;
  std::int64_t MonotonicMilliseconds() override { return elapsed_; }

 private:
  void NextDay();

  std::uint64_t milliseconds_ = 12 * 3600 * 1000;
  std::uint64_t slept_ = 0;
  std::int64_t elapsed_ = 0;  // every Advance, across midnight
  Date date_{2026, 12, 22, 2};
};

}  // namespace kevo
