// The Door's start from its command line and its end at every exit of the process.
#include "api/door_call.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

#include "common/command_line.h"
#include "common/program_end.h"
#include "common/text.h"
#include "common/timers.h"
#include "kit/control/chat.h"
#include "platform/clock.h"
#include "platform/console/ncurses_console.h"
#include "platform/console/snoop_server.h"
#include "platform/console/viewed_console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/link/caller_link.h"
#include "platform/multitasker.h"
#include "platform/processes.h"
#include "sample_description.h"
#include "sample_files.h"
#include "tools/adapter/door_settings.h"

namespace kevo {

// The ports of the machine as a door run by a BBS uses them.
struct MachinePorts {
  SystemClock clock;
  ProcessEnvironment environment;
  PosixFiles files{environment};
  PollMultitasker time_slice;
  TerminationWatch multitasker{time_slice};
  std::unique_ptr<CallerLinks> links = MakePosixCallerLinks(environment, clock);
  NcursesConsole terminal{clock, &multitasker};
  SnoopServer viewers{environment, clock, multitasker};
  ViewedConsole console{terminal, viewers, multitasker};
  PosixProcesses processes;
  Kit kit{Ports{clock, files, environment, multitasker, *links, console, &processes, &viewers}};
};

namespace {

constexpr int kFailed = 1;
// A local call from --local: the sysop's own, with the time and rights to try a door.
constexpr std::uint16_t kLocalSecurityLevel = 100, kLocalMinutes = 60;

// The call that an exception nothing catches ends: std::terminate's handler takes no argument.
Door::Call* uncaught_exception_call = nullptr;

[[noreturn]] void EndOnUncaughtException() {
  if (Door::Call* call = uncaught_exception_call) {
    uncaught_exception_call = nullptr;
    call->EndProcess(EndingOfCurrentException());
  }
  std::abort();
}

std::string LoginName() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "Sysop";
}

// The sysop at the BBS's own keyboard, as a host's drop file for a local call would say.
HostDropFile LocalDropFile(const std::string& name, std::uint8_t node) {
  HostCall call;
  call.local = true;
  call.real_name = name;
  call.alias = name;
  call.security_level = kLocalSecurityLevel;
  call.minutes_left = kLocalMinutes;
  call.emulation = Emulation::kAnsi;
  call.node = node;
  return HostDropFile{DropFileKind::kDoor32Sys, call, std::nullopt};
}

std::string ProgramName(const Door::Call& call, const char* started_as) {
  if (!call.options.name.empty()) return call.options.name;
  return std::filesystem::path(started_as).filename().string();
}

constexpr std::array<OptionSummary, 7> kKitOptions = {{
    {"--local [NAME]", "a call at this terminal without a BBS, NAME the caller's"},
    {"--node N", "the node of the call (the drop file's, or 1)"},
    {"--state DIR", "the call's RemoteAccess files (~/.local/state/kevo-door)"},
    {"--bbs DESCRIPTION", "the BBS described in the kevo-bbs format (the sample)"},
    {"--telnet", "the caller's socket speaks telnet"},
    {"--link LINK", "the caller's link instead of the drop file's (fd:N, stdio)"},
    {"--charset SET", "the caller's character set: cp437, utf-8 or auto"},
}};

// The door's command line as --help and a refusal show it: the kit's options, the drop file and
// the door's own arguments.
struct KitCommandLine {
  KitCommandLine(const std::string& name, const std::string& door_usage)
      : form(
            "[--local [NAME]] [--node N] [--state DIR] [--bbs DESCRIPTION] [--telnet] "
            "[--link LINK] [--charset SET] [DROPFILE] " +
            door_usage),
        forms{form},
        summary{name, forms,
                "A door of a BBS. DROPFILE is the DOOR32.SYS, DOOR.SYS or DORINFOn.DEF that the "
                "BBS wrote for the call; without one the door takes the call of the RemoteAccess "
                "installation it runs in.",
                kKitOptions} {}

  std::string form;
  std::array<std::string_view, 1> forms;
  ProgramSummary summary;
};

// A RemoteAccess installation names the door's call: the variable RA, or the caller's record in
// the current directory.
bool InRemoteAccessInstallation(Kit& kit) {
  return kit.ports.environment.Get("RA").has_value() ||
         FileExists(kit.ports.files, kit.state.StartDirectory + "EXITINFO.BBS");
}

// The options and the drop file at the front of the command line; what follows is the door's.
// Ends the process for --help, --version and a command line the kit cannot use.
void ReadKitArguments(Door::Call& call, const std::vector<std::string>& words,
                      const std::string& name) {
  const KitCommandLine command_line(name, call.options.usage);
  std::size_t at = 0;
  std::optional<std::string> local_name;
  for (; at < words.size() && words[at].rfind("--", 0) == 0; ++at) {
    const std::string& word = words[at];
    if (word == "--") {
      ++at;
      break;
    }
    if (word == "--help") {
      std::fputs(HelpText(command_line.summary).c_str(), stdout);
      call.EndProcess({0, std::nullopt});
    }
    if (word == "--version") {
      std::fputs(VersionText(name, call.options.version).c_str(), stdout);
      call.EndProcess({0, std::nullopt});
    }
    if (word == "--local") {
      local_name = LoginName();
      if (at + 1 < words.size() && words[at + 1].rfind('-', 0) != 0) local_name = words[++at];
      continue;
    }
    ValueOrReason<bool> taken = TakeHostOption(words, at, call.host_options);
    if (!taken || !*taken) {
      call.EndProcess(
          {RefuseArguments(command_line.summary, taken ? "unknown option " + word : taken.reason()),
           std::nullopt});
    }
  }
  if (local_name) {
    call.host_drop_file = LocalDropFile(*local_name, call.host_options.node.value_or(1));
  } else if (at < words.size() && DropFileKindOf(words[at])) {
    call.host_options.drop_file = words[at++];
    ValueOrReason<HostDropFile> host =
        ReadHostDropFile(call.kit.ports.files, call.host_options.drop_file);
    if (!host) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), host.reason().c_str());
      call.EndProcess({kFailed, std::nullopt});
    }
    call.host_drop_file = *std::move(host);
  }
  call.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
  if (!call.host_drop_file && !InRemoteAccessInstallation(call.kit)) {
    // Nothing to take a call from: how to start the door helps more than "no BBS found".
    call.EndProcess({RefuseArguments(command_line.summary,
                                     "no drop file, and no RemoteAccess installation here"),
                     std::nullopt});
  }
}

// The view of the host's call, written into the state directory, and the environment the kit
// then reads, as kevo-door hands it to the door it starts (so that the programs the sysop starts
// from the door see it too). The door keeps its own current directory: the kit's start directory
// is the node's.
void EnterHostCall(Door::Call& call) {
  ValueOrReason<std::string> state =
      StateDirectoryFor(call.host_options, call.kit.ports.environment);
  DoneOrReason trusted = state ? TrustStateDirectory(*state) : DoneOrReason(state.failure());
  if (!trusted) {
    std::fprintf(stderr, "%s: %s\n", call.options.name.c_str(), trusted.reason().c_str());
    call.EndProcess({kFailed, std::nullopt});
  }
  ValueOrReason<HostCallView> view =
      PrepareHostCall(call.kit.ports.files, *call.host_drop_file, call.host_options, *state,
                      kSampleDescription, kSampleFiles);
  if (!view) {
    std::fprintf(stderr, "%s: %s\n", call.options.name.c_str(), view.reason().c_str());
    call.EndProcess({kFailed, std::nullopt});
  }
  call.view = *std::move(view);
  call.state_directory = *state;
  for (const auto& [variable, value] : call.view->environment) {
    ::setenv(variable.c_str(), value.c_str(), 1);
  }
  call.kit.state.StartDirectory = call.view->node_directory;
}

}  // namespace

ProgramEnding EndingOfCurrentException() {
  try {
    throw;
  } catch (const ProgramEnd& end) {
    return {end.code, std::nullopt};
  } catch (const FatalError& fatal) {
    return {fatal.Number(), fatal};
  } catch (const std::bad_alloc&) {
    FatalError fatal{RunError::kOutOfMemory, KEVO_HERE};
    return {fatal.Number(), fatal};
  } catch (...) {
    // A check of the standard library failed, or the door threw what nothing caught: a fault like
    // any other run-time error, so the record still goes back to the BBS.
    FatalError fatal{RunError::kRangeCheck, KEVO_HERE};
    return {fatal.Number(), fatal};
  }
}

Door::Call::Call(std::unique_ptr<MachinePorts> ports)
    : machine(std::move(ports)), kit(machine->kit) {}

Door::Call::Call(Kit& test_kit) : kit(test_kit) {}

Door::Call::~Call() {
  if (uncaught_exception_call == this) uncaught_exception_call = nullptr;
}

int Door::Call::EndCall(const ProgramEnding& ending) {
  ended = true;
  if (uncaught_exception_call == this) uncaught_exception_call = nullptr;
  if (machine) machine->multitasker.Disarm();
  int code = ending.code;
  try {
    code = kit.door_kit.DoorExitHandler(ending);
  } catch (const ProgramEnd& end) {  // the caller's record could not be written back
    code = end.code;
  } catch (const FatalError& fatal) {  // for one, the start directory is gone
    code = fatal.Number();
  }
  if (machine) {
    machine->viewers.Close();
    machine->console.Restore();
  }
  const std::string name = options.name.empty() ? "door" : options.name;
  if (!kit.door_kit.RecordNotWrittenBack.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), kit.door_kit.RecordNotWrittenBack.c_str());
  }
  if (view) {
    if (DoneOrReason given_back = FinishHostCall(kit.ports.files, *view, state_directory);
        !given_back) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), given_back.reason().c_str());
    }
  }
  return code;
}

void Door::Call::EndProcess(const ProgramEnding& ending) {
  std::exit(EndCall(ending));
}

Door::Door(std::unique_ptr<Call> call) : call_(std::move(call)) {}

Door::Door(int argc, char** argv, DoorOptions options)
    : call_(std::make_unique<Call>(std::make_unique<MachinePorts>())) {
  Call& call = *call_;
  call.options = std::move(options);
  const std::vector<std::string> words(argv + 1, argv + argc);
  try {
    DetectMultitasker(call.machine->multitasker);
    call.kit.door_kit.InitDoorKit(RunningProgramFile(argv[0]));
    InstallChatHotkey(call.kit);
    uncaught_exception_call = &call;
    std::set_terminate(EndOnUncaughtException);
    if (call.options.kit_arguments) {
      ReadKitArguments(call, words, ProgramName(call, argv[0]));
    } else {
      call.arguments = words;
    }
    if (call.options.name.empty()) call.options.name = ProgramName(call, argv[0]);
  } catch (...) {
    call.EndProcess(EndingOfCurrentException());
  }
  if (call.options.start) Start();
}

Door::Door(Door&&) noexcept = default;

// The door's own end: the process goes on to return main's exit code.
Door::~Door() {
  if (call_ && call_->machine && !call_->ended) call_->EndCall({0, std::nullopt});
}

void Door::Start() {
  Call& call = *call_;
  if (call.kit.state.KitStarted) return;
  try {
    if (call.host_drop_file) EnterHostCall(call);
    call.kit.door_kit.StartDoor();
  } catch (...) {
    if (!call.machine) throw;
    call.EndProcess(EndingOfCurrentException());
  }
}

bool Door::Started() const {
  return call_->kit.state.KitStarted;
}

const std::vector<std::string>& Door::Arguments() const {
  return call_->arguments;
}

void Door::End(int exit_code) {
  if (!call_->machine) EndProgram(exit_code);
  call_->EndProcess({exit_code, std::nullopt});
}

Door DoorAccess::OnKit(Kit& kit, std::vector<std::string> arguments) {
  auto call = std::make_unique<Door::Call>(kit);
  call->arguments = std::move(arguments);
  InstallChatHotkey(kit);
  return Door(std::move(call));
}

}  // namespace kevo
