// The two signals that end a call, both handled here: SIGHUP, the hang-up of the terminal or line
// the door runs on, and SIGTERM, the request to end the call in order. Each handler only notes
// its signal; the call monitor takes a SIGHUP at its next run and ends the call as for a lost
// carrier, and the door's next wait takes a SIGTERM and ends with the caller's record written back.
#pragma once

namespace kevo {

// Installs both handlers (without SA_RESTART, so that a wait in poll returns at once).
void InstallCallSignalHandlers();

// True when a SIGHUP, or a SIGTERM, has arrived since the last call; the signal is taken: the
// next call answers false until another one arrives.
bool TakeHangupSignal();
bool TakeTerminationSignal();

// True when a SIGHUP or a SIGTERM has arrived and has not been taken yet; takes neither.
bool CallEndingSignalArrived();

}  // namespace kevo
