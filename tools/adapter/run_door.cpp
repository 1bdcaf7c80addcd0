#include "tools/adapter/run_door.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/processes.h"

namespace kevo {

namespace {

constexpr int kPassedOn[] = {SIGHUP, SIGTERM, SIGINT};

sigset_t WaitedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  for (int number : kPassedOn) sigaddset(&set, number);
  return set;
}

// The ends of the pipe that carries the door's output to the adapter.
struct OutputPipe {
  int read = -1;
  int write = -1;
};

// In the child, between fork and exec: only async-signal-safe calls, and the reason for a
// failure goes back through the pipe as errno.
[[noreturn]] void StartInChild(const DoorCommand& command, char* const* arguments,
                               OutputPipe output, int report) {
  // A host's children may start with signals ignored (WWIV's with SIGHUP, SIGINT and SIGQUIT):
  // the door gets them all at their default action, as a program started from a shell does.
  DefaultSignalsForChild();
  // Should the host kill the adapter outright, the door takes it for a lost carrier and still
  // writes its record back.
  ::prctl(PR_SET_PDEATHSIG, SIGHUP);
  ::dup2(output.write, STDERR_FILENO);
  if (command.capture_output) ::dup2(output.write, STDOUT_FILENO);
  if (::chdir(command.directory.c_str()) == 0) ::execvp(arguments[0], arguments);
  int number = errno;
  ssize_t ignored = ::write(report, &number, sizeof number);
  (void)ignored;
  ::_exit(127);
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Cuts the door's output into lines.
class LineSplitter {
 public:
  explicit LineSplitter(const DoorOutputLine& output) : output_(output) {}

  void Take(std::string_view bytes) {
    for (char byte : bytes) {
      if (byte == '\n') {
        Emit();
        continue;
      }
      line_ += byte;
      if (line_.size() == kLongestDoorLine) Emit();
    }
  }
  void Finish() {
    if (!line_.empty()) Emit();
  }

 private:
  void Emit() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    output_(line_);
    line_.clear();
  }
  const DoorOutputLine& output_;
  std::string line_;
};

// Reads what the pipe holds; false at its end (every writer gone) or when it fails.
bool ReadOutput(int fd, LineSplitter& lines) {
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      lines.Take(std::string_view(buffer, static_cast<std::size_t>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && errno == EAGAIN;
  }
}

// Waits for the child, passing the host's signals on and taking in its output; returns its wait
// status.
int WaitPassingSignals(pid_t child, int signals, int output, LineSplitter& lines) {
  int status = 0;
  pollfd watched[2] = {{signals, POLLIN, 0}, {output, POLLIN, 0}};
  for (;;) {
    pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) break;
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) break;
    if ((watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ReadOutput(output, lines)) {
      watched[1].fd = -1;  // every writer is gone: the door's children no longer hold it either
    }
    if ((watched[0].revents & POLLIN) == 0) continue;
    signalfd_siginfo info{};
    while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (static_cast<int>(info.ssi_signo) != SIGCHLD) {
        ::kill(child, static_cast<int>(info.ssi_signo));
      }
    }
  }
  // What the door wrote last; its children may hold the pipe on, so only what is there now.
  if (watched[1].fd >= 0) ReadOutput(output, lines);
  lines.Finish();
  return status;
}

}  // namespace

std::string ProgramPath(const std::string& program) {
  if (program.find('/') == std::string::npos || program.front() == '/') return program;
  return std::filesystem::absolute(program).lexically_normal().string();
}

ValueOrReason<int> RunDoor(const DoorCommand& command, const DoorOutputLine& output) {
  std::vector<std::string> words = command.program;
  words.front() = ProgramPath(words.front());
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  for (const auto& [name, value] : command.environment) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  const sigset_t waited = WaitedSignals();
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &waited, &mask);
  int report[2] = {-1, -1};
  int pipe_ends[2] = {-1, -1};
  const int signals = ::signalfd(-1, &waited, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0 || ::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    const int failure = errno;
    for (int fd : {signals, report[0], report[1], pipe_ends[0], pipe_ends[1]}) {
      if (fd >= 0) ::close(fd);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    return Reason{std::string("cannot start the door: ") + std::strerror(failure)};
  }
  const OutputPipe pipe{pipe_ends[0], pipe_ends[1]};
  pid_t child = ::fork();
  const int fork_error = errno;
  if (child == 0) StartInChild(command, arguments.data(), pipe, report[1]);
  ::close(report[1]);
  ::close(pipe.write);
  ValueOrReason<int> code =
      Reason{std::string("cannot start the door: ") + std::strerror(fork_error)};
  if (child > 0) {
    int number = 0;
    ssize_t got = ::read(report[0], &number, sizeof number);
    ::fcntl(pipe.read, F_SETFL, O_NONBLOCK);
    LineSplitter lines(output);
    int status = WaitPassingSignals(child, signals, pipe.read, lines);
    code = ExitCodeOf(status);
    if (got == static_cast<ssize_t>(sizeof number)) {
      code = Reason{"cannot start " + words.front() + " in " + command.directory + ": " +
                    std::strerror(number)};
    }
  }
  for (int fd : {signals, report[0], pipe.read}) ::close(fd);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  return code;
}

}  // namespace kevo
