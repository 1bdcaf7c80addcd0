// Starting the door for the host: without a shell, in the node's directory, with the host's
// signals passed on.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/value_or_reason.h"

namespace kevo {

struct DoorCommand {
  std::vector<std::string> program;  // the door and its arguments
  std::string directory;             // where the door starts
  // Set on top of the adapter's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
  int error_output = -1;  // the door's standard error, when not the adapter's own
};

// Runs the door and waits for it. SIGHUP, SIGTERM and SIGINT that reach the adapter meanwhile are
// sent on to the door. Returns the door's exit code (128 + n when signal n ended it), or the
// reason when it cannot be started.
ValueOrReason<int> RunDoor(const DoorCommand& command);

// A program named by a relative path, made absolute before the door changes directory.
std::string ProgramPath(const std::string& program);

}  // namespace kevo
