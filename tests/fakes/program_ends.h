// The program's two ways to end, caught for a test: a run that ends the program is seen as its
// exit code, one that raises a fatal error as the error.
#pragma once

#include <functional>
#include <optional>

#include "common/program_end.h"

namespace kevo {

// Runs the action; the exit code when it ended the program, nothing when it returned.
inline std::optional<int> EndCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramEnd& end) {
    return end.code;
  }
  return std::nullopt;
}

// Runs the action; the fatal error it raised, nothing when it raised none.
inline std::optional<RunError> FatalErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& fatal) {
    return fatal.error;
  }
  return std::nullopt;
}

}  // namespace kevo
