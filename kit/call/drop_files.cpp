#include "kit/call/drop_files.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/bbs_file.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace kevo {

namespace {

constexpr std::size_t kDorInfoLineCapacity = 80;
constexpr std::size_t kDorInfoLinesRead = 4;

constexpr std::uint8_t kAnsiBit = 0x08;    // of UserAttributes
constexpr std::uint8_t kAvatarBit = 0x02;  // of UserAttributes2

// The first lines of a text file, each cut to the capacity. A line ends at CR LF, LF or CR; the
// file is read only as far as the lines asked for.
std::vector<std::string> ReadFirstLines(File& file, std::size_t wanted, std::size_t capacity) {
  std::vector<std::string> lines(1);
  bool after_cr = false;
  std::array<std::uint8_t, 256> buffer{};
  while (true) {
    IoResult read = file.Read(buffer);
    if (!read.ok()) RaiseFatal(RunError::kReadError, KEVO_HERE);
    if (read.count == 0) break;
    for (std::size_t i = 0; i < read.count; ++i) {
      char c = static_cast<char>(buffer[i]);
      bool skipped_lf = c == '\n' && after_cr;
      after_cr = c == '\r';
      if (skipped_lf) continue;
      if (c == '\r' || c == '\n') {
        if (lines.size() == wanted) return lines;
        lines.emplace_back();
      } else if (lines.back().size() < capacity) {
        lines.back() += c;
      }
    }
  }
  return lines;
}

}  // namespace

std::optional<std::uint8_t> ReadDorInfoPort(File& file) {
  std::vector<std::string> lines = ReadFirstLines(file, kDorInfoLinesRead, kDorInfoLineCapacity);
  if (lines.size() < kDorInfoLinesRead || lines[3].size() < 4) return std::nullopt;
  return static_cast<std::uint8_t>(lines[3][3] - '0');
}

void DropFiles::LoadExitInfo() {
  std::unique_ptr<File> file = OpenSharedForReading(kit_.ports.files, ExitInfoPath);
  if (file == nullptr) {
    kit_.WriteLine("\xFE Error opening EXITINFO.BBS! (READ)");
    EndProgram(0);
  }
  ReadIntoImage(*file, kit_.exit_info.Bytes());
  file->Close();

  ExitInfo& record = kit_.exit_info;
  if (record.TimeLimit() == 0) record.SetTimeLimit(1);
  kit_.state.UseAnsi = (record.UserAttributes() & kAnsiBit) != 0;
  kit_.state.UseAvatar = (record.UserAttributes2() & kAvatarBit) != 0;
  ExitInfoRead = true;
}

void DropFiles::SaveExitInfo() {
  if (!ExitInfoRead) EndProgram(0);
  OpenResult opened = kit_.ports.files.Open(ExitInfoPath, {Access::kReadWrite, Share::kDenyAll});
  if (!opened.ok()) {
    kit_.WriteLine("Error while opening: " + ExitInfoPath + " (Write)");
    kit_.WriteLine("Please check this out and run again.");
    kit_.Write("\a\a\a");
    EndProgram(0);
  }
  kit_.exit_info.SetTimeOfCreation(TimeText(kit_.ports.clock, false, false));
  File& file = *opened.file;
  if (file.Seek(0) != 0 || !file.Write(kit_.exit_info.Bytes()).ok() || file.Close() != 0) {
    RaiseFatal(RunError::kWriteError, KEVO_HERE);
  }
}

void DropFiles::LoadDorInfo() {
  const std::string& directory =
      kit_.config_ra.MultiLine() ? kit_.state.StartDirectory : kit_.state.SystemDirectory;
  OpenResult opened =
      kit_.ports.files.Open(directory + "DorInfo1.Def", {Access::kRead, Share::kDenyNone});
  if (!opened.ok()) return;
  std::optional<std::uint8_t> port = ReadDorInfoPort(*opened.file);
  opened.file->Close();
  if (port) kit_.state.ComPortNumber = *port;
}

}  // namespace kevo
