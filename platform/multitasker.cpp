#include "platform/multitasker.h"

#include <poll.h>

#include <algorithm>

namespace kevo {

void PollMultitasker::ReleaseTimeSlice(std::uint32_t longest_milliseconds) {
  std::vector<pollfd> fds;
  fds.reserve(watched_.size());
  for (int fd : watched_) fds.push_back(pollfd{fd, POLLIN, 0});
  // An interrupted wait (a signal) simply ends the slice early.
  ::poll(fds.data(), fds.size(), static_cast<int>(longest_milliseconds));
}

void PollMultitasker::WatchDescriptor(int fd) {
  if (std::find(watched_.begin(), watched_.end(), fd) == watched_.end()) watched_.push_back(fd);
}

void PollMultitasker::UnwatchDescriptor(int fd) {
  watched_.erase(std::remove(watched_.begin(), watched_.end(), fd), watched_.end());
}

}  // namespace kevo
