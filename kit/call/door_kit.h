// The door kit's frame around a door program: what is set up when the program is loaded
// (InitDoorKit), how the door's one call StartDoor takes the call over from the BBS, and what
// happens at every end of the program (DoorExitHandler): the caller's record goes back to the BBS,
// the modem link is released and the console is given back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/program_end.h"
#include "platform/multitasker.h"

namespace kevo {

class Kit;
class OutputSink;

// How the program is ending: the exit code that its end set, and the fatal error behind it, if
// one is.
struct ProgramEnding {
  int code = 0;
  std::optional<FatalError> fatal;
};

// The kit holds one as Kit::door_kit.
class DoorKit {
 public:
  explicit DoorKit(Kit& kit) : kit_(kit) {}
  DoorKit(const DoorKit&) = delete;
  DoorKit& operator=(const DoorKit&) = delete;

  // Program load, before the door's own code: the program's and the start directory, the hotkey
  // table emptied and enabled, the call clock running, node 1 and no port digit yet.
  void InitDoorKit(std::string_view program_file);

  // Takes the call over from the BBS, once: finds the BBS and reads its configuration, the drop
  // files and the node number, selects the caller's language, opens the modem link, logs the
  // call's start (the door, the caller and the node), routes the
  // door's output through the kit, publishes the console to the sysop's viewers, runs the call
  // monitor once, draws the status line and clears the screen. Ends the program when no BBS is
  // found, the caller's record cannot be read or no driver serves the modem port.
  void StartDoor();

  // Runs at every end of the program and returns the process exit code: the ending's code, which
  // is the error number after a fatal error. Once the kit has started it logs a fatal error, sends
  // what is still queued for the caller, releases the link, logs the call's end (with the exit
  // code when it is not 0) once its start was logged, writes the caller's record back and gives
  // the console its channels back. When the record cannot be written back the program ends
  // there (through EndProgram), as the BBS would find the record unchanged.
  int DoorExitHandler(const ProgramEnding& ending);

  std::string ShellEnterText;   // written before the sysop's DOS shell
  std::string ShellReturnText;  // written after it
  // Why the caller's record was not written back, for standard error once the console is given
  // back; empty when it was (or was never read).
  std::string RecordNotWrittenBack;

 private:
  // Offers the local screen to the sysop's viewers: the socket of this installation's node, named
  // by KEVO_INSTALLATION or the BBS's system directory; the log says why when there is none.
  void PublishToViewers();
  // SaveExitInfo; a record that cannot be written back is reported, with the reason, in the log
  // and on the local screen before it ends the program (a fatal error logged too).
  void SaveExitInfoLogged();
  void ReportRecordNotWrittenBack();
  void LogCallStart();
  void LogCallEnd(int code);

  Kit& kit_;
  std::string door_name_;        // "BMUFFIN", for the log
  bool call_logged_ = false;     // the log has the call's start
  std::string start_directory_;  // the current directory at program start, as it was given
  OutputSink* console_output_ = nullptr;
};

// "Runtime error n at ssss:oooo within door, back to the BBS."
std::string RuntimeErrorLine(const FatalError& fatal);

// The multitasker port with the termination check after each released time slice: a SIGTERM
// (platform/call_signals.h) ends the program at the door's next wait (every wait releases the
// time slice) with exit code 0, so that the exit handler writes the caller's record back.
// Disarmed while the program ends, so that a late signal cannot cut the exit handler short.
class TerminationWatch final : public Multitasker {
 public:
  explicit TerminationWatch(Multitasker& inner) : inner_(inner) {}
  bool Present() const override { return inner_.Present(); }
  void ReleaseTimeSlice(std::uint32_t longest_milliseconds) override;
  void WatchDescriptor(int fd) override { inner_.WatchDescriptor(fd); }
  void UnwatchDescriptor(int fd) override { inner_.UnwatchDescriptor(fd); }
  void WatchRoom(int fd, bool watch) override { inner_.WatchRoom(fd, watch); }
  void Disarm() { armed_ = false; }

 private:
  Multitasker& inner_;
  bool armed_ = true;
};

}  // namespace kevo
