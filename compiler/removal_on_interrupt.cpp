#include "compiler/removal_on_interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>

namespace kevo {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handler reads: written only while the interrupts are blocked.
char removed_path[PATH_MAX];
volatile std::sig_atomic_t armed = 0;

void RemoveAndEnd(int signal) {
  if (armed != 0) ::unlink(removed_path);
  // The handler was reset on entry, so the signal, delivered again once this returns, ends the
  // program as it would have without one.
  ::raise(signal);
}

sigset_t Interrupts() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kInterrupts) sigaddset(&set, signal);
  return set;
}

}  // namespace

void InstallRemovalOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = RemoveAndEnd;
  action.sa_mask = Interrupts();
  action.sa_flags = SA_RESETHAND;
  for (int signal : kInterrupts) sigaction(signal, &action, nullptr);
}

void RemoveOnInterrupt(std::string_view host_path) {
  const sigset_t interrupts = Interrupts();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &interrupts, &before);
  armed = 0;
  if (!host_path.empty() && host_path.size() < sizeof removed_path) {
    std::memcpy(removed_path, host_path.data(), host_path.size());
    removed_path[host_path.size()] = '\0';
    armed = 1;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace kevo
