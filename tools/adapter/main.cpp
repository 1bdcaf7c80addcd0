// kevo-door: what a BBS host starts instead of the door. It reads the host's drop file, builds the
// RemoteAccess installation that the door kit reads in a state directory of its own, starts the
// door there on the caller's link and returns the door's exit code.
//
//   kevo-door [--config FILE] [--state DIR] [--bbs DESCRIPTION] [--telnet] [--link LINK]
//             [--charset SET] [--node N] DROPFILE [-- PROGRAM [ARGUMENTS...]]
//
// The caller may be on standard input, output or error, so kevo-door writes none of them: its
// messages go to STATE/kevo-door.log, and those before the log is open where adapter_log.h says.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "sample_description.h"
#include "sample_files.h"
#include "tools/adapter/adapter.h"
#include "tools/adapter/adapter_log.h"
#include "tools/adapter/door_settings.h"
#include "tools/adapter/raw_terminal.h"
#include "tools/adapter/run_door.h"
#include "tools/bbs/field_text.h"

namespace {

constexpr std::array<std::string_view, 1> kForms = {
    "[--config FILE] [--state DIR] [--bbs DESCRIPTION] [--telnet] [--link LINK] [--charset SET] "
    "[--node N] DROPFILE [-- PROGRAM [ARGUMENTS...]]"};
constexpr std::array<kevo::OptionSummary, 7> kOptions = {{
    {"--config FILE", "the settings (~/.config/kevo-door.conf, else /etc/kevo-door.conf)"},
    {"--state DIR", "the installation's directory (~/.local/state/kevo-door)"},
    {"--bbs DESCRIPTION", "the BBS described in the kevo-bbs format (the sample BBS)"},
    {"--telnet", "the door speaks telnet on the caller's connection itself"},
    {"--link LINK", "the caller's link as a KEVO_COMn value, not the one found"},
    {"--charset SET", "the caller's character set: cp437, utf-8 or auto"},
    {"--node N", "the node number, instead of the drop file's"},
}};
constexpr kevo::ProgramSummary kProgram{
    "kevo-door", kForms,
    "Runs a RemoteAccess door for a BBS host: reads the host's drop file (DOOR32.SYS, DOOR.SYS "
    "or DORINFO1.DEF), makes the installation the door reads, starts the door (the settings' or "
    "the quiz door) on the caller's link and returns its exit code. Its messages go to "
    "STATE/kevo-door.log.",
    kOptions};
constexpr int kFailed = 1;
// The door's output that one call logs at most: a door that writes without end fills no disk.
constexpr std::size_t kMostDoorOutput = 64 * 1024;

// --help and --version answered, and an option that kevo-door does not know refused where its
// messages before the log go (adapter_log.h): never on a standard error that may be the
// caller's. The exit code once answered or refused.
std::optional<int> AnswerStandardOptions(const std::vector<std::string>& arguments) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* refusal = ::open_memstream(&text, &size);
  if (refusal == nullptr) return kevo::AnswerStandardOptions(kProgram, arguments);
  std::optional<int> answered = kevo::AnswerStandardOptions(kProgram, arguments, stdout, refusal);
  std::fclose(refusal);
  std::string_view refused(text, size);
  refused = refused.substr(0, refused.find('\n'));
  if (refused.starts_with("kevo-door: "))
    refused.remove_prefix(std::string_view("kevo-door: ").size());
  if (!refused.empty()) kevo::ReportBeforeLog(std::string(refused));
  std::free(text);
  return answered;
}

// The node's name in the log's lines.
std::string Node(std::uint8_t node) {
  return "node " + std::to_string(node) + ": ";
}

// Hands each line the door wrote to the log, up to kMostDoorOutput of them a call.
class DoorOutputLog {
 public:
  DoorOutputLog(const kevo::AdapterLog& log, std::uint8_t node) : log_(log), node_(node) {}
  void operator()(std::string_view line) {
    if (logged_ > kMostDoorOutput) return;
    logged_ += line.size() + 1;
    if (logged_ > kMostDoorOutput) {
      log_.Line(Node(node_) + "the door writes more than is logged of a call");
      return;
    }
    log_.Line(Node(node_) + "the door wrote: " + kevo::EscapeText(line));
  }

 private:
  const kevo::AdapterLog& log_;
  std::uint8_t node_;
  std::size_t logged_ = 0;
};

// Runs the door; a caller on standard input and output has the terminal in raw mode meanwhile.
kevo::ValueOrReason<int> RunDoorOnTerminal(const kevo::DoorCommand& command, bool on_stdio,
                                           DoorOutputLog& output) {
  std::optional<kevo::RawTerminal> raw;
  if (on_stdio) raw.emplace();
  return kevo::RunDoor(command, std::ref(output));
}

int Adapt(const kevo::AdapterOptions& options, const std::optional<std::string>& sample_items,
          const kevo::AdapterLog& log) {
  const std::string& state = options.state_directory;
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  kevo::ValueOrReason<kevo::HostDropFile> host = kevo::ReadHostDropFile(files, options.drop_file);
  if (!host) {
    log.Line(host.reason());
    return kFailed;
  }
  if (sample_items) {
    kevo::ValueOrReason<bool> made = kevo::InstallSampleItems(files, *sample_items, state);
    if (!made) log.Line(made.reason());
    if (made && *made) log.Line("made " + state + "/ITEMS.BM of the sample items " + *sample_items);
  }
  kevo::ValueOrReason<kevo::HostCallView> view = kevo::PrepareHostCall(
      files, *std::move(host), options, state, kSampleDescription, kSampleFiles);
  if (!view) {
    log.Line(view.reason());
    return kFailed;
  }
  const std::uint8_t node = view->node;
  if (node != view->asked_node) {
    log.Line(Node(view->asked_node) + "busy with another call, so this call takes node " +
             std::to_string(node));
  }
  log.Line(Node(node) + kevo::EscapeText(view->installation.exit_info.UserName()) + " from " +
           options.drop_file + ", on " + view->link.value_or("the sysop's keyboard") + " (" +
           view->link_found + "), starting " + options.program.front());

  const bool on_stdio = view->link == "stdio";
  kevo::DoorCommand command{options.program, view->node_directory, view->environment,
                            // An output that is not the caller's and no terminal is one that no
                            // one sees.
                            !on_stdio && ::isatty(STDOUT_FILENO) == 0};
  DoorOutputLog output(log, node);
  kevo::ValueOrReason<int> code = RunDoorOnTerminal(command, on_stdio, output);
  kevo::ValueOrReason<kevo::ExitInfo> after = kevo::ReadNodeRecord(files, view->node_directory);
  kevo::DoneOrReason given_back = kevo::FinishHostCall(files, *view, state);
  if (!code) {
    log.Line(code.reason());
    return kFailed;
  }
  if (!after || !kevo::DoorWroteRecord(*after)) {
    log.Line(Node(node) + "the door ended before it talked to the caller");
  }
  if (!given_back) log.Line(given_back.reason());
  log.Line(Node(node) + "the door ended with exit code " + std::to_string(*code));
  return *code;
}

}  // namespace

int main(int argc, char** argv) {
  // The host's end of standard error may be gone; a write there is then no reason to die.
  ::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // No host starts kevo-door without a drop file: this is a person at a terminal.
  if (arguments.empty()) return kevo::RefuseArguments(kProgram, "no drop file");
  if (std::optional<int> answered = AnswerStandardOptions(arguments)) return *answered;
  kevo::ValueOrReason<kevo::AdapterOptions> options = kevo::ParseAdapterArguments(arguments);
  if (!options) {
    kevo::ReportBeforeLog(options.reason() + " (kevo-door --help names the options)");
    return kevo::kUsageExitCode;
  }
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  kevo::DoorSettings settings;
  if (std::optional<std::string> path = kevo::SettingsFilePath(*options, environment)) {
    kevo::ValueOrReason<std::string> text = kevo::ReadSmallFile(files, *path);
    kevo::ValueOrReason<kevo::DoorSettings> read =
        text ? kevo::ParseDoorSettings(*text, *path)
             : kevo::ValueOrReason<kevo::DoorSettings>(text.failure());
    if (!read) {
      kevo::ReportBeforeLog(read.reason());
      return kFailed;
    }
    settings = *read;
  }
  kevo::ValueOrReason<std::optional<std::string>> sample_items = kevo::ApplySettings(
      *options, settings, kevo::PackagedFilesBeside(kevo::RunningProgramFile(argv[0])),
      environment);
  if (!sample_items) {
    kevo::ReportBeforeLog(sample_items.reason());
    return kFailed;
  }
  const std::string& state = options->state_directory;
  if (kevo::DoneOrReason trusted = kevo::TrustStateDirectory(state); !trusted) {
    kevo::ReportBeforeLog(trusted.reason());
    return kFailed;
  }
  kevo::ValueOrReason<kevo::AdapterLog> log = kevo::AdapterLog::Open(state);
  if (!log) {
    kevo::ReportBeforeLog(log.reason());
    return kFailed;
  }
  return Adapt(*options, *sample_items, *log);
}
