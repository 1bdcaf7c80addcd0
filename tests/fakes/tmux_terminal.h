// A real terminal for tests: tmux on a server of its own (so the sysop's sessions are never
// touched) runs a probe program in an 80 x 25 pane; the test presses keys with send-keys, reads
// the pane back, and hears from the probe through a FIFO, one line per report. tmux and the probe
// run in the UTF-8 locale whatever the test's own locale is (none at all on a fresh system), so
// that the pane holds and gives back the characters the probe drew.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kevo {

class TmuxTerminal {
 public:
  static bool Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  // name tells the servers and directories of tests apart.
  explicit TmuxTerminal(const std::string& name)
      : server_("kevo-" + name + "-" + std::to_string(::getpid())),
        directory_(std::filesystem::temp_directory_path() / server_) {
    std::filesystem::create_directories(directory_);
    ::mkfifo(ReportPath().c_str(), 0600);
    report_fd_ = ::open(ReportPath().c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~TmuxTerminal() {
    Tmux("kill-server 2>/dev/null");
    if (report_fd_ >= 0) ::close(report_fd_);
    std::filesystem::remove_all(directory_);
  }
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // A directory of the test's own, and the FIFO in it that the probe writes its reports to.
  const std::filesystem::path& Directory() const { return directory_; }
  std::string ReportPath() const { return (directory_ / "report").string(); }

  // Runs the command on a tmux-256color terminal of 80 x 25.
  bool Start(const std::string& command) {
    return report_fd_ >= 0 && Tmux("-f /dev/null new-session -d -x 80 -y 25 'TERM=tmux-256color " +
                                   command + "'") == 0;
  }
  bool SendKeys(const std::string& keys) { return Tmux("send-keys -t 0 " + keys) == 0; }

  // Row 1 to 25 as tmux shows it; with colours, the SGR sequences that draw it are in it too.
  std::string Row(int row, bool with_colours = false) {
    std::string text = Output("capture-pane -p -t 0" + std::string(with_colours ? " -e" : "") +
                              " -S " + std::to_string(row - 1) + " -E " + std::to_string(row - 1));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // "column,row" of the cursor, both counted from 0 as tmux counts them.
  std::string Cursor() {
    std::string text = Output("display -p -t 0 '#{cursor_x},#{cursor_y}'");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // tmux shows what the probe drew a moment later: reads the row again until it holds wanted.
  std::string RowHolding(const std::string& wanted, int row, bool with_colours = false) {
    std::string shown;
    for (int attempt = 0; attempt < 500; ++attempt) {
      shown = Row(row, with_colours);
      if (shown.find(wanted) != std::string::npos) break;
    }
    return shown;
  }
  std::string CursorAt(const std::string& wanted) {
    std::string shown;
    for (int attempt = 0; attempt < 500 && shown != wanted; ++attempt) shown = Cursor();
    return shown;
  }

  // The probe's next report line, or "timeout" after five seconds without one.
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

 private:
  int Tmux(const std::string& arguments) { return std::system(Command(arguments).c_str()); }
  std::string Command(const std::string& arguments) const {
    return "LC_ALL=C.UTF-8 tmux -L " + server_ + " " + arguments;
  }
  std::string Output(const std::string& arguments) {
    std::string text;
    std::FILE* pipe = ::popen(Command(arguments).c_str(), "r");
    if (pipe == nullptr) return text;
    std::array<char, 4096> chunk;
    while (std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe)) {
      text.append(chunk.data(), got);
    }
    ::pclose(pipe);
    return text;
  }

  std::string server_;
  std::filesystem::path directory_;
  int report_fd_ = -1;
  std::string pending_;
};

}  // namespace kevo
