// The signals of a call, all set here and nowhere else in the kit (the processes port sets its own
// around a program it runs and waits for): SIGHUP, the hang-up of the terminal or line the door
// runs on, and SIGTERM, the request to end the call in order, are handled; SIGPIPE is ignored, so
// that a write to a caller who has gone is a lost carrier and not the end of the process. Each
// handler only notes its signal; the call monitor takes a SIGHUP at its next run and ends the call
// as for a lost carrier, and the door's next wait takes a SIGTERM and ends with the caller's record
// written back.
#pragma once

namespace kevo {

// Installs both handlers (without SA_RESTART, so that a wait in poll returns at once) and ignores
// SIGPIPE.
void InstallCallSignals();

// True when a SIGHUP, or a SIGTERM, has arrived since the last call; the signal is taken: the
// next call answers false until another one arrives.
bool TakeHangupSignal();
bool TakeTerminationSignal();

// True when a SIGHUP or a SIGTERM has arrived and has not been taken yet; takes neither.
bool CallEndingSignalArrived();

}  // namespace kevo
