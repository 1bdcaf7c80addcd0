#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <ctime>

namespace kevo {

// The coarse clock (a few milliseconds, read without a system call) is fine enough for ticks of
// 55 ms and hundredths of a second. Local time changes its offset (summer time, a new zone) only
// at whole seconds.
SystemClock::LocalTime SystemClock::ReadLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (now.tv_sec != converted_second_) {
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &converted_);
    converted_second_ = now.tv_sec;
  }
  return LocalTime{converted_, now.tv_nsec / 1000};
}

std::uint32_t SystemClock::BiosTicks() {
  LocalTime local = ReadLocalTime();
  std::uint64_t seconds = static_cast<std::uint64_t>(local.fields.tm_hour) * 3600 +
                          static_cast<std::uint64_t>(local.fields.tm_min) * 60 +
                          static_cast<std::uint64_t>(local.fields.tm_sec % 60);
  return TicksAt(seconds * 1000 + static_cast<std::uint64_t>(local.microseconds / 1000));
}

TimeOfDay SystemClock::Now() {
  LocalTime local = ReadLocalTime();
  return TimeOfDay{static_cast<std::uint8_t>(local.fields.tm_hour),
                   static_cast<std::uint8_t>(local.fields.tm_min),
                   static_cast<std::uint8_t>(local.fields.tm_sec % 60),
                   static_cast<std::uint8_t>(local.microseconds / 10000)};
}

Date SystemClock::Today() {
  LocalTime local = ReadLocalTime();
  return Date{static_cast<std::uint16_t>(local.fields.tm_year + 1900),
              static_cast<std::uint8_t>(local.fields.tm_mon + 1),
              static_cast<std::uint8_t>(local.fields.tm_mday),
              static_cast<std::uint8_t>(local.fields.tm_wday)};
}

void SystemClock::Sleep(std::uint32_t milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// The coarse clock is read without a system call.
std::int64_t SystemClock::MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace kevo
