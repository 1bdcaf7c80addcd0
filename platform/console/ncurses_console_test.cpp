/*
 * Checks which terminals the console accepts, how it behaves without one, and that a postponed
 * draw reaches the terminal at each moment that must flush it. For the drawing test a forked child
 * runs a real NcursesConsole on one end of a pseudo-terminal, while the parent searches the bytes
 * arriving at the other end. A pipe keeps the child alive until the parent has finished looking.
 */
#include "platform/console/ncurses_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/fakes/fake_clock.h"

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

  // Start at -1 so that TearDown, which runs even after SetUp fails, never closes an unrelated
  // descriptor.
  int master_ = -1, terminal_ = -1;
  int socket_[2] = {-1, -1};
};

TEST_F(TerminalIsFreeTest, ConsoleOnlyOnATerminalThatDoesNotCarryTheCaller) {
  // The copy has another number but the same device, so only the st_rdev comparison in
  // SameTerminal can match it.
  int terminal_copy = ::dup(terminal_);
  EXPECT_TRUE(TerminalIsFree(terminal_, std::vector<int>{}));
  EXPECT_TRUE(TerminalIsFree(terminal_, std::vector<int>{socket_[0]}));
  EXPECT_FALSE(TerminalIsFree(terminal_, std::vector<int>{terminal_}));
  EXPECT_FALSE(TerminalIsFree(terminal_, std::vector<int>{socket_[0], terminal_copy}))
      << "another descriptor of the same terminal is the caller's";
  EXPECT_FALSE(TerminalIsFree(socket_[1], std::vector<int>{})) << "no terminal at all";
  ::close(terminal_copy);
}

// Counts how often a console reads the screen it was given.
struct CountedScreen final : ScreenSource {
  const ScreenGrid& Cells() const override {
    ++reads;
    return grid;
  }
  ScreenPosition Cursor() const override { return {1, 1}; }

  ScreenGrid grid;
  // Mutable because Cells is const. Counting Cells alone is enough, as DrawPending fetches the
  // grid whenever it draws a presented screen.
  mutable int reads = 0;
};

TEST(NcursesConsoleTest, WithoutShowItIsHeadlessAndRestoreIsHarmless) {
  FakeClock clock;
  NcursesConsole console(clock);
  CountedScreen screen;
  screen.grid.At(1, 1).character = 'X';
  console.Present(screen);
  EXPECT_FALSE(console.Showing());
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_EQ(console.InputDescriptor(), -1);
  console.Restore();
  console.Restore();
  EXPECT_EQ(screen.reads, 0) << "a console that draws nothing never reads the screen";
}

// Writes from column 1 and leaves the attributes as they are; characters past column 80 land on
// the grid's scratch cell.
void Put(ScreenGrid& grid, int row, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    grid.At(1 + static_cast<int>(i), row).character = static_cast<std::uint8_t>(text[i]);
  }
}

// A console in a child process whose terminal is a pseudo-terminal; the test reads what the
// console sends to that terminal.
class ConsoleOnPty {
 public:
  // In the child: shows the console and presents "first" and then "second" as well on a clock
  // that stands still, so both are put off, then runs then_do and waits for the test.
  explicit ConsoleOnPty(const std::function<void(NcursesConsole&, FakeClock&)>& then_do) {
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    int terminal = -1;
    int go[2];
    if (::openpty(&master_, &terminal, nullptr, nullptr, &size) != 0 || ::pipe(go) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(master_);
      ::close(go[1]);
      ::setsid();
      ::dup2(terminal, STDIN_FILENO);
      ::dup2(terminal, STDOUT_FILENO);
      ::setenv("TERM", "xterm", 1);
      FakeClock clock;
      NcursesConsole console(clock);
      // Show draws a blank screen and records the time, so at both Present calls below 0 of the 20
      // ms have passed and neither draws.
      console.Show(std::span<const int>{});
      StoredScreen screen;
      screen.cursor = {1, 3};
      Put(screen.grid, 1, "first");
      console.Present(screen);
      Put(screen.grid, 2, "second");
      console.Present(screen);
      then_do(console, clock);
      // Blocks until the parent closes the pipe and read returns 0. Leaving through _exit skips
      // the console's destructor, whose Restore would draw the pending text and hide a missing
      // flush.
      char end;
      while (::read(go[0], &end, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(terminal);
    ::close(go[0]);
    go_ = go[1];
  }
  ~ConsoleOnPty() {
    // Must come before waitpid: the child ends only once the pipe is closed, so the other order
    // would wait forever.
    if (go_ >= 0) ::close(go_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
    if (master_ >= 0) ::close(master_);
  }

  bool Started() const { return child_ > 0; }

  // Reads what the console sent until wanted is in it, for at most five seconds.
  bool Shows(std::string_view wanted) {
    SystemClock clock;
    const std::int64_t give_up = clock.MonotonicMilliseconds() + 5000;
    // sent_ keeps everything read, so a word split over two reads, "fir" then "st", still matches,
    // and text that came with an earlier read is found without polling.
    while (sent_.find(wanted) == std::string::npos) {
      const std::int64_t left = give_up - clock.MonotonicMilliseconds();
      pollfd wait{master_, POLLIN, 0};
      if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) return false;
      char chunk[4096];
      ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) return false;
      sent_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }

  void Type(char key) { ASSERT_EQ(::write(master_, &key, 1), 1); }

 private:
  int master_ = -1;
  int go_ = -1;
  pid_t child_ = -1;
  std::string sent_;
};

TEST(NcursesConsoleTest, ScreenPutOffDuringOutputIsDrawnWhenTheDoorStopsForKeys) {
  const struct {
    const char* when;
    std::function<void(NcursesConsole&, FakeClock&)> then_do;
  } kCases[] = {
      {"the door polls for keys twice with no output between: it waits",
       [](NcursesConsole& console, FakeClock&) {
         // This poll finds presented_since_poll_ set, so it clears the flag without drawing; the
         // next finds it clear and draws.
         console.KeyWaiting();
         console.KeyWaiting();
       }},
      {"the door is about to wait",
       [](NcursesConsole& console, FakeClock&) { console.BeforeWait(); }},
      {"the door reads a key", [](NcursesConsole& console, FakeClock&) { console.ReadKey(); }},
      {"the terminal is handed to a child program",
       [](NcursesConsole& console, FakeClock&) { console.Suspend(); }},
      {"the terminal is given back",
       [](NcursesConsole& console, FakeClock&) { console.Restore(); }},
      {"the draw interval has passed at the next output",
       [](NcursesConsole& console, FakeClock& clock) {
         // Exactly 20 ms is enough, since IntervalPassed compares with >=.
         clock.Advance(NcursesConsole::kDrawIntervalMilliseconds);
         StoredScreen screen;
         screen.cursor = {1, 3};
         Put(screen.grid, 1, "first");
         Put(screen.grid, 2, "second");
         console.Present(screen);
       }},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.when);
    ConsoleOnPty pty(test.then_do);
    ASSERT_TRUE(pty.Started());
    EXPECT_TRUE(pty.Shows("first"));
    EXPECT_TRUE(pty.Shows("second"));
    // Sent only after both checks, so in the key-reading case the text must have been drawn before
    // ReadKey began to wait. Without the key that child would never reach its pipe read, and the
    // destructor would hang.
    pty.Type('x');  // lets the key read end
  }
}

}  // namespace
}  // namespace kevo
