#include "compiler/removal_on_interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/fakes/temp_directory.h"

namespace kevo {
namespace {

// In a child that names the file (or forgets it again) and is then interrupted: how it ended.
int EndOfInterruptedChild(const std::string& path, int signal, bool forget) {
  pid_t child = ::fork();
  if (child == 0) {
    rlimit no_core{0, 0};  // SIGQUIT would leave one in the test's directory
    ::setrlimit(RLIMIT_CORE, &no_core);
    InstallRemovalOnInterrupt();
    RemoveOnInterrupt(path);
    if (forget) RemoveOnInterrupt({});
    ::raise(signal);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(RemovalOnInterrupt, TheNamedFileGoesAndTheSignalStillEndsTheProgram) {
  TempDirectory temp;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (bool forget : {false, true}) {
      temp.WriteFile("ITEMS.BM.x1y2z3", "half");
      int status = EndOfInterruptedChild(temp.Path("ITEMS.BM.x1y2z3"), signal, forget);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
      EXPECT_EQ(temp.Exists("ITEMS.BM.x1y2z3"), forget) << signal;
    }
  }
}

}  // namespace
}  // namespace kevo
