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
#include "platform/own_directory.h"
#include "tools/adapter/quick_exit_info.h"
#include "tools/bbs/make.h"
#include "tools/bbs/whole_file.h"

namespace kevo {

namespace {

namespace fs = std::filesystem;

// No drop file or host record comes near this; a bigger file is not one.
constexpr std::int64_t kLargestHostFile = 64 * 1024;
// Nor does a display file come near this.
constexpr std::int64_t kLargestDisplayFile = 16 << 20;
// A word holds no faster rate; a remote call that names none runs at this one.
constexpr std::uint32_t kFastestBaud = 57600, kUnknownBaud = 38400;
constexpr std::string_view kUserOnName = "USERON.BBS";

// The host's files and the state directory's USERON.BBS take no lock: the host's BBS knows none
// of ours, and the adapters change USERON.BBS one at a time (node_lock.h), each call its own
// record and the records of calls that are gone.
constexpr OpenMode kWriteHostRecord{Access::kWrite, Share::kCompatibility,
                                    Disposition::kOpenOrCreate};
constexpr OpenMode kWriteUserOn{Access::kWrite, Share::kDenyNone, Disposition::kOpenOrCreate, false,
                                false};

Reason FileFailure(std::string_view what, const std::string& path, FileError error) {
  return {std::string(what) + " " + path + ": " + FileErrorText(error)};
}

}  // namespace

ValueOrReason<std::string> ReadSmallFile(Files& files, const std::string& path) {
  return ReadWholeFile(files, path, kLargestHostFile);
}

namespace {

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

// Why the descriptor cannot be the caller's link; nothing when it can.
std::optional<Reason> DescriptorRefusal(int fd) {
  if (DescriptorIsSocketOrTerminal(fd)) return std::nullopt;
  return Reason{
      "the caller's handle " + std::to_string(fd) +
      (::fcntl(fd, F_GETFD) < 0 ? " is not open" : " is neither a socket nor a terminal")};
}

bool StandardStreamsReachTheCaller() {
  return DescriptorIsSocketOrTerminal(STDIN_FILENO) && ::fcntl(STDOUT_FILENO, F_GETFD) >= 0;
}

// The connected stream sockets that the host left open for its child (none of them
// close-on-exec), beyond standard input, output and error: a host that puts the caller on a
// socket of its own numbering, and writes a drop file that cannot name it, hands down that one.
std::vector<int> InheritedConnectedSockets() {
  std::vector<int> found;
  std::error_code failed;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", failed)) {
    std::optional<int> fd = DecimalNumber<int>(entry.path().filename().string());
    if (!fd || *fd <= STDERR_FILENO) continue;
    const int flags = ::fcntl(*fd, F_GETFD);
    struct stat status {};
    if (flags < 0 || (flags & FD_CLOEXEC) != 0 || ::fstat(*fd, &status) != 0 ||
        !S_ISSOCK(status.st_mode)) {
      continue;
    }
    int type = 0;
    socklen_t size = sizeof type;
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    if (::getsockopt(*fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM &&
        ::getpeername(*fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0) {
      found.push_back(*fd);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A link that the sysop named, checked as far as it names a descriptor.
ValueOrReason<CallerLinkChoice> NamedLink(const std::string& link) {
  if (link == "stdio") {
    if (!StandardStreamsReachTheCaller()) {
      return Reason{
          "the caller is to be on standard input and output, but they are not a socket or "
          "terminal"};
    }
  }
  for (std::string_view prefix : {"fd:", "telnet-fd:"}) {
    if (link.compare(0, prefix.size(), prefix) != 0) continue;
    std::optional<int> named = DecimalNumber<int>(std::string_view(link).substr(prefix.size()));
    if (!named || *named < 0) return Reason{"--link " + link + ": no descriptor"};
    if (std::optional<Reason> refused = DescriptorRefusal(*named)) return *refused;
  }
  return CallerLinkChoice{link, "--link"};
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

// The state directory's path with '-' for '/', its end where it is long ("sbbs-data-kevo-door").
std::string InstallationName(std::string_view state_directory) {
  constexpr std::size_t kLongest = 32;
  while (!state_directory.empty() && state_directory.front() == '/')
    state_directory.remove_prefix(1);
  std::string name(state_directory);
  std::replace(name.begin(), name.end(), '/', '-');
  if (name.size() > kLongest) name.erase(0, name.size() - kLongest);
  return name;
}

// A directory inside the state directory, made where missing; the reason when what is there is
// not a directory of the user's own that no one else may write.
DoneOrReason OwnSubdirectory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return Reason{"cannot make the directory " + path.string() + ": " + std::strerror(errno)};
  }
  if (std::optional<std::string> distrust = OwnDirectoryDistrust(path.string())) {
    return Reason{path.string() + " " + *distrust + ": refused"};
  }
  return Done();
}

// The node's directory made afresh puts the one made in its place: whatever was in the old one
// (a file the door would read, a link, a FIFO) goes with it. The node is this call's, so no door
// runs in it meanwhile.
DoneOrReason PutNodeDirectory(const fs::path& fresh, const fs::path& target, const fs::path& made) {
  std::error_code failed;
  if (fs::symlink_status(target, failed).type() != fs::file_type::not_found &&
      ::rename(target.c_str(), (made / ".old-node").c_str()) != 0) {
    return Reason{"cannot replace " + target.string() + ": " + std::strerror(errno)};
  }
  if (::rename(fresh.c_str(), target.c_str()) != 0) {
    return Reason{"cannot make " + target.string() + ": " + std::strerror(errno)};
  }
  return Done();
}

// Moves every file that `make` wrote into its place in the state directory: each rename replaces
// a file whole. The description's who-is-online records are not the host's callers.
DoneOrReason MoveFilesInto(Files& files, const fs::path& made, const fs::path& into,
                           std::string_view node_directory) {
  std::error_code failed;
  for (const fs::directory_entry& entry : fs::directory_iterator(made, failed)) {
    const fs::path target = into / entry.path().filename();
    if (entry.is_directory() && entry.path().filename() == node_directory) {
      if (DoneOrReason put = PutNodeDirectory(entry.path(), target, made); !put) return put;
    } else if (entry.is_directory()) {
      if (DoneOrReason own = OwnSubdirectory(target); !own) return own;
      if (DoneOrReason moved = MoveFilesInto(files, entry.path(), target, ""); !moved) {
        return moved;
      }
    } else if (UpperCase(entry.path().filename().string()) != kUserOnName) {
      if (FileError error = files.Rename(entry.path().string(), target.string())) {
        return FileFailure("cannot write", target.string(), error);
      }
    }
  }
  if (failed) return Reason{"cannot read " + made.string() + ": " + failed.message()};
  return Done();
}

// The files of the directory (not below it) as files of the installation at `into`.
std::vector<HeldFile> FilesOfDirectory(Files& files, const std::string& directory,
                                       const std::string& into) {
  std::vector<HeldFile> found;
  for (const DirectoryEntry& entry : files.Find(directory + "/*.*", 0)) {
    ValueOrReason<std::string> bytes =
        ReadWholeFile(files, directory + "/" + entry.name, kLargestDisplayFile);
    if (bytes) found.push_back({into + "/" + entry.name, std::move(*bytes), false});
  }
  return found;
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
    if (arguments[at] == "--config") {
      if (at + 1 >= arguments.size()) return Reason{"--config needs a value"};
      options.settings_file = arguments[++at];
      continue;
    }
    ValueOrReason<bool> taken = TakeHostOption(arguments, at, options);
    if (!taken) return taken.failure();
    if (!*taken) return Reason{"unknown option " + arguments[at]};
  }
  if (at >= arguments.size() || arguments[at] == "--") return Reason{"no drop file"};
  options.drop_file = arguments[at++];
  if (at == arguments.size()) return options;
  if (arguments[at] != "--") {
    std::string text = "\"";
    text.append(arguments[at]).append("\" after the drop file: the door goes after --");
    return Reason{text};
  }
  if (at + 1 >= arguments.size()) return Reason{"no door to start after --"};
  options.program.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at) + 1, arguments.end());
  return options;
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
  installation.exit_info.SetTimeOfCreation("");
  if (installation.exit_info.LanguageNumber() == 0 && !installation.languages.empty()) {
    installation.exit_info.SetLanguageNumber(1);
  }
  if (!host.call.bbs_name.empty()) installation.dor_info.bbs_name = host.call.bbs_name;
  if (!host.call.sysop_name.empty()) installation.dor_info.sysop_name = host.call.sysop_name;
  installation.dor_info.com_port_number = 1;
  return installation;
}

ValueOrReason<CallerLinkChoice> ChooseCallerLink(const HostCall& call,
                                                 const AdapterOptions& options) {
  if (!options.link.empty()) return NamedLink(options.link);
  if (call.local) return CallerLinkChoice{std::nullopt, "a local call"};
  // DOOR32.SYS's comm type 0 goes with a handle that is not the caller's: WWIV's is the caller's
  // own socket, which the host itself goes on reading.
  if (call.comm != CommType::kLocal && call.handle > 0) {
    const bool telnet = options.telnet && call.comm == CommType::kTelnet;
    const std::string link = (telnet ? "telnet-fd:" : "fd:") + std::to_string(call.handle);
    if (std::optional<Reason> refused = DescriptorRefusal(call.handle)) return *refused;
    return CallerLinkChoice{link, "the drop file's handle " + std::to_string(call.handle)};
  }
  if (StandardStreamsReachTheCaller()) {
    return CallerLinkChoice{"stdio", "standard input and output"};
  }
  const std::vector<int> sockets = InheritedConnectedSockets();
  if (sockets.size() == 1) {
    const std::string fd = std::to_string(sockets.front());
    return CallerLinkChoice{(options.telnet ? "telnet-fd:" : "fd:") + fd,
                            "the socket handed down as descriptor " + fd +
                                ", since standard input and output are not a socket or terminal"};
  }
  std::string reason =
      "the caller is to be on standard input and output, but they are not a socket or terminal";
  if (sockets.empty()) return Reason{reason + ", and no connected socket is handed down"};
  std::string named;
  for (int fd : sockets) named += (named.empty() ? "" : ", ") + std::to_string(fd);
  return Reason{reason + ", and several connected sockets are handed down (" + named +
                "): give --link fd:N"};
}

ValueOrReason<std::string> WriteNodeView(Files& files, const Installation& installation,
                                         std::span<const InstallationFile> further_files,
                                         const std::string& state_directory) {
  std::string pattern = (fs::path(state_directory) / ".make-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Reason{"cannot write in " + state_directory + ": " + std::strerror(errno)};
  }
  const fs::path made(pattern);
  DoneOrReason moved = MakeInstallation(files, installation, made.string(), further_files, false);
  if (moved) moved = MoveFilesInto(files, made, state_directory, installation.node_directory);
  std::error_code failed;
  fs::remove_all(made, failed);
  if (!moved) return moved.failure();
  return (fs::path(state_directory) / installation.node_directory).string() + "/";
}

std::vector<HeldFile> DescriptionDisplayFiles(Files& files, const Installation& installation,
                                              const std::string& description_path) {
  const std::string display = installation.config.DisplayPath();
  if (installation.drive == '\0' || display.size() < 2 || display[1] != ':' ||
      UpperCase(display.substr(0, 1)) != std::string(1, installation.drive)) {
    return {};
  }
  std::string relative = display.substr(2);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  const std::string directory =
      (fs::absolute(description_path).parent_path() / relative).lexically_normal().string();
  return FilesOfDirectory(files, directory, relative.empty() ? "." : relative);
}

DoneOrReason WriteUserOnRecord(Files& files, const Installation& installation,
                               const std::string& state_directory, std::uint8_t node,
                               const NodeLocks& locks) {
  ValueOrReason<std::string> online =
      ReadWholeFile(files, UserOnPath(state_directory), std::int64_t{kUserOnRecordSize} * 256);
  const std::size_t records = online ? online->size() / kUserOnRecordSize : 0;
  const UserOnBbsRecord empty;
  for (std::size_t index = 0; index < records; ++index) {
    const auto line = static_cast<std::uint8_t>(index + 1);
    if (line == node || online->compare(index * kUserOnRecordSize, kUserOnRecordSize,
                                        reinterpret_cast<const char*>(empty.Bytes().data()),
                                        kUserOnRecordSize) == 0) {
      continue;
    }
    if (!locks.HeldElsewhere(line)) ClearUserOnRecord(files, state_directory, line);
  }
  UserOnBbsRecord caller;
  caller.SetUserName(installation.exit_info.UserName());
  caller.SetUserHandle(installation.exit_info.UserHandle());
  caller.SetUserLocation(installation.exit_info.UserLocation());
  caller.SetLine(node);
  return WriteWhole(files, UserOnPath(state_directory), kWriteUserOn, caller.Bytes(),
                    UserOnOffset(node));
}

ValueOrReason<ExitInfo> ReadNodeRecord(Files& files, const std::string& node_directory) {
  ValueOrReason<std::string> bytes = ReadSmallFile(files, node_directory + "EXITINFO.BBS");
  if (!bytes || bytes->size() < kExitInfoSize) {
    return Reason{"the door left no record in " + node_directory};
  }
  return RecordOf<ExitInfo>(*bytes);
}

DoneOrReason TrustStateDirectory(const std::string& state_directory) {
  if (std::optional<std::string> unmade = MakeOwnDirectory(state_directory)) {
    return Reason{"no state directory: " + *unmade};
  }
  if (std::optional<std::string> distrust = OwnDirectoryDistrust(state_directory)) {
    return Reason{"the state directory " + state_directory + " " + *distrust +
                  ": refused (it must be the user's own, and no one else's to write)"};
  }
  return Done();
}

bool DoorWroteRecord(const ExitInfo& record) {
  return !record.TimeOfCreation().empty();
}

ValueOrReason<bool> InstallSampleItems(Files& files, const std::string& sample_items,
                                       const std::string& state_directory) {
  const std::string datafile = state_directory + "/ITEMS.BM";
  struct stat status {};
  if (::lstat(datafile.c_str(), &status) == 0) return false;
  constexpr std::int64_t kLargestDatafile = 64 << 20;
  ValueOrReason<std::string> items = ReadWholeFile(files, sample_items, kLargestDatafile);
  if (!items) return Reason{"no sample items: " + items.reason()};
  std::string made = datafile + ".XXXXXX";
  const int fd = ::mkostemp(made.data(), O_CLOEXEC);
  if (fd < 0) return Reason{"cannot write " + datafile + ": " + std::strerror(errno)};
  bool written = ::fchmod(fd, 0644) == 0 &&
                 ::write(fd, items->data(), items->size()) == static_cast<ssize_t>(items->size());
  written = ::close(fd) == 0 && written;
  // A link, not a rename: a datafile that another call put there meanwhile stays.
  const bool linked = written && (::link(made.c_str(), datafile.c_str()) == 0 || errno == EEXIST);
  const int failure = errno;
  ::unlink(made.c_str());
  if (!linked) return Reason{"cannot write " + datafile + ": " + std::strerror(failure)};
  return true;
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
  variables.emplace_back("KEVO_INSTALLATION", InstallationName(state_directory));
  if (!charset.empty()) variables.emplace_back("KEVO_CHARSET", charset);
  return variables;
}

ValueOrReason<HostCallView> PrepareHostCall(Files& files, HostDropFile host,
                                            const AdapterOptions& options,
                                            const std::string& state_directory,
                                            std::string_view sample_description,
                                            std::span<const InstallationFile> sample_files) {
  ValueOrReason<Installation> description =
      LoadDescription(files, options.description_path, sample_description);
  if (!description) return description.failure();
  ValueOrReason<CallerLinkChoice> link = ChooseCallerLink(host.call, options);
  if (!link) return Reason{options.drop_file + ": " + link.reason()};
  ValueOrReason<NodeLocks> locks = NodeLocks::Open(state_directory);
  if (!locks) return locks.failure();
  HostCallView view;
  view.asked_node = options.node.value_or(host.call.node);
  {
    const NodeLocks::Steps one_at_a_time(*locks);
    ValueOrReason<std::uint8_t> node =
        locks->Take(view.asked_node, !options.node && !host.call.node_named);
    if (!node) return Reason{node.reason() + ": the call is refused"};
    view.node = *node;
    view.installation = InstallationForCall(*description, host, view.node);
    if (DoneOrReason written =
            WriteUserOnRecord(files, view.installation, state_directory, view.node, *locks);
        !written) {
      return Reason{written.reason() + ": the call is refused"};
    }
  }
  std::vector<HeldFile> held;
  std::vector<InstallationFile> further;
  if (options.description_path.empty()) {
    // The sample's display files and sysop scripts; its item source is the sysop's to put.
    for (const InstallationFile& file : sample_files) {
      if (file.path != "ITEMS.TXT") further.push_back(file);
    }
  } else {
    held = DescriptionDisplayFiles(files, *description, options.description_path);
    for (const HeldFile& file : held) further.push_back({file.path, file.bytes, file.program});
  }
  ValueOrReason<std::string> node_directory =
      WriteNodeView(files, view.installation, further, state_directory);
  if (!node_directory) {
    ClearUserOnRecord(files, state_directory, view.node);
    return node_directory.failure();
  }
  view.node_directory = *node_directory;
  view.link = link->link;
  view.link_found = link->how;
  view.environment =
      DoorEnvironment(view.installation, state_directory, view.link, options.charset);
  view.host = std::move(host);
  view.locks = *std::move(locks);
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
  if (!DoorWroteRecord(*after)) return Done();
  return WriteBackHostRecord(files, host_record, view.installation.exit_info, *after);
}

}  // namespace kevo
