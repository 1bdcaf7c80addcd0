// kevo-door: what a BBS host starts instead of the door. It reads the host's drop file, builds the
// RemoteAccess installation that the door kit reads in a state directory of its own, starts the
// door there on the caller's link and returns the door's exit code.
//
//   kevo-door [--state DIR] [--bbs DESCRIPTION] [--telnet] [--link LINK] [--charset SET]
//             [--node N] DROPFILE -- PROGRAM [ARGUMENTS...]
//
// The caller may be on standard input, output or error, so once the options are read every
// message goes to the adapter's log, STATE/kevo-door.log, and none to the terminal.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "sample_description.h"
#include "tools/adapter/adapter.h"
#include "tools/adapter/raw_terminal.h"
#include "tools/adapter/run_door.h"

namespace {

constexpr std::array<std::string_view, 1> kForms = {
    "[--state DIR] [--bbs DESCRIPTION] [--telnet] [--link LINK] [--charset SET] [--node N] "
    "DROPFILE -- PROGRAM [ARGUMENTS...]"};
constexpr std::array<kevo::OptionSummary, 6> kOptions = {{
    {"--state DIR", "the installation's directory (~/.local/state/kevo-door)"},
    {"--bbs DESCRIPTION", "the BBS described in the kevo-bbs format (the sample BBS)"},
    {"--telnet", "the door speaks telnet on the caller's connection itself"},
    {"--link LINK", "the caller's link as a KEVO_COMn value, not the drop file's"},
    {"--charset SET", "the caller's character set: cp437, utf-8 or auto"},
    {"--node N", "the node number, instead of the drop file's"},
}};
constexpr kevo::ProgramSummary kProgram{
    "kevo-door", kForms,
    "Runs a RemoteAccess door for a BBS host: reads the host's drop file (DOOR32.SYS, DOOR.SYS "
    "or DORINFO1.DEF), makes the installation the door reads, starts the door on the caller's "
    "link and returns its exit code. Its messages go to STATE/kevo-door.log.",
    kOptions};
constexpr int kFailed = 1;

// The adapter's log: one line per event, appended whole.
class AdapterLog {
 public:
  explicit AdapterLog(const std::string& state_directory) {
    std::error_code ignored;
    std::filesystem::create_directories(state_directory, ignored);
    path_ = state_directory + "/kevo-door.log";
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
  ~AdapterLog() {
    if (fd_ >= 0) ::close(fd_);
  }
  AdapterLog(const AdapterLog&) = delete;
  AdapterLog& operator=(const AdapterLog&) = delete;

  bool Open() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  int Descriptor() const { return fd_; }

  void Line(const std::string& message) const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line =
        std::string(stamp) + " kevo-door[" + std::to_string(::getpid()) + "]: " + message + "\n";
    ssize_t ignored = ::write(fd_, line.data(), line.size());
    (void)ignored;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// Runs the door; a caller on standard input and output has the terminal in raw mode meanwhile.
kevo::ValueOrReason<int> RunDoorOnTerminal(const kevo::DoorCommand& command, bool on_stdio) {
  std::optional<kevo::RawTerminal> raw;
  if (on_stdio) raw.emplace();
  return kevo::RunDoor(command);
}

int Adapt(const kevo::AdapterOptions& options, const std::string& state, const AdapterLog& log) {
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  kevo::ValueOrReason<kevo::HostDropFile> host = kevo::ReadHostDropFile(files, options.drop_file);
  if (!host) {
    log.Line(host.reason());
    return kFailed;
  }
  kevo::ValueOrReason<kevo::HostCallView> view =
      kevo::PrepareHostCall(files, *std::move(host), options, state, kSampleDescription);
  if (!view) {
    log.Line(view.reason());
    return kFailed;
  }
  log.Line("node " + std::to_string(view->node) + ": " + view->installation.exit_info.UserName() +
           " from " + options.drop_file + ", link " + view->link.value_or("local") + ", starting " +
           options.program.front());

  kevo::DoorCommand command{options.program, view->node_directory, view->environment, -1};
  // A host that puts the caller on standard input and output often puts them on standard error
  // too: the door's messages go to the log instead.
  const bool on_stdio = view->link == "stdio";
  if (on_stdio) command.error_output = log.Descriptor();
  kevo::ValueOrReason<int> code = RunDoorOnTerminal(command, on_stdio);
  kevo::DoneOrReason given_back = kevo::FinishHostCall(files, *view, state);
  if (!code) {
    log.Line(code.reason());
    return kFailed;
  }
  if (!given_back) log.Line(given_back.reason());
  log.Line("node " + std::to_string(view->node) + ": the door ended with exit code " +
           std::to_string(*code));
  return *code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (std::optional<int> answered = kevo::AnswerStandardOptions(kProgram, arguments)) {
    return *answered;
  }
  kevo::ValueOrReason<kevo::AdapterOptions> options = kevo::ParseAdapterArguments(arguments);
  if (!options) return kevo::RefuseArguments(kProgram, options.reason());
  kevo::ProcessEnvironment environment;
  kevo::ValueOrReason<std::string> state = kevo::StateDirectoryFor(*options, environment);
  if (!state) {
    std::cerr << "kevo-door: " << state.reason() << "\n";
    return kevo::kUsageExitCode;
  }
  AdapterLog log(*state);
  if (!log.Open()) {
    std::cerr << "kevo-door: cannot write the log " << log.Path() << "\n";
    return kFailed;
  }
  return Adapt(*options, *state, log);
}
