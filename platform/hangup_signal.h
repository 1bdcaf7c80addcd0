// SIGHUP, the hang-up of the terminal or line the door runs on. The handler only notes the
// signal; the call monitor finds it at its next run and ends the call as for a lost carrier.
#pragma once

namespace kevo {

// Installs the handler (without SA_RESTART, so that a wait in poll returns at once).
void InstallHangupHandler();

// True when a SIGHUP has arrived since the last call; the signal is taken: the next call answers
// false until another one arrives.
bool TakeHangupSignal();

}  // namespace kevo
