/*
 * Checks the console without anyone at a terminal: a pseudo-terminal pair and a socket pair stand
 * in for the sysop's terminal and the caller's link, and a console that was never shown must stay
 * quiet.
 */
#include "platform/ncurses_console.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace kevo {
namespace {

class TerminalIsFreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &terminal_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socket_), 0);
  }
  void TearDown() override {
    for (int fd : {master_, terminal_, socket_[0], socket_[1]}) ::close(fd);
  }

  // Closing -1 only fails with EBADF, so TearDown can run after a SetUp that stopped halfway.
  int master_ = -1, terminal_ = -1;
  int socket_[2] = {-1, -1};
};

TEST_F(TerminalIsFreeTest, ConsoleOnlyOnATerminalThatDoesNotCarryTheCaller) {
  // The copy has a number of its own but the same terminal behind it, so comparing descriptor
  // numbers alone would miss it.
  int terminal_copy = ::dup(terminal_);
  EXPECT_TRUE(TerminalIsFree(terminal_, std::vector<int>{}));
  EXPECT_TRUE(TerminalIsFree(terminal_, std::vector<int>{socket_[0]}));
  EXPECT_FALSE(TerminalIsFree(terminal_, std::vector<int>{terminal_}));
  EXPECT_FALSE(TerminalIsFree(terminal_, std::vector<int>{socket_[0], terminal_copy}))
      << "another descriptor of the same terminal is the caller's";
  EXPECT_FALSE(TerminalIsFree(socket_[1], std::vector<int>{})) << "no terminal at all";
  ::close(terminal_copy);
}

TEST(NcursesConsoleTest, WithoutShowItIsHeadlessAndRestoreIsHarmless) {
  NcursesConsole console;
  ScreenGrid grid;
  grid.At(1, 1).character = 'X';
  console.Present(grid, {1, 1});
  EXPECT_FALSE(console.Showing());
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_EQ(console.InputDescriptor(), -1);
  console.Restore();
  console.Restore();
}

}  // namespace
}  // namespace kevo
