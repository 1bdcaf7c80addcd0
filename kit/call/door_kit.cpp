#include "kit/call/door_kit.h"

#include "common/text.h"
#include "kit/call/bbs_configuration.h"
#include "kit/call/drop_files.h"
#include "kit/call/exit_info.h"
#include "kit/call/log.h"
#include "kit/call/node_files.h"
#include "kit/call/ra_records.h"
#include "kit/call/shell.h"
#include "kit/control/call_watch.h"
#include "kit/control/hotkeys.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/control/status_line.h"
#include "kit/io/fossil.h"
#include "kit/io/screen.h"
#include "kit/io/text_device.h"
#include "kit/kit.h"
#include "platform/call_signals.h"
#include "platform/console/console.h"
#include "platform/console/snoop_channel.h"
#include "platform/console/snoop_server.h"
#include "platform/files.h"
#include "platform/link/caller_link.h"

namespace kevo {
namespace {

constexpr std::uint16_t kShellEnterText = 72, kShellReturnText = 73;
constexpr std::uint8_t kWhite = 7;  // PC colour number

std::string WithSlash(std::string directory) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

std::string FourHexDigits(std::uint16_t value) {
  return HexByte(static_cast<std::uint8_t>(value >> 8)) + HexByte(static_cast<std::uint8_t>(value));
}

// The door as the sysop knows it: the program's name without its directory and extension.
std::string DoorName(std::string_view program_file) {
  std::string name = UpperCase(FileNamePart(program_file));
  return name.substr(0, name.find('.'));
}

// The caller's name from the record as one line of the log: a control character in it would
// break the line.
std::string LoggedName(std::string_view name) {
  std::string logged(name);
  for (char& c : logged) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '?';
  }
  return logged;
}

}  // namespace

std::string RuntimeErrorLine(const FatalError& fatal) {
  return "Runtime error " + std::to_string(fatal.Number()) + " at " +
         FourHexDigits(fatal.where.segment) + ":" + FourHexDigits(fatal.where.offset) +
         " within door, back to the BBS.";
}

void TerminationWatch::ReleaseTimeSlice(std::uint32_t longest_milliseconds) {
  inner_.ReleaseTimeSlice(longest_milliseconds);
  if (armed_ && TakeTerminationSignal()) EndProgram(0);
}

void DoorKit::InitDoorKit(std::string_view program_file) {
  CallState& state = kit_.state;
  std::string program(program_file);
  state.ProgramDirectory = program.substr(0, program.find_last_of("/\\") + 1);
  door_name_ = DoorName(program);
  start_directory_ = kit_.ports.files.CurrentDirectory();
  state.StartDirectory = WithSlash(start_directory_);
  InstallSysopHotkeys(kit_);
  ConnectCommandCode(kit_);
  kit_.keys.HotkeysEnabled = true;
  kit_.call_watch.TimeFrozen = false;
  state.ComPortNumber = 0;
  state.NodeNumber = 1;
}

void DoorKit::StartDoor() {
  CallState& state = kit_.state;
  DropFiles& drop_files = kit_.drop_files;
  // The console's Ctrl-Break has no counterpart here: the sysop's keys reach the kit raw.
  kit_.bbs_configuration.ConfigRead = false;
  drop_files.ExitInfoRead = false;
  drop_files.ExitInfoPath = kit_.ports.files.FullPath(state.StartDirectory + "EXITINFO.BBS");
  kit_.exit_info.Clear();
  kit_.config_ra.Clear();
  kit_.modem_ra.Clear();
  kit_.config_ra.SetLogFilePath(state.ProgramDirectory + "KEVO.LOG");
  // White for the status line's background and the chat marker, unless CONFIG.RA says otherwise.
  kit_.config_ra.SetStatusLineBackground(kWhite);
  kit_.config_ra.SetChatMarkerForeground(kWhite);
  state.UseAnsi = true;
  kit_.bbs_configuration.DetectBbs();
  // CONFIG.RA's direct video and retrace options have nothing to choose on this console: the
  // screen is a cell model that the console draws.

  state.KitStarted = true;
  // From here on a hang-up and a request to terminate end the call in order, and a write to a
  // caller who has gone is a lost carrier.
  InstallCallSignals();
  kit_.screen.CurrentAttribute = kit_.screen.RemoteAttribute = kDefaultAttribute;
  kit_.screen.LocalClear();
  drop_files.LoadExitInfo();
  drop_files.LoadDorInfo();
  kit_.node_files.FindUserOnRecord();
  kit_.language.SelectLanguage();
  ShellEnterText = "\r\n" + kit_.language.GetText(kShellEnterText) + "\r\n";
  ShellReturnText = "\r\n" + kit_.language.GetText(kShellReturnText) + "\r\n";
  state.LocalCall = kit_.exit_info.BaudRate() == 0;
  kit_.fossil.SelectPort(kit_.exit_info.UserName());
  LogCallStart();
  if (state.UseAnsi) kit_.fossil.DetectCharset();

  const std::vector<int> caller = kit_.fossil.Descriptors();
  kit_.ports.console.Show(caller);
  PublishToViewers();
  console_output_ = kit_.standard_output;
  kit_.standard_output = &kit_.text_device;
  kit_.call_watch.CallMonitor();
  kit_.status_line.ShowStatusPage(kit_.exit_info.StatusLinePage() + kRedrawStatusPage);
  kit_.keys.InstallWarningHooks();
  kit_.node_files.SetUserDoes("Using a door created with KEVO v3.00");
  drop_files.TakeTerminalFlags();
  kit_.screen.ClearScreen();
}

// A sysop who reads the log sees each call come and go, not only the calls that the kit ended.
void DoorKit::LogCallStart() {
  WriteLogLine(kit_, "Door " + door_name_ + " started for " +
                         LoggedName(kit_.exit_info.UserName()) + " on node " +
                         NumberToText(kit_.state.NodeNumber));
  call_logged_ = true;
}

void DoorKit::LogCallEnd(int code) {
  if (!call_logged_) return;
  std::string line = "Door " + door_name_ + " ended for " + LoggedName(kit_.exit_info.UserName());
  if (code != 0) line += ", exit code " + NumberToText(code);
  WriteLogLine(kit_, line);
}

// The sysop learns from the BBS log why kevo-snoop finds no door on the node.
void DoorKit::PublishToViewers() {
  SnoopServer* viewers = kit_.ports.viewers;
  if (viewers == nullptr) return;
  const std::string system_directory =
      kit_.ports.files.HostPath(kit_.state.SystemDirectory).value_or(kit_.state.SystemDirectory);
  const std::optional<std::string> refused = viewers->Open(
      InstallationName(kit_.ports.environment, system_directory), kit_.state.NodeNumber);
  if (refused) {
    WriteLogLine(kit_, "The sysop's viewers cannot watch this node: " + *refused);
    return;
  }
  viewers->SetCaller(kit_.exit_info.UserName());
}

void DoorKit::SaveExitInfoLogged() {
  try {
    kit_.drop_files.SaveExitInfo();
  } catch (const FatalError& fatal) {
    // The record did not get back to the BBS: the log is where the sysop learns why.
    WriteLogLine(kit_, RuntimeErrorLine(fatal));
    ReportRecordNotWrittenBack();
    throw;
  } catch (const ProgramEnd&) {
    ReportRecordNotWrittenBack();
    throw;
  }
}

void DoorKit::ReportRecordNotWrittenBack() {
  const std::string& failure = kit_.drop_files.WriteBackFailure;
  if (failure.empty()) return;
  RecordNotWrittenBack = "The caller's record was not written back: " + failure;
  WriteLogLine(kit_, RecordNotWrittenBack);
  kit_.screen.LocalWrite(RecordNotWrittenBack + "\r\n");
}

int DoorKit::DoorExitHandler(const ProgramEnding& ending) {
  // The link queues what the kit writes; what the end itself writes (a record that cannot be
  // written back) still reaches the caller, however the handler ends.
  struct FlushAtEnd {
    Fossil& fossil;
    ~FlushAtEnd() { fossil.Flush(); }
  } flush_at_end{kit_.fossil};
  if (kit_.state.KitStarted) {
    kit_.fossil.CallEnding();
    // The record keeps the page the sysop chose last, though the screen loses its status line.
    const std::uint8_t page = kit_.exit_info.StatusLinePage();
    kit_.status_line.ShowStatusPage(kNoStatusLinePage);
    kit_.exit_info.SetStatusLinePage(page);
    if (ending.fatal) WriteLogLine(kit_, RuntimeErrorLine(*ending.fatal));
    if (kit_.fossil.FossilStatus() & kStatusCarrier) kit_.fossil.DrainOutput();
    if (!kit_.state.LocalCall) kit_.fossil.FossilClose();
    kit_.language.CloseLanguage();
    SaveExitInfoLogged();
    LogCallEnd(ending.code);
    kit_.standard_output = console_output_;
    kit_.node_files.ClearUserDoes();
  }
  // The PC speaker has no counterpart here: the console's beep does not last.
  if (kit_.ports.files.ChangeDirectory(start_directory_) != 0) {
    RaiseFatal(RunError::kPathNotFound, KEVO_HERE);
  }
  return ending.code;
}

}  // namespace kevo
