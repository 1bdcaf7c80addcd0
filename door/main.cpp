// bmuffin: the quiz door program. The BBS runs it in the node directory with the item datafile's
// name as its argument.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/program_end.h"
#include "common/timers.h"
#include "door/bmuffin.h"
#include "kit/call/door_kit.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console/ncurses_console.h"
#include "platform/console/snoop_server.h"
#include "platform/console/viewed_console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/link/caller_link.h"
#include "platform/multitasker.h"
#include "platform/processes.h"

namespace {

// The running program file as an absolute path; the argument it was started with when the system
// cannot tell.
std::string ProgramFile(const char* started_as) {
  std::error_code error;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) file = std::filesystem::absolute(started_as, error);
  return file.string();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kevo;
  SystemClock clock;
  ProcessEnvironment environment;
  PosixFiles files{environment};
  PollMultitasker time_slice;
  TerminationWatch multitasker{time_slice};
  std::unique_ptr<CallerLinks> links = MakePosixCallerLinks(environment);
  NcursesConsole terminal(clock, &multitasker);
  SnoopServer viewers{environment, clock, multitasker};
  ViewedConsole console{terminal, viewers, multitasker};
  PosixProcesses processes;
  Kit kit{Ports{clock, files, environment, multitasker, *links, console, &processes, &viewers}};
  const std::vector<std::string> arguments(argv + 1, argv + argc);

  ProgramEnding ending;
  try {
    DetectMultitasker(multitasker);
    kit.door_kit.InitDoorKit(ProgramFile(argv[0]));
    RunBmuffin(kit, arguments);
  } catch (const ProgramEnd& end) {
    ending.code = end.code;
  } catch (const FatalError& fatal) {
    ending = {fatal.Number(), fatal};
  } catch (const std::bad_alloc&) {
    FatalError fatal{RunError::kOutOfMemory, KEVO_HERE};
    ending = {fatal.Number(), fatal};
  } catch (const std::exception&) {
    // A check of the standard library failed (an index or a length out of range): a fault like
    // any other run-time error, so the record still goes back to the BBS.
    FatalError fatal{RunError::kRangeCheck, KEVO_HERE};
    ending = {fatal.Number(), fatal};
  }
  multitasker.Disarm();
  int code = ending.code;
  try {
    code = kit.door_kit.DoorExitHandler(ending);
  } catch (const ProgramEnd& end) {  // the caller's record could not be written back
    code = end.code;
  } catch (const FatalError& fatal) {  // for one, the start directory is gone
    code = fatal.Number();
  }
  viewers.Close();
  console.Restore();
  if (!kit.door_kit.RecordNotWrittenBack.empty()) {
    std::fprintf(stderr, "bmuffin: %s\n", kit.door_kit.RecordNotWrittenBack.c_str());
  }
  return code;
}
