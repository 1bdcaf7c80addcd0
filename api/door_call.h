// What stands behind a kevo::Door: the kit and, for a door run by a BBS, the machine's ports it
// runs on and the host's view of the call. Not installed: the door author sees only <kevo/...>.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kevo/door.h"
#include "kit/call/door_kit.h"
#include "kit/kit.h"
#include "tools/adapter/adapter.h"

namespace kevo {

struct MachinePorts;

struct Door::Call {
  // A call on the machine's own ports, ended by ending the process.
  explicit Call(std::unique_ptr<MachinePorts> machine);
  // A call on a kit that the caller owns (a test's fake ports): the kit's ends reach the caller
  // as the kit's own program-end exceptions, and nothing ends the process.
  explicit Call(Kit& kit);
  ~Call();

  // Runs the exit handler and what belongs to the machine's end (the viewers, the console, the
  // host's record) and returns the process exit code.
  int EndCall(const ProgramEnding& ending);
  // The same, then the process ends.
  [[noreturn]] void EndProcess(const ProgramEnding& ending);

  std::unique_ptr<MachinePorts> machine;
  Kit& kit;
  DoorOptions options;
  std::vector<std::string> arguments;  // the door's own
  // For a call from a host's drop file or --local: the options of the command line, the state
  // directory and the view of the call written there.
  AdapterOptions host_options;
  std::optional<HostDropFile> host_drop_file;
  std::string state_directory;
  std::optional<HostCallView> view;
  bool ended = false;
};

// How an exception that ends the program ends it: the exit code and, for a fault, the run-time
// error behind it. The current exception, which must be one.
ProgramEnding EndingOfCurrentException();

// For the tests: a Door on a kit that the test owns, not yet started.
struct DoorAccess {
  static Door OnKit(Kit& kit, std::vector<std::string> arguments = {});
  static Door::Call& CallOf(Door& door) { return *door.call_; }
};

}  // namespace kevo
