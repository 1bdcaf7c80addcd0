// The multitasker port: giving the processor back while the door waits. The POSIX form waits in
// poll on the descriptors that bring input (the local console, the caller link) for as long as
// the kit has nothing due, so a waiting door costs almost no processor time and a key still shows
// at once.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

namespace kevo {

// The longest that one wait lasts when the waiter has no deadline of its own, so that what the
// wait cannot watch (a serial line's carrier, a signal that comes just before the wait) is seen
// soon.
constexpr std::uint32_t kLongestWaitMilliseconds = 500;

class Multitasker {
 public:
  virtual ~Multitasker() = default;
  // True when releasing the time slice gives the processor to others.
  virtual bool Present() const = 0;
  // Returns when a watched descriptor has input or a signal arrives, and at the latest after
  // longest_milliseconds.
  virtual void ReleaseTimeSlice(std::uint32_t longest_milliseconds) = 0;
  // The console and the caller link watch their input descriptors while they are open.
  virtual void WatchDescriptor(int fd) = 0;
  virtual void UnwatchDescriptor(int fd) = 0;
  // A watched descriptor that waits for room to write (a viewer's socket that is full) ends the
  // wait also when it has room, until the watch is turned off again.
  virtual void WatchRoom(int fd, bool watch) = 0;
};

class PollMultitasker : public Multitasker {
 public:
  bool Present() const override { return true; }
  void ReleaseTimeSlice(std::uint32_t longest_milliseconds) override;
  void WatchDescriptor(int fd) override;
  void UnwatchDescriptor(int fd) override;
  void WatchRoom(int fd, bool watch) override;

 private:
  std::vector<pollfd> watched_;
};

}  // namespace kevo
