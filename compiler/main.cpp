// bm_comp: the item compiler, run by the sysop at the shell prompt.
#include <string>
#include <vector>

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
  kevo::BufferedConsole console(kevo::WritePlainConsole);
  // An interrupted compile leaves no half-built datafile behind.
  kevo::InstallRemovalOnInterrupt();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    kevo::RunCompiler(arguments, files, clock, console);
  } catch (const kevo::ProgramEnd& end) {
    return end.code;
  }
  return 0;
}
