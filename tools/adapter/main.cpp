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
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/own_directory.h"
#include "platform/processes.h"
#include "sample_description.h"
#include "sample_files.h"
#include "tools/adapter/adapter.h"
#include "tools/adapter/adapter_log.h"
#include "tools/adapter/door_settings.h"
#include "tools/adapter/node_lock.h"
#include "tools/adapter/raw_terminal.h"
#include "tools/adapter/run_door.h"
#include "tools/bbs/field_text.h"

namespace {

constexpr std::string_view kUsage =
    "usage: kevo-door [--config FILE] [--state DIR] [--bbs DESCRIPTION] [--telnet] [--link LINK]\n"
    "                 [--charset SET] [--node N] DROPFILE [-- PROGRAM [ARGUMENTS...]]\n";
constexpr int kFailed = 1, kUsageError = 2;
// The door's output that one call logs at most: a door that writes without end fills no disk.
constexpr std::size_t kMostDoorOutput = 64 * 1024;

// The node's name in the log's lines.
std::string Node(std::uint8_t node) {
  return "node " + std::to_string(node) + ": ";
}

// The further files of the installation: the sample BBS's display files and sysop scripts, or
// the description's display files, which `held` keeps.
std::vector<kevo::InstallationFile> FurtherFiles(kevo::Files& files,
                                                 const kevo::Installation& description,
                                                 const std::string& description_path,
                                                 std::vector<kevo::HeldFile>& held) {
  std::vector<kevo::InstallationFile> further;
  if (description_path.empty()) {
    for (const kevo::InstallationFile& file : kSampleFiles) {
      if (file.path != "ITEMS.TXT") further.push_back(file);
    }
    return further;
  }
  held = kevo::DescriptionDisplayFiles(files, description, description_path);
  for (const kevo::HeldFile& file : held) further.push_back({file.path, file.bytes, file.program});
  return further;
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

// The node for the call, its caller's record in USERON.BBS with every record of a call that is
// gone taken out; the reason when the node is busy and the host named it.
kevo::ValueOrReason<std::uint8_t> TakeNode(kevo::Files& files, kevo::NodeLocks& locks,
                                           const kevo::HostDropFile& host,
                                           const kevo::AdapterOptions& options,
                                           const std::string& state,
                                           kevo::Installation& installation,
                                           const kevo::Installation& description) {
  const std::uint8_t wanted = options.node.value_or(host.call.node);
  const kevo::NodeLocks::Steps one_at_a_time(locks);
  kevo::ValueOrReason<std::uint8_t> node =
      locks.Take(wanted, !options.node && !host.call.node_named);
  if (!node) return node;
  installation = kevo::InstallationForCall(description, host, *node);
  if (kevo::DoneOrReason written =
          kevo::WriteUserOnRecord(files, installation, state, *node, locks);
      !written) {
    return written.failure();
  }
  return node;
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
  kevo::ValueOrReason<kevo::Installation> description =
      kevo::LoadDescription(files, options.description_path, kSampleDescription);
  if (!description) {
    log.Line(description.reason());
    return kFailed;
  }
  kevo::ValueOrReason<kevo::CallerLinkChoice> link = kevo::ChooseCallerLink(host->call, options);
  if (!link) {
    log.Line(options.drop_file + ": " + link.reason());
    return kFailed;
  }
  if (sample_items) {
    kevo::ValueOrReason<bool> made = kevo::InstallSampleItems(files, *sample_items, state);
    if (!made) log.Line(made.reason());
    if (made && *made) log.Line("made " + state + "/ITEMS.BM of the sample items " + *sample_items);
  }
  kevo::ValueOrReason<kevo::NodeLocks> locks = kevo::NodeLocks::Open(state);
  if (!locks) {
    log.Line(locks.reason());
    return kFailed;
  }
  kevo::Installation installation;
  kevo::ValueOrReason<std::uint8_t> taken =
      TakeNode(files, *locks, *host, options, state, installation, *description);
  if (!taken) {
    log.Line(taken.reason() + ": the call is refused");
    return kFailed;
  }
  const std::uint8_t node = *taken;
  if (const std::uint8_t wanted = options.node.value_or(host->call.node); node != wanted) {
    log.Line(Node(wanted) + "busy with another call, so this call takes node " +
             std::to_string(node));
  }
  std::vector<kevo::HeldFile> held;
  const std::vector<kevo::InstallationFile> further =
      FurtherFiles(files, *description, options.description_path, held);
  kevo::ValueOrReason<std::string> node_directory =
      kevo::WriteNodeView(files, installation, further, state);
  if (!node_directory) {
    log.Line(node_directory.reason());
    kevo::ClearUserOnRecord(files, state, node);
    return kFailed;
  }
  log.Line(Node(node) + kevo::EscapeText(installation.exit_info.UserName()) + " from " +
           options.drop_file + ", on " + link->link.value_or("the sysop's keyboard") + " (" +
           link->how + "), starting " + options.program.front());

  const bool on_stdio = link->link == "stdio";
  kevo::DoorCommand command{
      options.program, *node_directory,
      kevo::DoorEnvironment(installation, state, link->link, options.charset),
      // An output that is not the caller's and no terminal is one that no one sees.
      !on_stdio && ::isatty(STDOUT_FILENO) == 0, locks->Descriptor()};
  DoorOutputLog output(log, node);
  kevo::ValueOrReason<int> code = RunDoorOnTerminal(command, on_stdio, output);
  kevo::ClearUserOnRecord(files, state, node);
  if (!code) {
    log.Line(code.reason());
    return kFailed;
  }
  kevo::ValueOrReason<kevo::ExitInfo> after = kevo::ReadNodeRecord(files, *node_directory);
  const bool talked = after && kevo::DoorWroteRecord(*after);
  if (!talked) log.Line(Node(node) + "the door ended before it talked to the caller");
  if (host->record && !after) {
    log.Line(Node(node) + after.reason() + "; " + host->record->path +
             " stays as the host wrote it");
  } else if (host->record && talked) {
    if (kevo::DoneOrReason written =
            kevo::WriteBackHostRecord(files, *host->record, installation.exit_info, *after);
        !written) {
      log.Line(written.reason());
    }
  }
  log.Line(Node(node) + "the door ended with exit code " + std::to_string(*code));
  return *code;
}

}  // namespace

int main(int argc, char** argv) {
  // The host's end of standard error may be gone; a write there is then no reason to die.
  ::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {  // no host starts it so: a person at a terminal
    std::cerr << kUsage;
    return kUsageError;
  }
  kevo::ValueOrReason<kevo::AdapterOptions> options = kevo::ParseAdapterArguments(arguments);
  if (!options) {
    kevo::ReportBeforeLog(options.reason() + "; " +
                          std::string(kUsage.substr(0, kUsage.find('\n'))));
    return kUsageError;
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
  if (kevo::DoneOrReason made = kevo::MakeOwnDirectory(state); !made) {
    kevo::ReportBeforeLog("no state directory: " + made.reason());
    return kFailed;
  }
  if (std::optional<std::string> distrust = kevo::OwnDirectoryDistrust(state)) {
    kevo::ReportBeforeLog("the state directory " + state + " " + *distrust +
                          ": refused (it must be the user's own, and no one else's to write)");
    return kFailed;
  }
  kevo::ValueOrReason<kevo::AdapterLog> log = kevo::AdapterLog::Open(state);
  if (!log) {
    kevo::ReportBeforeLog(log.reason());
    return kFailed;
  }
  return Adapt(*options, *sample_items, *log);
}
