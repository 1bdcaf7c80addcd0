/*
 * Writes an installation description out as the files of a BBS directory, and gives the shell
 * lines for running a door there. MakeInstallation builds the record files and DORINFO1.DEF in
 * memory and writes them in turn, then builds and writes the text files one at a time. The first
 * failure ends it, and files written before that stay on disk. MakeInstallation and RunHint both
 * ask DropFileDirectory, so the hint's `cd` leads to where the drop files went.
 */
#include "tools/bbs_make.h"

#include <filesystem>
#include <fstream>

#include "common/text.h"

namespace kevo {

namespace {

namespace fs = std::filesystem;

template <std::size_t N>
std::string Bytes(const RecordImage<N>& record) {
  ByteView bytes = record.Bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The records follow one another with no count or separator, so an empty list makes an empty file.
template <typename Record>
std::string Bytes(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& record : records) bytes += Bytes(record);
  return bytes;
}

std::optional<std::string> WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested once, after close(), because the stream keeps its failure state: a failed open, write
  // or final flush all show here.
  if (!out) return "cannot write " + path.string();
  return std::nullopt;
}

// The first word and the rest.
std::pair<std::string, std::string> SplitName(std::string_view name) {
  std::string trimmed = Trim(name);
  std::size_t space = trimmed.find(' ');
  // Only the first space splits: "One Two Three" gives "One" and "Two Three", and a single word
  // leaves the second part empty.
  if (space == std::string::npos) return {trimmed, ""};
  return {trimmed.substr(0, space), Trim(std::string_view(trimmed).substr(space + 1))};
}

// Single quotes for a POSIX shell.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  // A quote cannot stand inside single quotes, so each one closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

fs::path DropFileDirectory(const Installation& installation, std::string_view directory) {
  // Both conditions count: a multi-line installation without a node directory keeps its drop files
  // in the main directory.
  if (!installation.config.MultiLine() || installation.node_directory.empty()) {
    return fs::path(directory);
  }
  return fs::path(directory) / installation.node_directory;
}

}  // namespace

std::string DorInfoText(const Installation& installation) {
  const ExitInfo& caller = installation.exit_info;
  auto [sysop_first, sysop_last] = SplitName(installation.dor_info.sysop_name);
  auto [first, last] = SplitName(caller.UserName());
  // Bit 0x02 of the second attributes wins and gives 2; otherwise bit 0x08 of the first gives 1,
  // and neither gives 0.
  int graphics = (caller.UserAttributes2() & 0x02) != 0 ? 2 : (caller.UserAttributes() & 0x08) != 0;
  // The position of a line is its meaning, so an empty last name must still take up its line. The
  // COM line has to stay fourth, where ShowDorInfo expects the port digit.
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
      std::to_string(graphics),
      std::to_string(caller.SecurityLevel()),
      std::to_string(caller.TimeLimit()),
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::optional<std::string> MakeInstallation(const Installation& installation,
                                            std::string_view directory) {
  fs::path root(directory);
  fs::path drop = DropFileDirectory(installation, directory);
  std::error_code made;
  // Makes missing parents too, so one call also provides the main directory when the node
  // directory lies below it. Directories that already exist are no error.
  fs::create_directories(drop, made);
  if (made) return "cannot make the directory " + drop.string();
  const std::pair<fs::path, std::string> files[] = {
      {root / "CONFIG.RA", Bytes(installation.config)},
      {root / "MODEM.RA", Bytes(installation.modem)},
      {root / "LIMITS.RA", Bytes(installation.limits)},
      {root / "LANGUAGE.RA", Bytes(installation.languages)},
      {root / "USERON.BBS", Bytes(installation.users_online)},
      {drop / "EXITINFO.BBS", Bytes(installation.exit_info)},
      {drop / "DORINFO1.DEF", DorInfoText(installation)},
  };
  for (const auto& [path, bytes] : files) {
    if (auto failed = WriteFile(path, bytes)) return failed;
  }
  for (const TextFileDescription& text_file : installation.text_files) {
    std::optional<std::string> bytes = BuildRalFile(text_file.Texts());
    if (!bytes) return text_file.name + " holds more text than its position words can reach";
    if (auto failed = WriteFile(root / text_file.name, *bytes)) return failed;
  }
  return std::nullopt;
}

std::string RunHint(const Installation& installation, std::string_view directory) {
  std::string hint;
  std::string ra(directory);
  // With drive C, KEVO_DRIVE_C holds the directory and RA becomes C:\; without a drive, RA is the
  // directory itself.
  if (installation.drive != '\0') {
    hint +=
        "export KEVO_DRIVE_" + std::string(1, installation.drive) + "=" + Quoted(directory) + "\n";
    ra = std::string(1, installation.drive) + ":\\";
  }
  hint += "export RA=" + Quoted(ra) + "\n";
  hint += "cd " + Quoted(DropFileDirectory(installation, directory).string()) + "\n";
  return hint;
}

}  // namespace kevo
