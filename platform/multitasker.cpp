/*
 * Ends a wait early through poll on a list that holds each descriptor at most once, which the
 * watch calls edit between waits.
 */
#include "platform/multitasker.h"

#include <poll.h>

#include <algorithm>

namespace kevo {

void PollMultitasker::ReleaseTimeSlice(std::uint32_t longest_milliseconds) {
  for (pollfd& watched : watched_) watched.revents = 0;
  // An interrupted wait (a signal) simply ends the slice early.
  ::poll(watched_.data(), watched_.size(), static_cast<int>(longest_milliseconds));
}

void PollMultitasker::WatchDescriptor(int fd) {
  auto same = [fd](const pollfd& watched) { return watched.fd == fd; };
  if (std::find_if(watched_.begin(), watched_.end(), same) == watched_.end()) {
    watched_.push_back(pollfd{fd, POLLIN, 0});
  }
}

// This also forgets a room watch: a descriptor watched again starts with POLLIN alone.
void PollMultitasker::UnwatchDescriptor(int fd) {
  std::erase_if(watched_, [fd](const pollfd& watched) { return watched.fd == fd; });
}

// POLLIN stays set either way, and a descriptor that is not watched is ignored.
void PollMultitasker::WatchRoom(int fd, bool watch) {
  for (pollfd& watched : watched_) {
    if (watched.fd == fd) watched.events = static_cast<short>(POLLIN | (watch ? POLLOUT : 0));
  }
}

}  // namespace kevo
