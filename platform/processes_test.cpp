#include "platform/processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/fakes/temp_directory.h"

namespace kevo {
namespace {

// A run of the system's shell with a script; the script's $1 is the first argument after it.
ProgramRun Script(std::string script, std::vector<std::string> arguments = {}) {
  ProgramRun run{"sh", {"-c", std::move(script), "sh"}, {}, false};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  return run;
}

TEST(ProcessesTest, TheExitCodeComesBackAndAMissingProgramGives127) {
  PosixProcesses processes;
  EXPECT_EQ(processes.Run(Script("exit 3")), 3);
  EXPECT_EQ(processes.Run({"no-such-program-here", {}, {}, false}), 127);
  EXPECT_EQ(processes.Run(Script("kill -KILL $$")), std::nullopt);
}

TEST(ProcessesTest, EachArgumentReachesTheProgramAsItIs) {
  TempDirectory directory;
  PosixProcesses processes;
  ProgramRun run =
      Script("out=$1; shift; printf '[%s]' \"$@\" > \"$out\"",
             {directory.Path("out"), "x;touch " + directory.Path("pwned"), "$(id)", "two words"});
  EXPECT_EQ(processes.Run(run), 0);
  EXPECT_EQ(directory.ReadFile("out"),
            "[x;touch " + directory.Path("pwned") + "][$(id)][two words]");
  EXPECT_FALSE(directory.Exists("pwned"));
}

class LinkDescriptorsTest : public ::testing::Test {
 protected:
  LinkDescriptorsTest() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, link_); }
  ~LinkDescriptorsTest() override {
    ::close(link_[0]);
    ::close(link_[1]);
  }
  // Exit code 0 when descriptor fd is open in the program.
  std::optional<int> RunWithLink(int fd, bool keep) {
    ProgramRun run = Script("test -e /proc/self/fd/" + std::to_string(fd));
    run.link_descriptors = {fd};
    run.keep_link = keep;
    return PosixProcesses().Run(run);
  }
  int link_[2] = {-1, -1};
};

TEST_F(LinkDescriptorsTest, TheLinkReachesTheProgramOnlyWhenKept) {
  EXPECT_EQ(RunWithLink(link_[0], true), 0);
  EXPECT_EQ(RunWithLink(link_[0], false), 1);
  // Still open in the door.
  EXPECT_EQ(::write(link_[0], "k", 1), 1);
}

TEST_F(LinkDescriptorsTest, AStandardDescriptorOfTheLinkBecomesDevNull) {
  ProgramRun run = Script("test \"$(readlink /proc/$$/fd/1)\" = /dev/null");
  run.link_descriptors = {STDOUT_FILENO};
  EXPECT_EQ(PosixProcesses().Run(run), 0);
}

// A Ctrl-C at the program's terminal reaches the door too; the door must not die of it.
TEST(ProcessesTest, TheDoorIgnoresInterruptsWhileTheProgramRuns) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  PosixProcesses processes;
  EXPECT_EQ(processes.Run(Script("kill -INT $PPID; kill -QUIT $PPID; exit 4")), 4);
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  // The program itself starts with the default disposition.
  EXPECT_EQ(processes.Run(Script("kill -INT $$; exit 0")), std::nullopt);
}

}  // namespace
}  // namespace kevo
