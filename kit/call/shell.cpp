/*
 * Expands, splits and runs one external command line in the middle of a call. RunExternal is the
 * frame: it fills in the codes, writes the caller's record out, moves to the start directory and
 * lets go of the link, has RunProgram start the program, then takes these things back and reads
 * the record in again. The record on disk is the channel by which the program's changes reach the
 * door, so saving has to come before the run and loading after it.
 */
#include "kit/call/shell.h"

#include <optional>

#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/drop_files.h"
#include "kit/call/exit_info.h"
#include "kit/call/node_files.h"
#include "kit/control/call_watch.h"
#include "kit/control/key_input.h"
#include "kit/control/status_line.h"
#include "kit/io/fossil.h"
#include "kit/io/macro_codes.h"
#include "kit/io/screen.h"
#include "kit/io/text_device.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/processes.h"

namespace kevo {
namespace {

// A name without a space comes back whole from here and from LastName too.
std::string FirstName(std::string_view name) {
  std::size_t space = name.find(' ');
  return std::string(space == std::string_view::npos ? name : name.substr(0, space));
}

// Cuts at the first space only, so "John Smith Jr" gives "Smith Jr".
std::string LastName(std::string_view name) {
  std::size_t space = name.find(' ');
  return std::string(space == std::string_view::npos ? name : name.substr(space + 1));
}

// The text that code character `code` (upper case) stands for, with its side effect noted in
// `noted`; nothing when the character is no code.
std::optional<std::string> CodeValue(Kit& kit, char code, ExpandedCommand& noted) {
  const ExitInfo& record = kit.exit_info;
  switch (code) {
    case 'B':
      return NumberToText(record.BaudRate());
    case 'C':
      return kit.ports.environment.Get("COMSPEC").value_or("");
    case 'F':
      return FirstName(record.UserName());
    case 'L':
      return LastName(record.UserName());
    case 'G':
      return kit.state.UseAnsi ? "1" : "0";
    case 'N':
      return NumberToText(kit.state.NodeNumber);
    case 'P':
      return NumberToText(kit.state.ComPortNumber);
    case 'R':
      return NumberToText(record.UserRecordNumber());
    case 'T':
      return NumberToText(record.TimeLimit());
    case 'H':
      // This code and the next leave no text, only a flag that RunExternal reads: keep_link before
      // the run, clear_chat after it.
      noted.keep_link = true;
      return "";
    case '#':
      noted.clear_chat = true;
      return "";
    // An empty string still counts as a value, so these codes vanish from the line; nullopt would
    // leave both characters standing.
    case '!':
    case '0':
    case '1':
    case 'A':
    case 'D':
    case 'M':
      return "";
    default:
      return std::nullopt;
  }
}

// A program named with a directory or a drive is found as the kit finds files: without regard to
// case, DOS separators and mapped drives allowed. A bare name is looked up in PATH.
std::string ProgramPath(Kit& kit, const std::string& program) {
  if (program.find_first_of("/\\:") == std::string::npos) return program;
  // A path that HostPath cannot resolve is passed on as written.
  return kit.ports.files.HostPath(program).value_or(program);
}

void ChangeDirectoryOrFail(Kit& kit, std::string_view directory) {
  if (kit.ports.files.ChangeDirectory(directory) != 0) {
    RaiseFatal(RunError::kPathNotFound, KEVO_HERE);
  }
}

// The sysop's terminal belongs to the program while it runs.
class ConsoleHandedOver {
 public:
  explicit ConsoleHandedOver(Console& console) : console_(console) { console_.Suspend(); }
  // Runs on every way out of the scope, an exception from Run included.
  ~ConsoleHandedOver() { console_.Resume(); }
  ConsoleHandedOver(const ConsoleHandedOver&) = delete;
  ConsoleHandedOver& operator=(const ConsoleHandedOver&) = delete;

 private:
  Console& console_;
};

void RunProgram(Kit& kit, const CommandSplit& split, bool keep_link) {
  // Leaves before the console is suspended; RunExternal then goes on as after a real run.
  if (split.program.empty() || kit.ports.processes == nullptr) return;
  ProgramRun run;
  // Resolved after RunExternal has changed to the start directory, so a relative path counts from
  // there and not from the door's own directory.
  run.program = ProgramPath(kit, split.program);
  run.arguments = ParameterWords(split.parameters);
  run.link_descriptors = kit.fossil.Descriptors();
  run.keep_link = keep_link;
  // The program writes to the caller's line itself: the door's output goes first, and both
  // screens show it.
  kit.text_device.FlushWritten();
  // Without keep_link RunExternal has already closed the port by now.
  if (keep_link) kit.fossil.DrainOutput();
  ConsoleHandedOver handed_over(kit.ports.console);
  kit.ports.processes->Run(run);
}

}  // namespace

ExpandedCommand ExpandCommandCodes(Kit& kit, std::string_view line) {
  ExpandedCommand expanded;
  std::string& text = expanded.line = CutTo(line, kShortStringCapacity);
  std::size_t i = 0;
  // Stops one character short of the end, so that text[i + 1] exists.
  while (i + 1 < text.size()) {
    std::optional<std::string> value;
    if (text[i] == '*') value = CodeValue(kit, UpCaseChar(text[i + 1]), expanded);
    if (!value) {
      ++i;
      continue;
    }
    const std::string inserted = CutTo(*value, kCommandCodeValueCapacity);
    text = CutTo(text.replace(i, 2, inserted), kShortStringCapacity);
    // After an empty value i stays put and the text that moved up is scanned next: "*H*B" becomes
    // "*B", then the baud rate.
    i += inserted.size();  // the value put in is not scanned again
  }
  return expanded;
}

CommandSplit SplitCommandLine(std::string_view line) {
  std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  line.remove_prefix(first);
  // Only a space ends the program name; a tab would stay part of it.
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return {std::string(line), ""};
  return {std::string(line.substr(0, space)), std::string(line.substr(space + 1))};
}

std::vector<std::string> ParameterWords(std::string_view parameters) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < parameters.size()) {
    if (IsBlank(parameters[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < parameters.size() && !IsBlank(parameters[end])) ++end;
    words.emplace_back(parameters.substr(i, end - i));
    i = end;
  }
  return words;
}

void RunExternal(Kit& kit, std::string_view command_line) {
  const ExpandedCommand command = ExpandCommandCodes(kit, command_line);
  CallWatch& monitor = kit.call_watch;
  // A run may start while time is already frozen, so the old value is put back at the end instead
  // of false.
  const bool was_frozen = monitor.TimeFrozen;
  monitor.TimeFrozen = true;
  const std::int64_t frozen_at = kit.ports.clock.MonotonicMilliseconds();
  // Saved before the status line goes off, so the page number read back after the run is the one
  // to draw again.
  kit.drop_files.SaveExitInfo();
  kit.status_line.ShowStatusPage(kNoStatusLinePage);
  const std::string directory = kit.ports.files.CurrentDirectory();
  ChangeDirectoryOrFail(kit, kit.state.StartDirectory);
  const CommandSplit split = SplitCommandLine(command.line);
  kit.node_files.UpdateUserOnRecord();
  if (!command.keep_link) kit.fossil.FossilClose();

  RunProgram(kit, split, command.keep_link);

  // The time the program took counts neither as call time nor as the caller's inactivity.
  monitor.CountTicks();
  kit.fossil.SelectPort(kit.exit_info.UserName());
  kit.keys.ResetInactivity();
  ChangeDirectoryOrFail(kit, directory);
  kit.drop_files.LoadExitInfo();
  // Must follow LoadExitInfo, which would bring back the request saved before the run.
  if (command.clear_chat) kit.exit_info.SetWantsChat(false);
  kit.status_line.ShowStatusPage(
      static_cast<std::uint8_t>(kit.exit_info.StatusLinePage() + kRedrawStatusPage));
  monitor.TimeFrozen = was_frozen;
  monitor.FrozenMilliseconds += kit.ports.clock.MonotonicMilliseconds() - frozen_at;
  kit.node_files.UpdateUserOnRecord();
}

void ConnectCommandCode(Kit& kit) {
  // The callback refers to the kit that holds it, so a connected Kit must stay at its address.
  kit.macros.RunExternal = [&kit](std::string_view command_line) {
    RunExternal(kit, command_line);
  };
}

}  // namespace kevo
