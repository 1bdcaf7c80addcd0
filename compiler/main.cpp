// bm_comp: the item compiler, run by the sysop at the shell prompt.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/program_end.h"
#include "compiler/buffered_console.h"
#include "compiler/compiler.h"
#include "compiler/removal_on_interrupt.h"
#include "platform/clock.h"
#include "platform/console/plain_console.h"
#include "platform/environment.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  kevo::SystemClock clock;
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Only the first argument is the compiler's; "--" before it makes it the source whatever it is.
  std::span<const std::string> first(arguments.data(), arguments.empty() ? 0 : 1);
  if (std::optional<int> answered = kevo::AnswerStandardOptions(kevo::kCompilerProgram, first)) {
    return *answered;
  }
  if (!arguments.empty() && arguments.front() == "--") arguments.erase(arguments.begin());
  kevo::BufferedConsole console(
      kevo::WritePlainConsole,
      [](std::string_view warning) { std::fwrite(warning.data(), 1, warning.size(), stderr); },
      ::isatty(STDOUT_FILENO) == 1);
  // An interrupted compile leaves no half-built datafile behind.
  kevo::InstallRemovalOnInterrupt();
  try {
    kevo::RunCompiler(arguments, files, clock, console);
  } catch (const kevo::ProgramEnd& end) {
    return end.code;
  }
  return 0;
}
