/*
 * A clock that moves only when a test sets or advances it, or calls Sleep, which advances it
 * without waiting. The time of day is held as milliseconds since midnight, and Advance carries
 * whole days into the date through NextDay. Setting the time or date leaves the elapsed and slept
 * totals alone.
 */
#include "tests/fakes/fake_clock.h"

namespace kevo {
namespace {

constexpr std::uint64_t kMillisecondsPerDay = 24ull * 3600 * 1000;

std::uint8_t DaysInMonth(std::uint16_t year, std::uint8_t month) {
  constexpr std::uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[(month - 1) % 12];
}

}  // namespace

void FakeClock::SetTime(std::uint8_t hour, std::uint8_t minute, std::uint8_t second,
                        std::uint8_t hundredths) {
  // 1:02:03.04 becomes 3,723,040; Now divides that back into 1, 2, 3 and 4.
  milliseconds_ = ((hour * 60ull + minute) * 60 + second) * 1000 + hundredths * 10ull;
}

void FakeClock::SetDate(std::uint16_t year, std::uint8_t month, std::uint8_t day,
                        std::uint8_t weekday) {
  date_ = Date{year, month, day, weekday};
}

void FakeClock::Advance(std::uint64_t milliseconds) {
  elapsed_ += static_cast<std::int64_t>(milliseconds);
  milliseconds_ += milliseconds;
  // A long advance can pass several midnights, each moving the date by one day.
  while (milliseconds_ >= kMillisecondsPerDay) {
    milliseconds_ -= kMillisecondsPerDay;
    NextDay();
  }
}

TimeOfDay FakeClock::Now() {
  std::uint64_t hundredths = milliseconds_ / 10;
  return TimeOfDay{static_cast<std::uint8_t>(hundredths / 360000),
                   static_cast<std::uint8_t>(hundredths / 6000 % 60),
                   static_cast<std::uint8_t>(hundredths / 100 % 60),
                   static_cast<std::uint8_t>(hundredths % 100)};
}

void FakeClock::Sleep(std::uint32_t milliseconds) {
  slept_ += milliseconds;
  Advance(milliseconds);
}

void FakeClock::NextDay() {
  date_.weekday = static_cast<std::uint8_t>((date_.weekday + 1) % 7);
  // February 28 goes to 29 in 2024, but to March 1 in 2023.
  if (++date_.day <= DaysInMonth(date_.year, date_.month)) return;
  date_.day = 1;
  if (++date_.month <= 12) return;
  date_.month = 1;
  ++date_.year;
}

}  // namespace kevo
