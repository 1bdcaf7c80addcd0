// A Kit on fake ports and a temporary directory, for the kit's unit tests. Files go through the
// real POSIX files port (drives mapped by the fake environment) wrapped in FaultyFiles, so a test
// can make any file operation fail. The clock stands still until the test moves it; each released
// time slice moves it by 5 ms.
#pragma once

#include "kit/kit.h"
#include "platform/files.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/fake_link.h"
#include "tests/fakes/fake_multitasker.h"
#include "tests/fakes/fake_processes.h"
#include "tests/fakes/faulty_files.h"
#include "tests/fakes/temp_directory.h"

namespace kevo {

struct FakeKit {
  TempDirectory directory;
  FakeClock clock;
  FakeEnvironment environment;
  PosixFiles posix_files{environment};
  FaultyFiles files{posix_files};
  FakeMultitasker multitasker{&clock};
  FakeCallerLinks links;
  FakeConsole console;
  FakeProcesses processes;
  Kit kit{Ports{clock, files, environment, multitasker, links, console, &processes}};
};

}  // namespace kevo
