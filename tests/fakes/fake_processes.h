// A processes port for tests: it records each run and, instead of a program, calls the test's
// action, which sees the kit as the program would and may change files or move the clock.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/processes.h"

namespace kevo {

class FakeProcesses : public Processes {
 public:
  std::optional<int> Run(const ProgramRun& run) override {
    runs.push_back(run);
    if (program) program(run);
    return exit_code;
  }

  std::function<void(const ProgramRun&)> program;  // what the program does
  std::optional<int> exit_code = 0;
  std::vector<ProgramRun> runs;
};

}  // namespace kevo
