/*
 * Writes one-line messages about a call, either to a log file in the state directory or, before
 * that log is open, to standard error or syslog. Open yields an object that owns the descriptor,
 * and Line appends stamped lines through it until the destructor closes it. Both routes escape a
 * message that holds control bytes, so one message stays one line.
 */
#include "tools/adapter/adapter_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "tools/bbs/field_text.h"

namespace kevo {

namespace {

bool HoldsControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    // Without the cast, a byte such as 0xE9 would be negative where char is signed, and would
    // count as below 0x20.
    return byte < 0x20 || byte == 0x7F;
  });
}

// Continues after a short write or a signal; on another error the rest is dropped silently, so
// logging cannot fail a call.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

bool SameFile(const struct stat& a, int fd) {
  // Device and inode together identify a file; a closed descriptor matches nothing.
  struct stat b {};
  return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Standard error is the host's place for a door's messages when it is a pipe or a file, and not
// also the door's input or output, where the caller may be.
bool StandardErrorIsTheHosts() {
  struct stat error {};
  if (::fstat(STDERR_FILENO, &error) != 0) return false;
  if (!S_ISFIFO(error.st_mode) && !S_ISREG(error.st_mode)) return false;
  return !SameFile(error, STDIN_FILENO) && !SameFile(error, STDOUT_FILENO);
}

}  // namespace

ValueOrReason<AdapterLog> AdapterLog::Open(const std::string& state_directory) {
  const std::string path = state_directory + "/kevo-door.log";
  int fd;
  do {
    // O_NONBLOCK keeps a FIFO at this path from hanging the open, and O_CLOEXEC keeps the
    // descriptor out of programs started by exec.
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP) return Reason{"the log " + path + " is a symbolic link: not followed"};
    return Reason{"cannot write the log " + path + ": " + std::strerror(errno)};
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return Reason{"the log " + path + " is not a regular file"};
  }
  return AdapterLog(fd);
}

AdapterLog::AdapterLog(AdapterLog&& other) noexcept : fd_(other.fd_) {
  // The moved-from object must not close the descriptor its successor now owns.
  other.fd_ = -1;
}

AdapterLog::~AdapterLog() {
  if (fd_ >= 0) ::close(fd_);
}

void AdapterLog::Line(std::string_view message) const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // Whatever escaped the escaping of outside text still cannot break the line.
  const std::string text = HoldsControlBytes(message) ? EscapeText(message) : std::string(message);
  // The line is handed over in one piece, so that with O_APPEND lines from several nodes do not
  // normally mix.
  WriteAll(fd_,
           std::string(stamp) + " kevo-door[" + std::to_string(::getpid()) + "]: " + text + "\n");
}

void ReportBeforeLog(std::string_view message) {
  const std::string text = HoldsControlBytes(message) ? EscapeText(message) : std::string(message);
  if (StandardErrorIsTheHosts()) {
    WriteAll(STDERR_FILENO, "kevo-door: " + text + "\n");
    return;
  }
  ::openlog("kevo-door", LOG_PID, LOG_USER);
  ::syslog(LOG_ERR, "%s", text.c_str());
  ::closelog();
}

}  // namespace kevo
