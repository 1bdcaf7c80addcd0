#include "tools/adapter/adapter.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/link/charset_codec.h"
#include "tools/adapter/quick_exit_info.h"
#include "tools/bbs/make.h"

namespace kevo {

namespace {

namespace fs = std::filesystem;

// No drop file or host record comes near this; a bigger file is not one.
constexpr std::int64_t kLargestHostFile = 64 * 1024;
// A word holds no faster rate; a remote call that names none runs at this one.
constexpr std::uint32_t kFastestBaud = 57600, kUnknownBaud = 38400;
constexpr std::string_view kUserOnName = "USERON.BBS";

// The host's files and the state directory's USERON.BBS take no lock: the host's BBS knows none
// of ours, and every node of the adapter writes only its own record of USERON.BBS.
constexpr OpenMode kReadHostFile{Access::kRead, Share::kCompatibility, Disposition::kOpenExisting};
constexpr OpenMode kWriteHostRecord{Access::kWrite, Share::kCompatibility,
                                    Disposition::kOpenOrCreate};
constexpr OpenMode kWriteUserOn{Access::kWrite, Share::kDenyNone, Disposition::kOpenOrCreate};

Reason FileFailure(std::string_view what, const std::string& path, FileError error) {
  return {std::string(what) + " " + path + ": " + FileErrorText(error)};
}

Reason OpenFailure(const std::string& path, FileError error) {
  if (error == EISDIR) return {path + " is a directory, not a drop file"};
  if (error == ENXIO) return {path + " is not a regular file"};
  return FileFailure("cannot open", path, error);
}

// The whole of a small regular file; the reason when it is none.
ValueOrReason<std::string> ReadSmallFile(Files& files, const std::string& path) {
  OpenResult opened = files.Open(path, kReadHostFile);
  if (!opened.ok()) return OpenFailure(path, opened.error);
  File& file = *opened.file;
  SizeResult size = file.Size();
  if (!size.ok()) return FileFailure("cannot read", path, size.error);
  if (size.size > kLargestHostFile) return Reason{path + " is too large for a drop file"};
  std::string text;
  IoResult read = file.ReadText(text, static_cast<std::size_t>(size.size));
  if (!read.ok()) return FileFailure("cannot read", path, read.error);
  return text;
}

// The host's EXITINFO.BBS beside its DORINFO1.DEF, found without regard to case: nothing when
// there is none, the reason when it is there but is neither layout.
ValueOrReason<std::optional<HostRecord>> ReadHostRecord(Files& files,
                                                        const std::string& drop_file) {
  const fs::path directory = fs::path(drop_file).parent_path();
  const std::string name =
      ((directory.empty() ? fs::path(".") : directory) / "EXITINFO.BBS").string();
  if (files.Find(name, kAnyFile).empty()) return std::nullopt;
  const std::string path = files.HostPath(name).value_or(name);
  ValueOrReason<std::string> bytes = ReadSmallFile(files, path);
  if (!bytes) return bytes.failure();
  if (bytes->size() != kQuickExitInfoSize && bytes->size() != kExitInfoSize) {
    return Reason{path + " holds " + std::to_string(bytes->size()) + " bytes, not " +
                  std::to_string(kQuickExitInfoSize) + " or " + std::to_string(kExitInfoSize)};
  }
  return HostRecord{path, std::move(*bytes)};
}

template <typename Record>
Record RecordOf(const std::string& bytes) {
  Record record;
  std::memcpy(record.Bytes().data(), bytes.data(), Record::kSize);
  return record;
}

std::uint16_t BaudOf(const HostCall& call) {
  if (call.baud == 0) return kUnknownBaud;
  return static_cast<std::uint16_t>(std::min(call.baud, kFastestBaud));
}

bool DescriptorIsSocketOrTerminal(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  return S_ISSOCK(status.st_mode) || ::isatty(fd) != 0;
}

// Writes the bytes at the position, the file's other bytes as they were.
DoneOrReason WriteWhole(Files& files, const std::string& path, OpenMode mode, ByteView bytes,
                        std::int64_t at) {
  OpenResult opened = files.Open(path, mode);
  FileError error = opened.error;
  if (error == 0) error = opened.file->Seek(at);
  if (error == 0) error = opened.file->Write(bytes).error;
  if (error == 0) error = opened.file->Close();
  if (error != 0) return FileFailure("cannot write", path, error);
  return Done();
}

std::string UserOnPath(const std::string& state_directory) {
  return (fs::path(state_directory) / kUserOnName).string();
}

std::int64_t UserOnOffset(std::uint8_t node) {
  return std::int64_t{node - 1} * std::int64_t{kUserOnRecordSize};
}

// Moves every file that `make` wrote into its place in the state directory: each rename replaces
// a file whole. The description's who-is-online records are not the host's callers.
DoneOrReason MoveFilesInto(Files& files, const fs::path& made, const fs::path& into) {
  std::error_code failed;
  for (const fs::directory_entry& entry : fs::directory_iterator(made, failed)) {
    const fs::path target = into / entry.path().filename();
    if (entry.is_directory()) {
      fs::create_directories(target, failed);
      if (failed) return Reason{"cannot make the directory " + target.string()};
      if (DoneOrReason moved = MoveFilesInto(files, entry.path(), target); !moved) return moved;
      continue;
    }
    if (UpperCase(entry.path().filename().string()) == kUserOnName) continue;
    if (FileError error = files.Rename(entry.path().string(), target.string())) {
      return FileFailure("cannot write", target.string(), error);
    }
  }
  if (failed) return Reason{"cannot read " + made.string() + ": " + failed.message()};
  return Done();
}

}  // namespace

ValueOrReason<bool> TakeHostOption(const std::vector<std::string>& arguments, std::size_t& at,
                                   AdapterOptions& options) {
  const std::string& option = arguments[at];
  const bool has_value = at + 1 < arguments.size();
  const Reason needs_value{option + " needs a value"};
  if (option == "--telnet") {
    options.telnet = true;
    return true;
  }
  for (auto [name, into] :
       {std::pair{"--state", &options.state_directory},
        std::pair{"--bbs", &options.description_path}, std::pair{"--link", &options.link}}) {
    if (option != name) continue;
    if (!has_value) return needs_value;
    *into = arguments[++at];
    return true;
  }
  if (option == "--charset") {
    if (!has_value) return needs_value;
    options.charset = arguments[++at];
    if (!CharsetChoiceNamed(options.charset)) return Reason{"--charset takes cp437, utf-8 or auto"};
    return true;
  }
  if (option == "--node") {
    if (!has_value) return needs_value;
    std::optional<std::uint8_t> number = DecimalNumber<std::uint8_t>(arguments[++at]);
    if (!number || *number == 0) return Reason{"--node takes a node number from 1 to 255"};
    options.node = number;
    return true;
  }
  return false;
}

ValueOrReason<AdapterOptions> ParseAdapterArguments(const std::vector<std::string>& arguments) {
  AdapterOptions options;
  std::size_t at = 0;
  for (; at < arguments.size() && arguments[at].rfind("--", 0) == 0; ++at) {
    if (arguments[at] == "--") break;
    ValueOrReason<bool> taken = TakeHostOption(arguments, at, options);
    if (!taken) return taken.failure();
    if (!*taken) return Reason{"unknown option " + arguments[at]};
  }
  if (at >= arguments.size() || arguments[at] == "--") return Reason{"no drop file"};
  options.drop_file = arguments[at++];
  if (at >= arguments.size() || arguments[at] != "--" || at + 1 >= arguments.size()) {
    return Reason{"no door to start after --"};
  }
  options.program.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at) + 1, arguments.end());
  return options;
}

ValueOrReason<std::string> DefaultStateDirectory(const Environment& environment) {
  std::optional<std::string> state = environment.Get("XDG_STATE_HOME");
  if (state && !state->empty() && state->front() == '/') return *state + "/kevo-door";
  std::optional<std::string> home = environment.Get("HOME");
  if (home && !home->empty()) return *home + "/.local/state/kevo-door";
  return Reason{"no state directory: give --state DIR, or set HOME"};
}

ValueOrReason<std::string> StateDirectoryFor(const AdapterOptions& options,
                                             const Environment& environment) {
  std::string state = options.state_directory;
  if (state.empty()) {
    ValueOrReason<std::string> named = DefaultStateDirectory(environment);
    if (!named) return named.failure();
    state = *named;
  }
  state = std::filesystem::absolute(state).lexically_normal().string();
  if (state.size() > 1 && state.back() == '/') state.pop_back();
  return state;
}

ValueOrReason<HostDropFile> ReadHostDropFile(Files& files, const std::string& path) {
  std::optional<DropFileKind> kind = DropFileKindOf(path);
  if (!kind) return Reason{path + " is none of DOOR32.SYS, DOOR.SYS, DORINFO1.DEF"};
  ValueOrReason<std::string> text = ReadSmallFile(files, path);
  if (!text) return text.failure();
  ValueOrReason<HostCall> call = ParseDropFile(*kind, *text);
  if (!call) return Reason{path + ": " + call.reason()};
  HostDropFile host{*kind, std::move(*call), std::nullopt};
  if (*kind == DropFileKind::kDorInfo) {
    ValueOrReason<std::optional<HostRecord>> record = ReadHostRecord(files, path);
    if (!record) return record.failure();
    host.record = std::move(*record);
  }
  return host;
}

ExitInfo CallerRecord(const HostDropFile& host, const ExitInfo& defaults) {
  const HostCall& call = host.call;
  ExitInfo record;
  if (host.record && host.record->bytes.size() == kExitInfoSize) {
    return RecordOf<ExitInfo>(host.record->bytes);
  }
  if (host.record) return FromQuickExitInfo(RecordOf<QuickExitInfo>(host.record->bytes));
  record.SetBaudRate(call.local ? 0 : BaudOf(call));
  record.SetUserName(call.real_name.empty() ? call.alias : call.real_name);
  record.SetUserHandle(call.alias);
  record.SetUserLocation(call.location);
  record.SetSecurityLevel(call.security_level);
  record.SetTimeLimit(call.minutes_left);
  record.SetUserRecordNumber(static_cast<std::int16_t>(
      std::clamp<std::int32_t>(call.user_record, -1, std::numeric_limits<std::int16_t>::max())));
  std::uint8_t attributes = user_attributes::kClearScreen | user_attributes::kMorePrompt;
  if (call.emulation != Emulation::kAscii) attributes |= user_attributes::kAnsi;
  record.SetUserAttributes(attributes);
  record.SetUserAttributes2(call.emulation == Emulation::kAvatar ? user_attributes2::kAvatar : 0);
  record.SetScreenLength(call.screen_length.value_or(defaults.ScreenLength()));
  record.SetLanguageNumber(defaults.LanguageNumber());
  record.SetDateFormat(defaults.DateFormat());
  record.SetStatusLinePage(defaults.StatusLinePage());
  return record;
}

Installation InstallationForCall(Installation description, const HostDropFile& host,
                                 std::uint8_t node) {
  Installation installation = std::move(description);
  installation.config.SetMultiLine(true);
  installation.node_directory = "node" + std::to_string(node);
  installation.users_online.clear();
  installation.exit_info = CallerRecord(host, installation.exit_info);
  if (installation.exit_info.LanguageNumber() == 0 && !installation.languages.empty()) {
    installation.exit_info.SetLanguageNumber(1);
  }
  if (!host.call.bbs_name.empty()) installation.dor_info.bbs_name = host.call.bbs_name;
  if (!host.call.sysop_name.empty()) installation.dor_info.sysop_name = host.call.sysop_name;
  installation.dor_info.com_port_number = 1;
  return installation;
}

ValueOrReason<std::optional<std::string>> ChooseCallerLink(const HostCall& call,
                                                           const AdapterOptions& options) {
  std::string link = options.link;
  int fd = -1;
  if (link.empty()) {
    if (call.local) return std::nullopt;
    if (call.handle > 0) {
      fd = call.handle;
      bool telnet = options.telnet && call.comm == CommType::kTelnet;
      link = (telnet ? "telnet-fd:" : "fd:") + std::to_string(fd);
    } else {
      link = "stdio";
    }
  } else {
    for (std::string_view prefix : {"fd:", "telnet-fd:"}) {
      if (link.compare(0, prefix.size(), prefix) != 0) continue;
      std::optional<int> named = DecimalNumber<int>(std::string_view(link).substr(prefix.size()));
      if (!named || *named < 0) return Reason{"--link " + link + ": no descriptor"};
      fd = *named;
    }
  }
  if (link == "stdio") {
    if (!DescriptorIsSocketOrTerminal(STDIN_FILENO) || ::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
      return Reason{
          "the caller is to be on standard input and output, but they are not a socket or "
          "terminal"};
    }
  } else if (fd >= 0 && !DescriptorIsSocketOrTerminal(fd)) {
    return Reason{
        "the caller's handle " + std::to_string(fd) +
        (::fcntl(fd, F_GETFD) < 0 ? " is not open" : " is neither a socket nor a terminal")};
  }
  return link;
}

ValueOrReason<std::string> WriteNodeView(Files& files, const Installation& installation,
                                         const std::string& state_directory, std::uint8_t node) {
  std::error_code failed;
  fs::create_directories(state_directory, failed);
  if (failed) {
    return Reason{"cannot make the state directory " + state_directory + ": " + failed.message()};
  }
  std::string pattern = (fs::path(state_directory) / ".make-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Reason{"cannot write in " + state_directory + ": " + std::strerror(errno)};
  }
  const fs::path made(pattern);
  DoneOrReason moved = MakeInstallation(files, installation, made.string(), {}, false);
  if (moved) moved = MoveFilesInto(files, made, state_directory);
  fs::remove_all(made, failed);
  if (!moved) return moved.failure();
  UserOnBbsRecord online;
  online.SetUserName(installation.exit_info.UserName());
  online.SetUserHandle(installation.exit_info.UserHandle());
  online.SetUserLocation(installation.exit_info.UserLocation());
  online.SetLine(node);
  DoneOrReason written = WriteWhole(files, UserOnPath(state_directory), kWriteUserOn,
                                    online.Bytes(), UserOnOffset(node));
  if (!written) return written.failure();
  return (fs::path(state_directory) / installation.node_directory).string() + "/";
}

ValueOrReason<ExitInfo> ReadNodeRecord(Files& files, const std::string& node_directory) {
  ValueOrReason<std::string> bytes = ReadSmallFile(files, node_directory + "EXITINFO.BBS");
  if (!bytes || bytes->size() < kExitInfoSize) {
    return Reason{"the door left no record in " + node_directory};
  }
  return RecordOf<ExitInfo>(*bytes);
}

void ClearUserOnRecord(Files& files, const std::string& state_directory, std::uint8_t node) {
  UserOnBbsRecord empty;
  // A record that stays is a caller listed after the call: the next call on the node mends it.
  (void)WriteWhole(files, UserOnPath(state_directory), kWriteUserOn, empty.Bytes(),
                   UserOnOffset(node));
}

DoneOrReason WriteBackHostRecord(Files& files, const HostRecord& host, const ExitInfo& before,
                                 const ExitInfo& after) {
  if (host.bytes.size() == kExitInfoSize) {
    if (std::memcmp(before.Bytes().data(), after.Bytes().data(), kExitInfoSize) == 0) {
      return Done();
    }
    return WriteWhole(files, host.path, kWriteHostRecord, after.Bytes(), 0);
  }
  QuickExitInfo record = RecordOf<QuickExitInfo>(host.bytes);
  if (!UpdateQuickExitInfo(before, after, record)) return Done();
  return WriteWhole(files, host.path, kWriteHostRecord, record.Bytes(), 0);
}

std::vector<std::pair<std::string, std::string>> DoorEnvironment(
    const Installation& installation, const std::string& state_directory,
    const std::optional<std::string>& link, const std::string& charset) {
  std::vector<std::pair<std::string, std::string>> variables;
  if (installation.drive != '\0') {
    variables.emplace_back("KEVO_DRIVE_" + std::string(1, installation.drive), state_directory);
    variables.emplace_back("RA", std::string(1, installation.drive) + ":\\");
  } else {
    variables.emplace_back("RA", state_directory);
  }
  if (link) variables.emplace_back("KEVO_COM1", *link);
  if (!charset.empty()) variables.emplace_back("KEVO_CHARSET", charset);
  return variables;
}

ValueOrReason<HostCallView> PrepareHostCall(Files& files, HostDropFile host,
                                            const AdapterOptions& options,
                                            const std::string& state_directory,
                                            std::string_view sample_description) {
  HostCallView view;
  view.node = options.node.value_or(host.call.node);
  ValueOrReason<Installation> description =
      LoadDescription(options.description_path, sample_description);
  if (!description) return description.failure();
  view.installation = InstallationForCall(*std::move(description), host, view.node);
  ValueOrReason<std::optional<std::string>> link = ChooseCallerLink(host.call, options);
  if (!link) return Reason{options.drop_file + ": " + link.reason()};
  view.link = *link;
  ValueOrReason<std::string> node_directory =
      WriteNodeView(files, view.installation, state_directory, view.node);
  if (!node_directory) return node_directory.failure();
  view.node_directory = *node_directory;
  view.environment =
      DoorEnvironment(view.installation, state_directory, view.link, options.charset);
  view.host = std::move(host);
  return view;
}

DoneOrReason FinishHostCall(Files& files, const HostCallView& view,
                            const std::string& state_directory) {
  ClearUserOnRecord(files, state_directory, view.node);
  if (!view.host.record) return Done();
  const HostRecord& host_record = *view.host.record;
  ValueOrReason<ExitInfo> after = ReadNodeRecord(files, view.node_directory);
  if (!after) {
    return Reason{"node " + std::to_string(view.node) + ": " + after.reason() + "; " +
                  host_record.path + " stays as the host wrote it"};
  }
  return WriteBackHostRecord(files, host_record, view.installation.exit_info, *after);
}

}  // namespace kevo
