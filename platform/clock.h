// The clock port: the PC's day tick count, the time of day, the date, a plain delay, and a
// millisecond count for short intervals.
#pragma once

#include <cstdint>
#include <ctime>

namespace kevo {

// BIOS ticks: 1193182 / 65536 (about 18.2) a second, 0 at local midnight.
constexpr std::uint32_t TicksAt(std::uint64_t milliseconds_since_midnight) {
  return static_cast<std::uint32_t>(milliseconds_since_midnight * 1193182 / 65536000);
}

// The milliseconds that a number of ticks lasts, rounded up.
constexpr std::uint32_t MillisecondsOfTicks(std::uint32_t ticks) {
  return static_cast<std::uint32_t>((std::uint64_t{ticks} * 65536000 + 1193181) / 1193182);
}

// The count the ticks would reach at the next midnight, where they restart from 0.
constexpr std::uint32_t kTicksPerDay = TicksAt(24ull * 3600 * 1000);

struct TimeOfDay {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t hundredths = 0;
};

struct Date {
  std::uint16_t year = 1980;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  std::uint8_t weekday = 2;  // 0 Sunday to 6 Saturday, as DOS counts
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Ticks since local midnight.
  virtual std::uint32_t BiosTicks() = 0;
  virtual TimeOfDay Now() = 0;
  virtual Date Today() = 0;
  // Waits without polling anything.
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // Milliseconds from an arbitrary start, never going back (midnight and clock changes
  // included); a few milliseconds of resolution.
  virtual std::int64_t MonotonicMilliseconds() = 0;
};

// The local clock of the machine. The kit reads the ticks at every key poll, so the conversion to
// local time is made once a second.
class SystemClock : public Clock {
 public:
  std::uint32_t BiosTicks() override;
  TimeOfDay Now() override;
  Date Today() override;
  void Sleep(std::uint32_t milliseconds) override;
  std::int64_t MonotonicMilliseconds() override;

 private:
  struct LocalTime {
    std::tm fields{};
    long microseconds = 0;
  };
  LocalTime ReadLocalTime();

  std::time_t converted_second_ = -1;
  std::tm converted_{};
};

}  // namespace kevo
