// The lock is an flock on the data file itself. Since an update puts a new file in the old one's
// place, a node that got the lock may hold it on a file that has just been replaced: it then
// finds that the path names another file than the one it locked, and takes the new one's lock.
#include "kevo/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "api/door_call.h"
#include "kit/control/key_input.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace kevo {

struct SharedFile::State {
  std::string path;
  std::chrono::milliseconds lock_timeout{10000};
  Door::Call* door = nullptr;  // whose kit waits for the lock; none: plain sleeps
  SystemClock clock;
  ProcessEnvironment environment;
  PosixFiles files{environment};
};

namespace {

constexpr std::uint32_t kLockPollMilliseconds = 20;
constexpr std::size_t kReadBlock = 64 * 1024;

std::error_code SystemError(int number) {
  return std::error_code(number, std::generic_category());
}

// An open descriptor, closed (and its lock let go) however the update ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens without waiting for a peer (a FIFO at the name), and only a regular file.
std::error_code OpenRegular(const std::string& path, int flags, std::optional<Descriptor>& opened) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return SystemError(errno);
  opened.emplace(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return SystemError(errno);
  if (!S_ISREG(status.st_mode)) return SystemError(ENXIO);
  return {};
}

std::error_code ReadAll(int fd, std::string& contents) {
  contents.clear();
  for (;;) {
    const std::size_t had = contents.size();
    contents.resize(had + kReadBlock);
    const ssize_t got = ::read(fd, contents.data() + had, kReadBlock);
    if (got < 0 && errno == EINTR) {
      contents.resize(had);
      continue;
    }
    contents.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) return SystemError(errno);
    if (got == 0) return {};
  }
}

// True when the descriptor is the file that the path names now.
bool StillAtPath(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::string HostPath(SharedFile::State& state) {
  return state.files.HostPath(state.path).value_or(state.path);
}

// One wait for another node's lock: through the door's kit, so that the call stays watched.
void WaitForLock(SharedFile::State& state) {
  if (state.door == nullptr) {
    state.clock.Sleep(kLockPollMilliseconds);
    return;
  }
  KeyInput& keys = state.door->kit.keys;
  keys.KitKeyPressed();
  keys.ReleaseTimeSlice(kLockPollMilliseconds);
}

// Puts a new file with the contents in the old one's place.
std::error_code ReplaceWith(Files& files, const std::string& path, const std::string& contents) {
  Replacement made = files.CreateReplacement(path);
  if (!made.ok()) return SystemError(made.error);
  FileError error = made.file->WriteText(contents).error;
  const FileError closed = made.file->Close();
  if (error == 0) error = closed;
  if (error == 0) error = files.Rename(made.path, made.replaces);
  if (error != 0) files.Delete(made.path);
  return SystemError(error);
}

std::error_code LockedUpdate(SharedFile::State& state,
                             const std::function<void(std::string&)>& change) {
  const std::int64_t deadline = state.clock.MonotonicMilliseconds() + state.lock_timeout.count();
  for (;;) {
    const std::string path = HostPath(state);
    std::optional<Descriptor> file;
    if (std::error_code error = OpenRegular(path, O_RDWR | O_CREAT, file)) return error;
    if (::flock(file->get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return SystemError(errno);
      if (state.clock.MonotonicMilliseconds() >= deadline) {
        return std::make_error_code(std::errc::timed_out);
      }
      file.reset();
      WaitForLock(state);
      continue;
    }
    if (!StillAtPath(file->get(), path)) continue;
    std::string before;
    if (std::error_code error = ReadAll(file->get(), before)) return error;
    std::string after = before;
    change(after);
    if (after == before) return {};
    return ReplaceWith(state.files, path, after);
  }
}

// The door's ends of the call reach the process's end even while a lock is awaited.
std::error_code GuardedUpdate(SharedFile::State& state,
                              const std::function<void(std::string&)>& change) {
  if (state.door == nullptr || !state.door->machine) return LockedUpdate(state, change);
  try {
    return LockedUpdate(state, change);
  } catch (const ProgramEnd&) {
    state.door->EndProcess(EndingOfCurrentException());
  } catch (const FatalError&) {
    state.door->EndProcess(EndingOfCurrentException());
  }
}

}  // namespace

SharedFile::SharedFile(Door& door, std::string path) : SharedFile(std::move(path)) {
  state_->door = &DoorAccess::CallOf(door);
}

SharedFile::SharedFile(std::string path) : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
}

SharedFile::~SharedFile() = default;
SharedFile::SharedFile(SharedFile&&) noexcept = default;
SharedFile& SharedFile::operator=(SharedFile&&) noexcept = default;

const std::string& SharedFile::Path() const {
  return state_->path;
}

std::error_code SharedFile::Read(std::string& contents) const {
  contents.clear();
  std::optional<Descriptor> file;
  std::error_code error = OpenRegular(HostPath(*state_), O_RDONLY, file);
  if (error == std::errc::no_such_file_or_directory) return {};
  if (error) return error;
  return ReadAll(file->get(), contents);
}

std::error_code SharedFile::Update(const std::function<void(std::string& contents)>& change) {
  return GuardedUpdate(*state_, change);
}

std::error_code SharedFile::Replace(std::string contents) {
  return Update([&contents](std::string& now) { now = std::move(contents); });
}

void SharedFile::SetLockTimeout(std::chrono::milliseconds timeout) {
  state_->lock_timeout = timeout;
}

}  // namespace kevo
