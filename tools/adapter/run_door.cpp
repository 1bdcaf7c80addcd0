#include "tools/adapter/run_door.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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

// In the child, between fork and exec: only async-signal-safe calls, and the reason for a
// failure goes back through the pipe as errno.
[[noreturn]] void StartInChild(const DoorCommand& command, char* const* arguments,
                               const sigset_t& mask, int report) {
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  // Should the host kill the adapter outright, the door takes it for a lost carrier and still
  // writes its record back.
  ::prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (command.error_output >= 0) ::dup2(command.error_output, STDERR_FILENO);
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

// Waits for the child, passing the host's signals on; returns its wait status.
int WaitPassingSignals(pid_t child, const sigset_t& waited) {
  int status = 0;
  for (;;) {
    pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) return status;
    siginfo_t info{};
    int number = sigwaitinfo(&waited, &info);
    if (number > 0 && number != SIGCHLD) ::kill(child, number);
  }
}

// The door's exit code once it ends; the reason when the child reported through the pipe that the
// door could not be started.
ValueOrReason<int> WaitForDoor(pid_t child, int report, const sigset_t& waited,
                               const std::string& program, const std::string& directory) {
  int number = 0;
  ssize_t got = ::read(report, &number, sizeof number);
  int status = WaitPassingSignals(child, waited);
  if (got == static_cast<ssize_t>(sizeof number)) {
    return Reason{"cannot start " + program + " in " + directory + ": " + std::strerror(number)};
  }
  return ExitCodeOf(status);
}

}  // namespace

std::string ProgramPath(const std::string& program) {
  if (program.find('/') == std::string::npos || program.front() == '/') return program;
  return std::filesystem::absolute(program).lexically_normal().string();
}

ValueOrReason<int> RunDoor(const DoorCommand& command) {
  std::vector<std::string> words = command.program;
  words.front() = ProgramPath(words.front());
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  for (const auto& [name, value] : command.environment) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    return Reason{std::string("cannot start the door: ") + std::strerror(errno)};
  }
  const sigset_t waited = WaitedSignals();
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &waited, &mask);
  pid_t child = ::fork();
  const int fork_error = errno;
  if (child == 0) StartInChild(command, arguments.data(), mask, report[1]);
  ::close(report[1]);
  ValueOrReason<int> code =
      child < 0 ? Reason{std::string("cannot start the door: ") + std::strerror(fork_error)}
                : WaitForDoor(child, report[0], waited, words.front(), command.directory);
  ::close(report[0]);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  return code;
}

}  // namespace kevo
