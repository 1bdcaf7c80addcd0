#include "platform/hangup_signal.h"

#include <signal.h>

#include <csignal>

namespace kevo {
namespace {

// The one thing a signal handler may safely touch.
volatile std::sig_atomic_t hangup_arrived = 0;

void NoteHangup(int) {
  hangup_arrived = 1;
}

}  // namespace

void InstallHangupHandler() {
  struct sigaction action {};
  action.sa_handler = NoteHangup;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGHUP, &action, nullptr);
}

bool TakeHangupSignal() {
  if (hangup_arrived == 0) return false;
  hangup_arrived = 0;
  return true;
}

}  // namespace kevo
