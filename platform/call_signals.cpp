#include "platform/call_signals.h"

#include <signal.h>

#include <csignal>

namespace kevo {
namespace {

// The one thing a signal handler may safely touch.
volatile std::sig_atomic_t hangup_arrived = 0;
volatile std::sig_atomic_t termination_arrived = 0;

void NoteHangup(int) {
  hangup_arrived = 1;
}

void NoteTermination(int) {
  termination_arrived = 1;
}

void Install(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(number, &action, nullptr);
}

// Arrivals before a take merge: two SIGHUPs give one true, then false.
bool Take(volatile std::sig_atomic_t& arrived) {
  if (arrived == 0) return false;
  arrived = 0;
  return true;
}

}  // namespace

void InstallCallSignals() {
  Install(SIGHUP, NoteHangup);
  Install(SIGTERM, NoteTermination);
  Install(SIGPIPE, SIG_IGN);
}

bool TakeHangupSignal() {
  return Take(hangup_arrived);
}

bool TakeTerminationSignal() {
  return Take(termination_arrived);
}

bool CallEndingSignalArrived() {
  return hangup_arrived != 0 || termination_arrived != 0;
}

}  // namespace kevo
