#include "tools/adapter/adapter.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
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

constexpr std::uint8_t kClearScreenBit = 0x02, kMorePromptBit = 0x04, kAnsiBit = 0x08;
constexpr std::uint8_t kAvatarBit = 0x02;  // of UserAttributes2
// No drop file or host record comes near this; a bigger file is not one.
constexpr off_t kLargestHostFile = 64 * 1024;
// A word holds no faster rate; a remote call that names none runs at this one.
constexpr std::uint32_t kFastestBaud = 57600, kUnknownBaud = 38400;
constexpr std::string_view kUserOnName = "USERON.BBS";

std::string SystemError(const std::string& what, int number) {
  return what + ": " + std::strerror(number);
}

// The whole of a small regular file; the reason when it is none.
std::optional<std::string> ReadSmallFile(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = SystemError("cannot open " + path, errno);
    return std::nullopt;
  }
  struct stat status {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &status) != 0) {
    error = SystemError("cannot read " + path, errno);
  } else if (S_ISDIR(status.st_mode)) {
    error = path + " is a directory, not a drop file";
  } else if (!S_ISREG(status.st_mode)) {
    error = path + " is not a regular file";
  } else if (status.st_size > kLargestHostFile) {
    error = path + " is too large for a drop file";
  } else {
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    ssize_t got = ::read(fd, text.data(), text.size());
    if (got < 0) {
      error = SystemError("cannot read " + path, errno);
    } else {
      text.resize(static_cast<std::size_t>(got));
      bytes = std::move(text);
    }
  }
  ::close(fd);
  return bytes;
}

// The file of that name in the directory, compared without regard to case.
std::optional<fs::path> FindIgnoringCase(const fs::path& directory, std::string_view name) {
  std::error_code failed;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, failed)) {
    if (UpperCase(entry.path().filename().string()) == name) return entry.path();
  }
  return std::nullopt;
}

// The host's EXITINFO.BBS beside its DORINFO1.DEF: nothing when there is none, an error when it is
// there but is neither layout.
std::optional<HostRecord> ReadHostRecord(const std::string& drop_file, std::string& error) {
  std::optional<fs::path> path = FindIgnoringCase(
      fs::path(drop_file).parent_path().empty() ? fs::path(".") : fs::path(drop_file).parent_path(),
      "EXITINFO.BBS");
  if (!path) return std::nullopt;
  std::optional<std::string> bytes = ReadSmallFile(path->string(), error);
  if (!bytes) return std::nullopt;
  if (bytes->size() != kQuickExitInfoSize && bytes->size() != kExitInfoSize) {
    error = path->string() + " holds " + std::to_string(bytes->size()) + " bytes, not " +
            std::to_string(kQuickExitInfoSize) + " or " + std::to_string(kExitInfoSize);
    return std::nullopt;
  }
  return HostRecord{path->string(), *bytes};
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

std::optional<std::string> WriteWhole(const fs::path& path, ByteView bytes, off_t at) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return SystemError("cannot write " + path.string(), errno);
  ssize_t wrote = ::pwrite(fd, bytes.data(), bytes.size(), at);
  int number = errno;
  if (::close(fd) != 0 && wrote >= 0) return SystemError("cannot write " + path.string(), errno);
  if (wrote != static_cast<ssize_t>(bytes.size())) {
    return SystemError("cannot write " + path.string(), wrote < 0 ? number : ENOSPC);
  }
  return std::nullopt;
}

fs::path UserOnPath(const std::string& state_directory) {
  return fs::path(state_directory) / kUserOnName;
}

off_t UserOnOffset(std::uint8_t node) {
  return static_cast<off_t>(node - 1) * static_cast<off_t>(kUserOnRecordSize);
}

// Moves every file that `make` wrote into its place in the state directory: each rename replaces
// a file whole. The description's who-is-online records are not the host's callers.
std::optional<std::string> MoveFilesInto(const fs::path& made, const fs::path& into) {
  std::error_code failed;
  for (const fs::directory_entry& entry : fs::directory_iterator(made, failed)) {
    const fs::path target = into / entry.path().filename();
    if (entry.is_directory()) {
      fs::create_directories(target, failed);
      if (failed) return "cannot make the directory " + target.string();
      if (auto error = MoveFilesInto(entry.path(), target)) return error;
      continue;
    }
    if (UpperCase(entry.path().filename().string()) == kUserOnName) continue;
    fs::rename(entry.path(), target, failed);
    if (failed) return "cannot write " + target.string() + ": " + failed.message();
  }
  if (failed) return "cannot read " + made.string() + ": " + failed.message();
  return std::nullopt;
}

}  // namespace

bool TakeHostOption(const std::vector<std::string>& arguments, std::size_t& at,
                    AdapterOptions& options, std::string& error) {
  const std::string& option = arguments[at];
  auto value = [&](std::string& into) {
    if (at + 1 >= arguments.size()) {
      error = option + " needs a value";
      return false;
    }
    into = arguments[++at];
    return true;
  };
  if (option == "--telnet") {
    options.telnet = true;
    return true;
  }
  if (option == "--state") return value(options.state_directory);
  if (option == "--bbs") return value(options.description_path);
  if (option == "--link") return value(options.link);
  if (option == "--charset") {
    if (!value(options.charset)) return false;
    if (!CharsetChoiceNamed(options.charset)) {
      error = "--charset takes cp437, utf-8 or auto";
      return false;
    }
    return true;
  }
  if (option == "--node") {
    std::string node;
    if (!value(node)) return false;
    std::optional<std::uint8_t> number = DecimalNumber<std::uint8_t>(node);
    if (!number || *number == 0) {
      error = "--node takes a node number from 1 to 255";
      return false;
    }
    options.node = number;
    return true;
  }
  return false;
}

std::optional<AdapterOptions> ParseAdapterArguments(const std::vector<std::string>& arguments,
                                                    std::string& error) {
  AdapterOptions options;
  std::size_t at = 0;
  error.clear();
  for (; at < arguments.size() && arguments[at].rfind("--", 0) == 0; ++at) {
    if (arguments[at] == "--") break;
    if (!TakeHostOption(arguments, at, options, error)) {
      if (error.empty()) error = "unknown option " + arguments[at];
      return std::nullopt;
    }
  }
  if (at >= arguments.size() || arguments[at] == "--") {
    error = "no drop file";
    return std::nullopt;
  }
  options.drop_file = arguments[at++];
  if (at >= arguments.size() || arguments[at] != "--" || at + 1 >= arguments.size()) {
    error = "no door to start after --";
    return std::nullopt;
  }
  options.program.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at) + 1, arguments.end());
  return options;
}

std::optional<std::string> DefaultStateDirectory(const Environment& environment) {
  std::optional<std::string> state = environment.Get("XDG_STATE_HOME");
  if (state && !state->empty() && state->front() == '/') return *state + "/kevo-door";
  std::optional<std::string> home = environment.Get("HOME");
  if (home && !home->empty()) return *home + "/.local/state/kevo-door";
  return std::nullopt;
}

std::optional<std::string> StateDirectoryFor(const AdapterOptions& options,
                                             const Environment& environment) {
  std::string state = options.state_directory;
  if (state.empty()) state = DefaultStateDirectory(environment).value_or("");
  if (state.empty()) return std::nullopt;
  state = std::filesystem::absolute(state).lexically_normal().string();
  if (state.size() > 1 && state.back() == '/') state.pop_back();
  return state;
}

std::optional<HostDropFile> ReadHostDropFile(const std::string& path, std::string& error) {
  std::optional<DropFileKind> kind = DropFileKindOf(path);
  if (!kind) {
    error = path + " is none of DOOR32.SYS, DOOR.SYS, DORINFO1.DEF";
    return std::nullopt;
  }
  std::optional<std::string> text = ReadSmallFile(path, error);
  if (!text) return std::nullopt;
  DropFileResult parsed = ParseDropFile(*kind, *text);
  if (!parsed.call) {
    error = path + ": " + parsed.error;
    return std::nullopt;
  }
  HostDropFile host{*kind, *parsed.call, std::nullopt};
  if (*kind == DropFileKind::kDorInfo) {
    host.record = ReadHostRecord(path, error);
    if (!host.record && !error.empty()) return std::nullopt;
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
  std::uint8_t attributes = kClearScreenBit | kMorePromptBit;
  if (call.emulation != Emulation::kAscii) attributes |= kAnsiBit;
  record.SetUserAttributes(attributes);
  record.SetUserAttributes2(call.emulation == Emulation::kAvatar ? kAvatarBit : 0);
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

CallerLinkChoice ChooseCallerLink(const HostCall& call, const AdapterOptions& options) {
  std::string link = options.link;
  int fd = -1;
  if (link.empty()) {
    if (call.local) return {std::nullopt, ""};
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
      if (!named || *named < 0) return {std::nullopt, "--link " + link + ": no descriptor"};
      fd = *named;
    }
  }
  if (link == "stdio") {
    if (!DescriptorIsSocketOrTerminal(STDIN_FILENO) || ::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
      return {std::nullopt,
              "the caller is to be on standard input and output, but they are "
              "not a socket or terminal"};
    }
  } else if (fd >= 0 && !DescriptorIsSocketOrTerminal(fd)) {
    return {std::nullopt, "the caller's handle " + std::to_string(fd) +
                              (::fcntl(fd, F_GETFD) < 0 ? " is not open"
                                                        : " is neither a socket nor a terminal")};
  }
  return {link, ""};
}

std::optional<std::string> WriteNodeView(const Installation& installation,
                                         const std::string& state_directory, std::uint8_t node,
                                         std::string& error) {
  std::error_code failed;
  fs::create_directories(state_directory, failed);
  if (failed) {
    error = "cannot make the state directory " + state_directory + ": " + failed.message();
    return std::nullopt;
  }
  std::string pattern = (fs::path(state_directory) / ".make-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = SystemError("cannot write in " + state_directory, errno);
    return std::nullopt;
  }
  const fs::path made(pattern);
  ProcessEnvironment environment;
  PosixFiles files(environment);
  std::optional<std::string> failure =
      MakeInstallation(files, installation, made.string(), {}, false);
  if (!failure) failure = MoveFilesInto(made, state_directory);
  fs::remove_all(made, failed);
  if (failure) {
    error = *failure;
    return std::nullopt;
  }
  UserOnBbsRecord online;
  online.SetUserName(installation.exit_info.UserName());
  online.SetUserHandle(installation.exit_info.UserHandle());
  online.SetUserLocation(installation.exit_info.UserLocation());
  online.SetLine(node);
  if (auto written = WriteWhole(UserOnPath(state_directory), online.Bytes(), UserOnOffset(node))) {
    error = *written;
    return std::nullopt;
  }
  return (fs::path(state_directory) / installation.node_directory).string() + "/";
}

void ClearUserOnRecord(const std::string& state_directory, std::uint8_t node) {
  UserOnBbsRecord empty;
  WriteWhole(UserOnPath(state_directory), empty.Bytes(), UserOnOffset(node));
}

std::optional<std::string> WriteBackHostRecord(const HostRecord& host, const ExitInfo& before,
                                               const ExitInfo& after) {
  if (host.bytes.size() == kExitInfoSize) {
    if (std::memcmp(before.Bytes().data(), after.Bytes().data(), kExitInfoSize) == 0) {
      return std::nullopt;
    }
    return WriteWhole(host.path, after.Bytes(), 0);
  }
  QuickExitInfo record = RecordOf<QuickExitInfo>(host.bytes);
  if (!UpdateQuickExitInfo(before, after, record)) return std::nullopt;
  return WriteWhole(host.path, record.Bytes(), 0);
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

std::optional<HostCallView> PrepareHostCall(HostDropFile host, const AdapterOptions& options,
                                            const std::string& state_directory,
                                            std::string_view sample_description,
                                            std::string& error) {
  HostCallView view;
  view.node = options.node.value_or(host.call.node);
  std::optional<Installation> description =
      LoadDescription(options.description_path, sample_description, error);
  if (!description) return std::nullopt;
  view.installation = InstallationForCall(*std::move(description), host, view.node);
  CallerLinkChoice link = ChooseCallerLink(host.call, options);
  if (!link.error.empty()) {
    error = options.drop_file + ": " + link.error;
    return std::nullopt;
  }
  view.link = link.link;
  std::optional<std::string> node_directory =
      WriteNodeView(view.installation, state_directory, view.node, error);
  if (!node_directory) return std::nullopt;
  view.node_directory = *node_directory;
  view.environment =
      DoorEnvironment(view.installation, state_directory, view.link, options.charset);
  view.host = std::move(host);
  return view;
}

std::optional<std::string> FinishHostCall(const HostCallView& view,
                                          const std::string& state_directory) {
  ClearUserOnRecord(state_directory, view.node);
  if (!view.host.record) return std::nullopt;
  const HostRecord& host_record = *view.host.record;
  std::string error;
  std::optional<std::string> bytes = ReadSmallFile(view.node_directory + "EXITINFO.BBS", error);
  if (!bytes || bytes->size() != kExitInfoSize) {
    return "node " + std::to_string(view.node) + ": the door left no record in " +
           view.node_directory + "; " + host_record.path + " stays as the host wrote it";
  }
  return WriteBackHostRecord(host_record, view.installation.exit_info, RecordOf<ExitInfo>(*bytes));
}

}  // namespace kevo
