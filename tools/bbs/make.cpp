#include "tools/bbs/make.h"

#include <filesystem>
#include <vector>

#include "common/command_line.h"
#include "common/text.h"
#include "platform/files.h"

namespace kevo {

namespace {

namespace fs = std::filesystem;

// Written into a directory that the installation's sysop may share with others: a link planted
// at the name is refused.
constexpr OpenMode kWriteFresh{Access::kWrite, Share::kCompatibility,
                               Disposition::kCreateOrTruncate, false, false};

template <std::size_t N>
std::string Bytes(const RecordImage<N>& record) {
  ByteView bytes = record.Bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

template <typename Record>
std::string Bytes(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& record : records) bytes += Bytes(record);
  return bytes;
}

// One file to write: its path relative to the installation's directory and its bytes. A source
// (a display file, a script, the items) is the sysop's to edit: it is written only where absent.
struct PlannedFile {
  std::string path;
  std::string bytes;
  bool program = false;
  bool source = false;
};

// A fresh file in place of the old one: never a write through a link left in its place.
DoneOrReason WriteFile(Files& files, const fs::path& path, const PlannedFile& file) {
  files.Delete(path.string());
  OpenResult opened = files.Open(path.string(), kWriteFresh);
  FileError error = opened.error;
  if (error == 0) error = opened.file->WriteText(file.bytes).error;
  if (error == 0) error = opened.file->Close();
  if (error != 0) return Reason{"cannot write " + path.string() + ": " + FileErrorText(error)};
  if (file.program) {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ignored);
  }
  return Done();
}

// The first word and the rest.
std::pair<std::string, std::string> SplitName(std::string_view name) {
  std::string trimmed = Trim(name);
  std::size_t space = trimmed.find(' ');
  if (space == std::string::npos) return {trimmed, ""};
  return {trimmed.substr(0, space), Trim(std::string_view(trimmed).substr(space + 1))};
}

// The caller link of the remote call that the hint shows: one telnet client on the loopback.
constexpr std::string_view kHintTelnetLink = "telnet-listen:127.0.0.1:2323";

// Single quotes for a POSIX shell.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The drop files' directory relative to the installation's: empty on a single-line BBS.
std::string DropFileDirectory(const Installation& installation) {
  if (!installation.config.MultiLine()) return "";
  return installation.node_directory;
}

std::string InDirectory(std::string_view directory, std::string_view name) {
  if (directory.empty() || name.empty()) return std::string(directory.empty() ? name : directory);
  return std::string(directory) + "/" + std::string(name);
}

// CONFIG.RA's log path as a host path pattern for the shell: the installation's drive is its
// directory and "*N", the node number, any text.
std::string LogHint(const Installation& installation, std::string_view directory) {
  std::string path = installation.config.LogFilePath();
  if (path.empty()) return "";
  std::string pattern;
  std::string prefix;
  if (installation.drive != '\0' && path.size() >= 2 && path[1] == ':' &&
      UpCaseChar(path[0]) == installation.drive) {
    prefix = Quoted(directory);
    path.erase(0, 2);
  }
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '*' && i + 1 < path.size() && UpCaseChar(path[i + 1]) == 'N') {
      pattern += '*';
      ++i;
    } else {
      pattern += path[i] == '\\' ? '/' : path[i];
    }
  }
  return prefix + pattern;
}

std::vector<PlannedFile> PlannedFiles(const Installation& installation,
                                      std::span<const InstallationFile> further_files) {
  const std::string drop = DropFileDirectory(installation);
  std::vector<PlannedFile> planned = {
      {"CONFIG.RA", Bytes(installation.config)},
      {"MODEM.RA", Bytes(installation.modem)},
      {"LIMITS.RA", Bytes(installation.limits)},
      {"LANGUAGE.RA", Bytes(installation.languages)},
      {"USERON.BBS", Bytes(installation.users_online)},
      {InDirectory(drop, "EXITINFO.BBS"), Bytes(installation.exit_info)},
      {InDirectory(drop, "DORINFO1.DEF"), DorInfoText(installation)},
  };
  for (const InstallationFile& file : further_files) {
    planned.push_back({std::string(file.path), std::string(file.bytes), file.program, true});
  }
  return planned;
}

// The host path of each planned file, an existing entry of the same name in another case taken
// as it is, and whether it exists.
struct ResolvedFile {
  fs::path path;
  bool exists = false;
};

ResolvedFile Resolve(Files& files, std::string_view directory, const std::string& relative) {
  std::string path = InDirectory(directory, relative);
  fs::path host = files.HostPath(path).value_or(path);
  std::error_code ignored;
  return {host, fs::symlink_status(host, ignored).type() != fs::file_type::not_found};
}

// The first few of the names, so that the sysop sees which files they are.
std::string FirstNames(const std::vector<std::string>& names) {
  constexpr std::size_t kNamed = 3;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  if (names.size() > kNamed) text += " and " + std::to_string(names.size() - kNamed) + " more";
  return text;
}

// DORINFO1.DEF's graphics line: 0 ASCII, 1 ANSI, 2 AVATAR.
int DorInfoGraphics(const ExitInfo& caller) {
  if ((caller.UserAttributes2() & user_attributes2::kAvatar) != 0) return 2;
  return (caller.UserAttributes() & user_attributes::kAnsi) != 0 ? 1 : 0;
}

}  // namespace

std::string DorInfoText(const Installation& installation) {
  const ExitInfo& caller = installation.exit_info;
  auto [sysop_first, sysop_last] = SplitName(installation.dor_info.sysop_name);
  auto [first, last] = SplitName(caller.UserName());
  std::vector<std::string> lines = {
      installation.dor_info.bbs_name,
      sysop_first,
      sysop_last,
      "COM" + std::to_string(installation.dor_info.com_port_number),
      std::to_string(caller.BaudRate()) + " BAUD,N,8,1",
      "0",
      UpperCase(first),
      UpperCase(last),
      caller.UserLocation(),
      std::to_string(DorInfoGraphics(caller)),
      std::to_string(caller.SecurityLevel()),
      std::to_string(caller.TimeLimit()),
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

DoneOrReason MakeInstallation(Files& files, const Installation& installation,
                              std::string_view directory,
                              std::span<const InstallationFile> further_files, bool replace,
                              std::vector<std::string>* kept) {
  std::vector<PlannedFile> planned = PlannedFiles(installation, further_files);
  for (const TextFileDescription& text_file : installation.text_files) {
    std::optional<std::string> bytes = BuildRalFile(text_file.Texts());
    if (!bytes) {
      return Reason{text_file.name + " holds more text than its position words can reach"};
    }
    planned.push_back({text_file.name, *bytes});
  }
  std::vector<ResolvedFile> resolved;
  std::vector<std::string> existing_records, existing_sources;
  for (const PlannedFile& file : planned) {
    resolved.push_back(Resolve(files, directory, file.path));
    if (!resolved.back().exists) continue;
    std::string name = resolved.back().path.lexically_relative(directory).string();
    (file.source ? existing_sources : existing_records).push_back(std::move(name));
  }
  if (!existing_records.empty() && !replace) {
    return Reason{std::string(directory) + " already holds BBS files (" +
                  FirstNames(existing_records) + "): give --replace to write over them"};
  }
  if (kept != nullptr) *kept = existing_sources;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    if (planned[i].source && resolved[i].exists) continue;
    std::error_code made;
    fs::create_directories(resolved[i].path.parent_path(), made);
    if (made) return Reason{"cannot make the directory " + resolved[i].path.parent_path().string()};
    if (DoneOrReason written = WriteFile(files, resolved[i].path, planned[i]); !written) {
      return written;
    }
  }
  return Done();
}

namespace {

// A shell command broken between its words (never inside quotes) to fit the console, each line
// but the last ending in a backslash and those after the first indented further, so that it can
// be copied as it stands.
std::string WrapCommand(std::string_view command) {
  constexpr std::string_view kGoesOn = " \\";
  const std::size_t indent = command.find_first_not_of(' ');
  std::vector<std::string> words;
  bool quoted = false;
  for (std::size_t at = indent; at < command.size(); ++at) {
    if (command[at] == ' ' && !quoted) {
      words.emplace_back();
      continue;
    }
    if (words.empty()) words.emplace_back();
    if (command[at] == '\'') quoted = !quoted;
    // Outside quotes a backslash takes the character after it as it is (a quote, in '\'').
    if (command[at] == '\\' && !quoted && at + 1 < command.size()) words.back() += command[at++];
    words.back() += command[at];
  }
  std::string wrapped;
  std::string line(indent, ' ');
  bool has_word = false;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (has_word && line.size() + 1 + word.size() + kGoesOn.size() > kConsoleColumns) {
      wrapped += line + std::string(kGoesOn) + "\n";
      line.assign(indent + 4, ' ');
      has_word = false;
    }
    if (has_word) line += ' ';
    line += word;
    has_word = true;
  }
  return wrapped + line + "\n";
}

// The hint's lines fitted to the console: a line that begins with blanks is a command to type.
std::string FitToConsole(std::string_view hint) {
  std::string fitted;
  while (!hint.empty()) {
    std::size_t end = std::min(hint.find('\n'), hint.size());
    std::string_view line = hint.substr(0, end);
    fitted += line.starts_with(' ') ? WrapCommand(line) : WrapText(line);
    hint.remove_prefix(std::min(end + 1, hint.size()));
  }
  return fitted;
}

}  // namespace

// The kevo-bbs command that makes the installation again with a caller of the other kind; empty
// when only the description can change it.
std::string RemakeCommand(const Installation& installation, const MakeRequest& request) {
  const bool local_caller = installation.exit_info.BaudRate() == 0;
  if (local_caller && !request.local_caller) return "";
  std::string command =
      local_caller ? "kevo-bbs make --replace " : "kevo-bbs make --local --replace ";
  command += Quoted(request.directory);
  if (!request.description.empty()) {
    command += ' ';
    command += Quoted(request.description);
  }
  return command;
}

std::string RunHint(const Installation& installation, const MakeRequest& request,
                    std::string_view items_source) {
  const std::string_view directory = request.directory;
  const std::string remake = RemakeCommand(installation, request);
  const std::string root = Quoted(directory);
  std::string start =
      "  cd " + Quoted(InDirectory(directory, DropFileDirectory(installation))) + " && ";
  if (installation.drive != '\0') {
    start += "KEVO_DRIVE_" + std::string(1, installation.drive) + "=" + root +
             " RA=" + Quoted(std::string(1, installation.drive) + ":\\");
  } else {
    start += "RA=" + root;
  }
  start += " BMUFFIN=" + root + " ";
  const std::string link = "KEVO_COM" + std::to_string(installation.dor_info.com_port_number) +
                           "=" + std::string(kHintTelnetLink) + " ";
  const std::string local = start + "bmuffin ITEMS\n";
  const std::string remote = start + link + "bmuffin ITEMS\n";
  const std::string make_again = remake.empty() ? "" : "  " + std::string(remake) + "\n";
  constexpr std::string_view kLocal =
      "A local call, in a terminal of 80x25 that is both the caller's screen and the sysop's "
      "console";
  constexpr std::string_view kRemote =
      "A remote call, the door waiting for one telnet client (telnet 127.0.0.1 2323 from another "
      "terminal) while this terminal is the sysop's console";

  std::string hint;
  if (items_source.empty()) {
    hint += "The door reads its datafile ITEMS.BM in " + std::string(directory) +
            ", which bm_comp compiles from an item source put there as ITEMS.TXT.\n";
  } else {
    hint += "Compile the items into the door's datafile ITEMS.BM (again after changing them):\n";
    hint += "  bm_comp " + Quoted(InDirectory(directory, items_source)) + "\n";
  }
  if (installation.exit_info.BaudRate() == 0) {
    hint += std::string(kLocal) + ":\n" + local;
    hint += std::string(kRemote) + ", needs a remote caller: ";
    hint += remake.empty() ? "give the caller a BaudRate other than 0 in the description's "
                             "[ExitInfo.BBS], make the installation again with --replace"
                           : "make the installation again with one";
    hint += ", then start the door:\n" + make_again + remote;
  } else {
    hint += std::string(kRemote) + ":\n" + remote;
    hint += std::string(kLocal) + ", needs a local caller: make the installation again with one, " +
            "then start the door:\n" + make_again + local;
  }
  const std::string log = LogHint(installation, directory);
  if (!log.empty()) hint += "The BBS log, where the door says why a call ended: " + log + "\n";
  return FitToConsole(hint);
}

}  // namespace kevo
