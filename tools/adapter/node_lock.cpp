/*
 * Locks single bytes of NODES.LCK through one descriptor that a NodeLocks object owns. Open makes
 * it, Take locks a node's byte without waiting, and closing the descriptor lets that byte go.
 * Steps borrows the same descriptor for byte 0 and does wait, so the NodeLocks must outlive it.
 */
#include "tools/adapter/node_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kevo {

namespace {

constexpr int kHighestNode = 255;

struct flock ByteLock(short type, int byte) {
  // Zeroed first because the F_OFD_ commands demand an l_pid of 0.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return lock;
}

bool TryLock(int fd, int byte) {
  struct flock lock = ByteLock(F_WRLCK, byte);
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

ValueOrReason<NodeLocks> NodeLocks::Open(const std::string& state_directory) {
  const std::string path = state_directory + "/NODES.LCK";
  int fd;
  do {
    // O_CLOEXEC keeps the started door from inheriting the descriptor and, with it, the node's
    // lock.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Reason{"cannot open " + path + ": " + std::strerror(errno)};
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return Reason{path + " is not a regular file"};
  }
  return NodeLocks(fd);
}

NodeLocks::NodeLocks(NodeLocks&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

NodeLocks& NodeLocks::operator=(NodeLocks&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

NodeLocks::~NodeLocks() {
  if (fd_ >= 0) ::close(fd_);
}

ValueOrReason<std::uint8_t> NodeLocks::Take(std::uint8_t node, bool may_move) {
  if (TryLock(fd_, node)) return node;
  if (!may_move) {
    return Reason{"node " + std::to_string(node) +
                  " is busy with another call, and the drop file names that node"};
  }
  for (int step = 1; step < kHighestNode; ++step) {
    // Wraps within 1 to 255, so byte 0 is not tried: from node 254, step 1 gives 255 and step 2
    // gives 1.
    const int next = (node - 1 + step) % kHighestNode + 1;
    if (TryLock(fd_, next)) return static_cast<std::uint8_t>(next);
  }
  return Reason{"every node from 1 to 255 is busy with another call"};
}

bool NodeLocks::HeldElsewhere(std::uint8_t node) const {
  // Locks held through this same descriptor do not conflict with the query, so this call's own
  // node reads as free.
  struct flock lock = ByteLock(F_WRLCK, node);
  return ::fcntl(fd_, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

NodeLocks::Steps::Steps(const NodeLocks& locks) : fd_(locks.fd_) {
  struct flock lock = ByteLock(F_WRLCK, 0);
  while (::fcntl(fd_, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
  }
}

NodeLocks::Steps::~Steps() {
  struct flock lock = ByteLock(F_UNLCK, 0);
  ::fcntl(fd_, F_OFD_SETLK, &lock);
}

}  // namespace kevo
