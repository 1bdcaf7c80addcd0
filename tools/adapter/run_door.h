// Starting the door for the host: without a shell, in the node's directory, with the host's
// signals passed on and what the door writes where no one would see it handed back line by line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value_or_reason.h"

namespace kevo {

struct DoorCommand {
  std::vector<std::string> program;  // the door and its arguments
  std::string directory;             // where the door starts
  // Set on top of the adapter's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // The door's standard output goes to the output lines too (instead of the adapter's own): for
  // an output that is not the caller's and that no one sees.
  bool capture_output = false;
};

// One line of what the door wrote on its standard error (and its captured standard output),
// without its line end; a line longer than kLongestDoorLine comes in pieces of that size.
using DoorOutputLine = std::function<void(std::string_view line)>;
inline constexpr std::size_t kLongestDoorLine = 1024;

// Runs the door and waits for it, handing each line it writes to `output` meanwhile. The door
// starts with every signal at its default action and none blocked, whatever the host left
// ignored or blocked. SIGHUP, SIGTERM and SIGINT that reach the adapter meanwhile are sent on to
// the door. Returns the door's exit code (128 + n when signal n ended it), or the reason when it
// cannot be started.
ValueOrReason<int> RunDoor(const DoorCommand& command, const DoorOutputLine& output);

// A program named by a relative path, made absolute before the door changes directory.
std::string ProgramPath(const std::string& program);

}  // namespace kevo
