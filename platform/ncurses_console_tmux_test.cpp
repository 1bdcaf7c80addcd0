// The sysop's console on a real terminal: tmux plays the terminal, console_probe draws a fixed
// screen through NcursesConsole, and the test reads back what tmux shows.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kevo {
namespace {

namespace fs = std::filesystem;

std::string Output(const std::string& command) {
  std::string text;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  std::array<char, 4096> chunk;
  while (std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe))
    text.append(chunk.data(), got);
  ::pclose(pipe);
  return text;
}

class ConsoleInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
    fs::create_directories(directory_);
    fs::path fifo = directory_ / "report";
    ::mkfifo(fifo.c_str(), 0600);
    report_fd_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(report_fd_, 0);
    ASSERT_EQ(Tmux("-f /dev/null new-session -d -x 80 -y 25 'TERM=tmux-256color " +
                   std::string(CONSOLE_PROBE) + " " + fifo.string() + "'"),
              0);
  }
  void TearDown() override {
    Tmux("kill-server 2>/dev/null");
    if (report_fd_ >= 0) ::close(report_fd_);
    fs::remove_all(directory_);
  }

  int Tmux(const std::string& arguments) {
    return std::system(("tmux -L " + server_ + " " + arguments).c_str());
  }
  // Row 1 to 25 as tmux shows it; with escapes, the colours are in it as SGR sequences.
  std::string Row(int row, bool with_colours = false) {
    std::string rows =
        Output("tmux -L " + server_ + " capture-pane -p -t 0" + (with_colours ? " -e" : "") +
               " -S " + std::to_string(row - 1) + " -E " + std::to_string(row - 1));
    if (!rows.empty() && rows.back() == '\n') rows.pop_back();
    return rows;
  }

  // tmux shows what the probe wrote a moment later: ask again until the text is there.
  std::string Eventually(const std::string& wanted, int row, bool with_colours = false) {
    std::string shown;
    for (int attempt = 0; attempt < 500; ++attempt) {
      shown = row == 0 ? Output("tmux -L " + server_ + " display -p -t 0 '#{cursor_x},#{cursor_y}'")
                       : Row(row, with_colours);
      if (shown.find(wanted) != std::string::npos) break;
    }
    return shown;
  }

  // The probe's next report, or "timeout".
  std::string Report() {
    for (;;) {
      std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      pollfd wait{report_fd_, POLLIN, 0};
      if (::poll(&wait, 1, 5000) <= 0) return "timeout";
      char chunk[256];
      ssize_t got = ::read(report_fd_, chunk, sizeof chunk);
      if (got <= 0) return "timeout";
      pending_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  std::string server_ = "kevo-console-" + std::to_string(::getpid());
  fs::path directory_ = fs::temp_directory_path() / server_;
  int report_fd_ = -1;
  std::string pending_;
};

TEST_F(ConsoleInTmux, CellsShowGlyphsAndColoursAndTheTerminalComesBackCooked) {
  using ::testing::HasSubstr;
  ASSERT_EQ(Report(), "shown, keyboard watched");
  // ESC and BEL in cells are their PC glyphs; nothing of them reaches the terminal raw.
  EXPECT_EQ(Eventually("Hi \u2190\u2022\u25a0\u2500", 1), "Hi \u2190\u2022\u25a0\u2500");
  EXPECT_THAT(Eventually("\x1b[93m\x1b[44mHi", 1, true), HasSubstr("\x1b[93m\x1b[44mHi"))
      << "bright yellow on blue";
  EXPECT_THAT(Eventually("\x1b[31m\x1b[40mRed", 2, true), HasSubstr("\x1b[31m\x1b[40mRed"));
  EXPECT_THAT(Eventually("\x1b[30m\x1b[47mStatus", 25, true), HasSubstr("\x1b[30m\x1b[47mStatus"))
      << "the status-line rows are drawn too";
  EXPECT_EQ(Eventually("4,2\n", 0), "4,2\n");

  Tmux("send-keys -t 0 x");
  ASSERT_EQ(Report(), "changed");
  EXPECT_EQ(Eventually("Rod", 2), "Rod");

  Tmux("send-keys -t 0 x");
  EXPECT_EQ(Report(), "cooked");
  EXPECT_EQ(Report(), "unwatched");
}

}  // namespace
}  // namespace kevo
