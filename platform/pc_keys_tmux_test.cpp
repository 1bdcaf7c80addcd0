// The sysop's keyboard on a real terminal: tmux plays the terminal, its send-keys presses the
// keys, and pc_keys_probe reports the PC key characters that the ncurses console made of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kevo {
namespace {

namespace fs = std::filesystem;

// Runs tmux on a server of its own, so that the sysop's sessions are never touched.
class TmuxTerminal {
 public:
  explicit TmuxTerminal(const fs::path& directory)
      : socket_("kevo-keys-" + std::to_string(getpid())), config_(directory / "tmux.conf") {
    std::ofstream(config_) << "set -g default-terminal tmux-256color\n";
  }
  ~TmuxTerminal() { Run("kill-server 2>/dev/null"); }

  bool Start(const std::string& command) {
    return Run("-f " + config_.string() + " new-session -d -x 80 -y 25 '" + command + "'");
  }
  bool SendKey(const std::string& key) { return Run("send-keys -t 0 " + key); }

 private:
  bool Run(const std::string& arguments) {
    return std::system(("tmux -L " + socket_ + " " + arguments).c_str()) == 0;
  }

  std::string socket_;
  fs::path config_;
};

// Reads the probe's lines from a FIFO, waiting for each at most a few seconds.
class ProbeOutput {
 public:
  explicit ProbeOutput(const fs::path& fifo) : path_(fifo) { mkfifo(path_.c_str(), 0600); }
  ~ProbeOutput() {
    if (fd_ >= 0) close(fd_);
  }

  bool Open() {
    fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    return fd_ >= 0;
  }

  // The next line, or "timeout".
  std::string ReadLine() {
    for (;;) {
      std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      pollfd wait{fd_, POLLIN, 0};
      if (poll(&wait, 1, 5000) <= 0) return "timeout";
      char chunk[256];
      ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got < 0) return "timeout";
      pending_.append(chunk, std::size_t(got));
    }
  }

 private:
  fs::path path_;
  int fd_ = -1;
  std::string pending_;
};

struct PressCase {
  const char* tmux_key;
  std::vector<std::string> pc;  // the characters as the probe prints them
};

TEST(PcKeysInTmux, KeysArriveInThePcConvention) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  fs::path directory = fs::temp_directory_path() / ("kevo-keys-" + std::to_string(getpid()));
  fs::create_directories(directory);
  ProbeOutput output(directory / "keys");
  ASSERT_TRUE(output.Open());
  TmuxTerminal terminal(directory);
  ASSERT_TRUE(terminal.Start(std::string(PC_KEYS_PROBE) + " " + (directory / "keys").string()));
  ASSERT_EQ(output.ReadLine(), "ready");

  const std::vector<PressCase> presses = {
      {"x", {"120"}},          {"Enter", {"13"}},      {"BSpace", {"8"}},
      {"Tab", {"9"}},          {"Escape", {"27"}},     {"F1", {"0", "59"}},
      {"F5", {"0", "63"}},     {"F10", {"0", "68"}},   {"M-q", {"0", "16"}},
      {"M-c", {"0", "46"}},    {"M-e", {"0", "18"}},   {"M-F1", {"0", "104"}},
      {"M-F10", {"0", "113"}}, {"Up", {"0", "72"}},    {"Down", {"0", "80"}},
      {"Left", {"0", "75"}},   {"Right", {"0", "77"}}, {"Home", {"0", "71"}},
      {"End", {"0", "79"}},    {"PPage", {"0", "73"}}, {"NPage", {"0", "81"}},
      {"IC", {"0", "82"}},     {"DC", {"0", "83"}},    {"C-Left", {"0", "115"}},
  };
  for (const PressCase& press : presses) {
    ASSERT_TRUE(terminal.SendKey(press.tmux_key)) << press.tmux_key;
    for (const std::string& expected : press.pc) {
      EXPECT_EQ(output.ReadLine(), expected) << press.tmux_key;
    }
  }
  terminal.SendKey("C-d");
  fs::remove_all(directory);
}

}  // namespace
}  // namespace kevo
