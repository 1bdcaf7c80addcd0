#include "platform/console/snoop_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/multitasker.h"

namespace kevo {
namespace {

// A viewer's socket holds about two screens, so that a viewer that falls behind finds little
// old screen before the newest one.
constexpr int kViewerSendBuffer = 2 * static_cast<int>(kScreenFrameSize);
constexpr std::size_t kReadChunk = 256;
// A lock that a closing door removed just as this door took it is taken afresh, this many times.
constexpr int kLockAttempts = 3;

bool Retry(ssize_t result) {
  return result < 0 && errno == EINTR;
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::string SystemReason(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

// A run directory that is missing is made; one that is there is used as it is, or refused.
std::optional<std::string> SnoopServer::MakeRunDirectory(const std::string& directory) {
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return SystemReason("cannot make the run directory " + directory);
  }
  return RunDirectoryDistrust(directory, ::geteuid());
}

std::optional<std::string> SnoopServer::Open(std::string_view installation, int node) {
  if (listener_ >= 0) return std::nullopt;
  const std::string directory = SnoopRunDirectory(environment_);
  if (std::optional<std::string> refused = MakeRunDirectory(directory)) return refused;
  const std::string path = NodeSocketPath(directory, {std::string(installation), node});
  if (std::optional<std::string> held = LockNode(path + ".lock")) return held;
  path_ = path;
  std::optional<std::string> failed = Listen();
  if (failed) Shut();
  return failed;
}

// The lock is the file at the path when it is taken; a closing door removes its lock while it
// holds it, so a lock taken on a file that is no longer there is taken again.
std::optional<std::string> SnoopServer::LockNode(const std::string& lock_path) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return SystemReason("cannot make the lock " + lock_path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return "another door runs on this node and holds " + lock_path;
      errno = error;
      return SystemReason("cannot lock " + lock_path);
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(lock_path.c_str(), &named) == 0 &&
        SameFile(held, named)) {
      lock_ = fd;
      lock_path_ = lock_path;
      return std::nullopt;
    }
    ::close(fd);
  }
  return "cannot take the lock " + lock_path;
}

// With the node's lock held, a socket already at the path is a dead door's.
std::optional<std::string> SnoopServer::Listen() {
  sockaddr_un address;
  if (!SocketAddress(path_, address)) return "the socket's path " + path_ + " is too long";
  struct stat status {};
  if (::lstat(path_.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) ::unlink(path_.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return SystemReason("cannot make a socket");
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path_.c_str(), 0600) != 0 || ::listen(fd, 8) != 0 ||
      ::lstat(path_.c_str(), &status) != 0) {
    std::string reason = SystemReason("cannot listen on " + path_);
    ::close(fd);
    return reason;
  }
  listener_ = fd;
  device_ = status.st_dev;
  inode_ = status.st_ino;
  multitasker_.WatchDescriptor(listener_);
  return std::nullopt;
}

void SnoopServer::Close() {
  if (listener_ < 0) return;
  Pump();
  Shut();
}

void SnoopServer::Shut() {
  while (!viewers_.empty()) Drop(viewers_.size() - 1);
  if (listener_ >= 0) {
    multitasker_.UnwatchDescriptor(listener_);
    ::close(listener_);
    listener_ = -1;
    struct stat status {};
    if (::lstat(path_.c_str(), &status) == 0 && status.st_dev == device_ &&
        status.st_ino == inode_) {
      ::unlink(path_.c_str());
    }
  }
  if (lock_ >= 0) {
    ::unlink(lock_path_.c_str());
    ::close(lock_);
    lock_ = -1;
  }
  path_.clear();
  lock_path_.clear();
  keys_.clear();
}

void SnoopServer::Present(const ScreenSource& screen) {
  presented_ = &screen;
  ++screen_;
  door_waits_ = false;
  PumpWhenDue();
}

void SnoopServer::BeforeWait() {
  door_waits_ = true;
  Pump();
}

// While the door waits every poll pumps, so that a viewer's key that woke it is taken at once.
bool SnoopServer::KeyWaiting() {
  if (door_waits_) {
    Pump();
  } else {
    PumpWhenDue();
  }
  return !keys_.empty();
}

std::uint8_t SnoopServer::ReadKey() {
  if (keys_.empty()) return 0;
  std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

bool SnoopServer::TakesKeys() const {
  for (const Viewer& viewer : viewers_) {
    if (viewer.state == Viewer::State::kKeys) return true;
  }
  return false;
}

void SnoopServer::PumpWhenDue() {
  if (listener_ < 0) return;
  // With no viewer the clock is looked at only now and then: a viewer that connects while output
  // flows is taken in a few deliveries later.
  if (viewers_.empty() && ++looks_without_viewer_ % kLooksWithoutViewer != 0) return;
  const std::int64_t now = clock_.MonotonicMilliseconds();
  if (now - last_pump_ < kIntervalMilliseconds) return;
  Pump();
}

void SnoopServer::Pump() {
  if (listener_ < 0) return;
  last_pump_ = clock_.MonotonicMilliseconds();
  DropLateHellos();
  if (!viewers_.empty()) RefreshFrame();
  std::vector<pollfd> fds;
  fds.reserve(viewers_.size() + 1);
  fds.push_back({listener_, POLLIN, 0});
  for (const Viewer& viewer : viewers_) {
    fds.push_back({viewer.fd, static_cast<short>(POLLIN | (SendDue(viewer) ? POLLOUT : 0)), 0});
  }
  if (::poll(fds.data(), fds.size(), 0) <= 0) return;
  // From the last viewer back, so that dropping one leaves the others' indexes as they were.
  for (std::size_t i = viewers_.size(); i-- > 0;) {
    const short events = fds[i + 1].revents;
    Viewer& viewer = viewers_[i];
    bool keep = true;
    if (events & (POLLIN | POLLHUP | POLLERR)) keep = TakeInput(viewer);
    // An answer to the info hello goes at once, and the viewer with it.
    const bool answering = viewer.state == Viewer::State::kInfo;
    if (keep && ((events & POLLOUT) || answering)) keep = Send(viewer);
    if (answering && viewer.unsent.empty()) keep = false;
    if (!keep) {
      Drop(i);
    } else {
      // A viewer whose socket is full is sent the rest as soon as it has room, even while the
      // door sleeps.
      multitasker_.WatchRoom(viewer.fd, SendDue(viewer));
    }
  }
  if (fds[0].revents & POLLIN) Accept();
}

void SnoopServer::Accept() {
  for (;;) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    Admit(fd);
  }
}

// A peer with the door's own user id or root, as the kernel saw it connect, while there is room.
void SnoopServer::Admit(int fd) {
  const std::optional<uid_t> peer = PeerUser(fd);
  const bool served = peer && (*peer == ::geteuid() || *peer == 0);
  if (!served || viewers_.size() - CountInHello() >= kMaximumViewers) {
    ::close(fd);
    return;
  }
  if (CountInHello() >= kMaximumViewers) {
    auto in_hello = [](const Viewer& viewer) { return viewer.state == Viewer::State::kHello; };
    Drop(static_cast<std::size_t>(std::find_if(viewers_.begin(), viewers_.end(), in_hello) -
                                  viewers_.begin()));
  }
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kViewerSendBuffer, sizeof kViewerSendBuffer);
  Viewer viewer;
  viewer.fd = fd;
  viewer.connected = clock_.MonotonicMilliseconds();
  viewers_.push_back(std::move(viewer));
  multitasker_.WatchDescriptor(fd);
}

std::size_t SnoopServer::CountInHello() const {
  return static_cast<std::size_t>(
      std::count_if(viewers_.begin(), viewers_.end(),
                    [](const Viewer& viewer) { return viewer.state == Viewer::State::kHello; }));
}

void SnoopServer::DropLateHellos() {
  const std::int64_t now = clock_.MonotonicMilliseconds();
  for (std::size_t i = viewers_.size(); i-- > 0;) {
    if (viewers_[i].state == Viewer::State::kHello &&
        now - viewers_[i].connected >= kHelloMilliseconds) {
      Drop(i);
    }
  }
}

bool SnoopServer::TakeInput(Viewer& viewer) {
  char chunk[kReadChunk];
  ssize_t got;
  do {
    got = ::recv(viewer.fd, chunk, sizeof chunk, MSG_DONTWAIT);
  } while (Retry(got));
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  if (got == 0) return false;  // the viewer detached
  for (ssize_t i = 0; i < got; ++i) {
    if (!TakeByte(viewer, chunk[i])) return false;
  }
  return true;
}

bool SnoopServer::TakeByte(Viewer& viewer, char byte) {
  switch (viewer.state) {
    case Viewer::State::kHello:
      viewer.hello += byte;
      if (viewer.hello.size() < kWatchHello.size()) {
        return kWatchHello.starts_with(viewer.hello) || kKeysHello.starts_with(viewer.hello) ||
               kInfoHello.starts_with(viewer.hello);
      }
      if (viewer.hello == kKeysHello) {
        viewer.state = Viewer::State::kKeys;
      } else if (viewer.hello == kWatchHello) {
        viewer.state = Viewer::State::kWatching;
      } else if (viewer.hello == kInfoHello) {
        viewer.state = Viewer::State::kInfo;
        viewer.unsent = EncodeNodeActivity(activity_);
      } else {
        return false;
      }
      return true;
    case Viewer::State::kWatching:
    case Viewer::State::kInfo:
      return false;  // a watching or asking viewer sends nothing more
    case Viewer::State::kKeys:
      if (viewer.key.empty() && byte != kKeyMessage) return false;
      viewer.key += byte;
      // 'K' and a character, or 'K', #0 and a scan code.
      if (viewer.key.size() == 2 && viewer.key[1] == '\0') return true;
      if (viewer.key.size() < 2) return true;
      if (keys_.size() + viewer.key.size() - 1 <= kKeyQueueCapacity) {
        keys_.insert(keys_.end(), viewer.key.begin() + 1, viewer.key.end());
      }
      viewer.key.clear();
      return true;
  }
  return false;
}

// A screen presented again unchanged is no new frame, so an idle door sends its viewers nothing.
void SnoopServer::RefreshFrame() {
  if (presented_ == nullptr || frame_screen_ == screen_) return;
  frame_screen_ = screen_;
  std::string frame = EncodeScreenFrame(presented_->Cells(), presented_->Cursor());
  if (frame == frame_) return;
  frame_ = std::move(frame);
  ++frame_number_;
}

bool SnoopServer::SendDue(const Viewer& viewer) const {
  if (viewer.state == Viewer::State::kInfo) return !viewer.unsent.empty();
  return viewer.state != Viewer::State::kHello &&
         (!viewer.unsent.empty() || viewer.frame != frame_number_);
}

bool SnoopServer::Send(Viewer& viewer) {
  if (viewer.unsent.empty()) {
    if (viewer.state == Viewer::State::kInfo) return true;
    if (viewer.frame == frame_number_) return true;
    viewer.unsent = frame_;
    viewer.frame = frame_number_;
  }
  ssize_t sent;
  do {
    sent =
        ::send(viewer.fd, viewer.unsent.data(), viewer.unsent.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (Retry(sent));
  if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  viewer.unsent.erase(0, static_cast<std::size_t>(sent));
  return true;
}

void SnoopServer::Drop(std::size_t index) {
  multitasker_.UnwatchDescriptor(viewers_[index].fd);
  ::close(viewers_[index].fd);
  viewers_.erase(viewers_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace kevo
