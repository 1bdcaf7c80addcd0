// A multitasker that counts the time slices given back and lets each one take a fixed time of
// the fake clock, so that a wait that releases the processor ends in a test without sleeping.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/multitasker.h"
#include "tests/fakes/fake_clock.h"

namespace kevo {

class FakeMultitasker : public Multitasker {
 public:
  explicit FakeMultitasker(FakeClock* clock = nullptr, std::uint32_t slice_milliseconds = 5)
      : clock_(clock), slice_milliseconds_(slice_milliseconds) {}

  bool Present() const override { return true; }
  void ReleaseTimeSlice(std::uint32_t longest_milliseconds) override {
    ++releases;
    longest.push_back(longest_milliseconds);
    if (clock_ != nullptr) clock_->Advance(slice_milliseconds_);
    if (during_release) during_release();
  }
  void WatchDescriptor(int fd) override { watched.push_back(fd); }
  void WatchRoom(int, bool) override {}
  void UnwatchDescriptor(int fd) override {
    watched.erase(std::remove(watched.begin(), watched.end(), fd), watched.end());
  }

  int releases = 0;
  std::vector<std::uint32_t> longest;  // the longest wait that each release allowed
  // Runs in each released slice: what the test looks at, or feeds, while the kit waits.
  std::function<void()> during_release;
  std::vector<int> watched;

 private:
  FakeClock* clock_;
  std::uint32_t slice_milliseconds_;
};

}  // namespace kevo
