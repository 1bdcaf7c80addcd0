// How fast a link reads what the caller sends: a budget of bytes that grows with time, up to a
// burst, and that each read spends. Far above any typing or pasting, so a person's keys never wait
// for it; a caller who sends without end is read at the rate, and the kernel's flow control holds
// back the rest, so that bytes that make no key (telnet commands, broken UTF-8) cost little
// processor time however fast they come.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kevo {

class InputRate {
 public:
  static constexpr std::int64_t kBytesPerSecond = 256 * 1024;
  // Half a second of the rate: a door that waits for a key looks at the line at least twice a
  // second, so even a flood it reads only at those looks comes in at the full rate.
  static constexpr std::size_t kBurstBytes = kBytesPerSecond / 2;
  // The time a read's worth (a few kilobytes) takes to come in at the rate.
  static constexpr std::int64_t kRefillMilliseconds = 4096 * 1000 / kBytesPerSecond;

  // Brings the budget up to the time, in the clock's milliseconds; the first call starts the
  // count with a full budget.
  void Refill(std::int64_t now) {
    if (started_ && now > refilled_) {
      const std::int64_t grown = (now - refilled_) * kBytesPerSecond / 1000;
      budget_ = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(kBurstBytes), budget_ + grown));
    }
    if (!started_ || now > refilled_) refilled_ = now;
    started_ = true;
  }
  // What may be read now.
  std::size_t Budget() const { return budget_; }
  void Spend(std::size_t bytes) { budget_ -= std::min(bytes, budget_); }

 private:
  std::size_t budget_ = kBurstBytes;
  std::int64_t refilled_ = 0;
  bool started_ = false;
};

}  // namespace kevo
