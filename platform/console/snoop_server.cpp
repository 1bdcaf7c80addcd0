#include "platform/console/snoop_server.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/console/snoop_channel.h"
#include "platform/multitasker.h"

namespace kevo {
namespace {

// A viewer's socket holds about two screens, so that a viewer that falls behind finds little
// old screen before the newest one.
constexpr int kViewerSendBuffer = 2 * static_cast<int>(kScreenFrameSize);
constexpr std::size_t kReadChunk = 256;

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A socket file that no process listens on any more.
bool StaleSocket(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  sockaddr_un address;
  if (!SocketAddress(path, address)) return false;
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool stale = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
               errno == ECONNREFUSED;
  ::close(probe);
  return stale;
}

bool Retry(ssize_t result) {
  return result < 0 && errno == EINTR;
}

}  // namespace

bool SnoopServer::MakeRunDirectory(const std::string& directory) {
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat status {};
  // Another user's directory, or a link planted in its place, is not ours to publish in.
  if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return false;
  }
  return (status.st_mode & 0777) == 0700 || ::chmod(directory.c_str(), 0700) == 0;
}

bool SnoopServer::Open(int node) {
  if (listener_ >= 0) return true;
  const std::string directory = SnoopRunDirectory(environment_);
  if (!MakeRunDirectory(directory)) return false;
  path_ = NodeSocketPath(directory, node);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat status {};
  if (!Bind(fd) || ::chmod(path_.c_str(), 0600) != 0 || ::listen(fd, 8) != 0 ||
      ::lstat(path_.c_str(), &status) != 0) {
    ::close(fd);
    path_.clear();
    return false;
  }
  listener_ = fd;
  device_ = status.st_dev;
  inode_ = status.st_ino;
  multitasker_.WatchDescriptor(listener_);
  return true;
}

bool SnoopServer::Bind(int fd) {
  sockaddr_un address;
  if (!SocketAddress(path_, address)) return false;
  auto* any = reinterpret_cast<sockaddr*>(&address);
  if (::bind(fd, any, sizeof address) == 0) return true;
  if (errno != EADDRINUSE || !StaleSocket(path_)) return false;
  return ::unlink(path_.c_str()) == 0 && ::bind(fd, any, sizeof address) == 0;
}

void SnoopServer::Close() {
  if (listener_ < 0) return;
  Pump();
  Shut();
}

void SnoopServer::Shut() {
  while (!viewers_.empty()) Drop(viewers_.size() - 1);
  if (listener_ < 0) return;
  multitasker_.UnwatchDescriptor(listener_);
  ::close(listener_);
  listener_ = -1;
  struct stat status {};
  if (::lstat(path_.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
  path_.clear();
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
    if (keep && (events & POLLOUT)) keep = Send(viewer);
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
    if (!Served(fd) || viewers_.size() >= kMaximumViewers) {
      ::close(fd);
      continue;
    }
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kViewerSendBuffer, sizeof kViewerSendBuffer);
    Viewer viewer;
    viewer.fd = fd;
    viewers_.push_back(std::move(viewer));
    multitasker_.WatchDescriptor(fd);
  }
}

// The peer's user id as the kernel saw it connect: the door's own or root.
bool SnoopServer::Served(int fd) const {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid() || peer.uid == 0;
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
        return kWatchHello.starts_with(viewer.hello) || kKeysHello.starts_with(viewer.hello);
      }
      if (viewer.hello == kKeysHello) {
        viewer.state = Viewer::State::kKeys;
      } else if (viewer.hello == kWatchHello) {
        viewer.state = Viewer::State::kWatching;
      } else {
        return false;
      }
      return true;
    case Viewer::State::kWatching:
      return false;  // a watching viewer sends nothing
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
  return viewer.state != Viewer::State::kHello &&
         (!viewer.unsent.empty() || viewer.frame != frame_number_);
}

bool SnoopServer::Send(Viewer& viewer) {
  if (viewer.unsent.empty()) {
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
