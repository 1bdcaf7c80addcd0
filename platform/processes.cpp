#include "platform/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace kevo {
namespace {

constexpr int kNotStarted = 127;  // the exit code of a program that could not be started

// The argument vector that execvp takes; points into the run's strings.
std::vector<char*> ArgumentVector(const ProgramRun& run) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(run.program.c_str()));
  for (const std::string& argument : run.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// The door's signal dispositions for the time of a program.
class SignalsIgnored {
 public:
  SignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~SignalsIgnored() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }
  SignalsIgnored(const SignalsIgnored&) = delete;
  SignalsIgnored& operator=(const SignalsIgnored&) = delete;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

// In the child, between fork and exec: only async-signal-safe calls.
void GiveLinkToChild(const ProgramRun& run) {
  for (int fd : run.link_descriptors) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) continue;
    if (run.keep_link) {
      ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    } else if (fd <= STDERR_FILENO) {
      int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
      }
    } else {
      ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }
}

[[noreturn]] void ExecChild(const ProgramRun& run, std::vector<char*>& argv) {
  DefaultSignalsForChild();
  GiveLinkToChild(run);
  ::execvp(argv[0], argv.data());
  ::_exit(kNotStarted);
}

// A program that put itself in a process group of its own in front of the terminal (a shell with
// job control) and ended without handing the terminal back would leave the door stopped at its
// next write to the terminal.
void TakeTerminalBack() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    pid_t foreground = ::tcgetpgrp(fd);
    if (foreground < 0 || foreground == ::getpgrp()) continue;
    sigset_t stop, saved;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &stop, &saved);
    ::tcsetpgrp(fd, ::getpgrp());
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    return;
  }
}

}  // namespace

void DefaultSignalsForChild() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int number = 1; number < NSIG; ++number) {
    if (number != SIGKILL && number != SIGSTOP) ::sigaction(number, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::string RunningProgramFile(const char* started_as) {
  std::error_code error;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) file = std::filesystem::absolute(started_as, error);
  return file.string();
}

std::optional<int> PosixProcesses::Run(const ProgramRun& run) {
  std::vector<char*> argv = ArgumentVector(run);
  SignalsIgnored ignored;
  pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) ExecChild(run, argv);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  TakeTerminalBack();
  if (waited < 0 || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace kevo
