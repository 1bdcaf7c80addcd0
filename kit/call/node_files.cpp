#include "kit/call/node_files.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/bbs_file.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/key_input.h"
#include "kit/io/macro_codes.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console/snoop_server.h"
#include "platform/files.h"

namespace kevo {
namespace {

constexpr std::string_view kUserOnName = "UserOn.BBS";
constexpr std::string_view kPageStatName = "PageStat.RA";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kTextLineCapacity = 255;
constexpr char kWaitForEnter = 1;  // ^A in a node message

// Text files of the node are opened, used and closed at once, without locks. The directories are
// shared with every node and often with other programs, so what the kit writes there is never
// written through a symbolic link that someone may have planted at the name.
constexpr OpenMode kReadText{Access::kRead, Share::kCompatibility, Disposition::kOpenExisting};
constexpr OpenMode kCreateText{Access::kWrite, Share::kCompatibility,
                               Disposition::kCreateOrTruncate, false, false};
// Every node keeps USERON.BBS open, so it is opened denying others nothing.
constexpr OpenMode kScanUserOn{Access::kRead, Share::kDenyNone, Disposition::kOpenExisting};
constexpr OpenMode kUpdateUserOn{Access::kReadWrite, Share::kDenyNone, Disposition::kOpenExisting,
                                 false, false};

// A whole line holding a decimal integer, with an optional sign.
std::optional<std::int32_t> DecimalValue(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return DecimalNumber<std::int32_t>(text);
}

RunError CreateError(FileError error) {
  return error == ENOENT || error == ENOTDIR ? RunError::kPathNotFound : RunError::kAccessDenied;
}

std::string UserOnPathIn(const std::string& system_directory) {
  return system_directory + std::string(kUserOnName);
}

std::string NodeFilesDirectoryOf(const ConfigRa& config, const std::string& system_directory) {
  std::string directory = DirWithBackslash(config.NodeFilesPath());
  return directory.empty() ? system_directory : directory;
}

std::string UserDoesPathIn(const std::string& node_files_directory, std::uint8_t node) {
  return node_files_directory + "UserDoes." + NumberToText(node);
}

}  // namespace

std::string NodeFiles::UserOnPath() const {
  return UserOnPathIn(kit_.state.SystemDirectory);
}

std::string NodeFiles::PageStatPath() const {
  return kit_.state.SystemDirectory + std::string(kPageStatName);
}

std::string NodeFiles::NodeFilesDirectory() const {
  return NodeFilesDirectoryOf(kit_.config_ra, kit_.state.SystemDirectory);
}

std::string NodeFiles::UserDoesPath() const {
  return UserDoesPathIn(NodeFilesDirectory(), kit_.state.NodeNumber);
}

std::string NodeFiles::NodeMessagesPath() const {
  return NodeFilesDirectory() + "NODE" + NumberToText(kit_.state.NodeNumber) + ".RA";
}

void NodeFiles::FindUserOnRecord() {
  OpenResult opened = kit_.ports.files.Open(UserOnPath(), kScanUserOn);
  if (!opened.ok()) return;
  const std::string caller = kit_.exit_info.UserName();
  UserOnBbsRecord record;
  for (std::int32_t index = 0;; ++index) {
    IoResult read = opened.file->Read(record.Bytes());
    if (!read.ok() || read.count < kUserOnRecordSize) break;  // a short or failed read ends it
    if (record.UserName() != caller) continue;
    kit_.state.NodeNumber = record.Line();
    UserOnIndex = index;
    UserOnRecord = record;
    UserOnFound = true;
  }
  opened.file->Close();
}

void NodeFiles::UpdateUserOnRecord() {
  if (!UserOnFound) return;
  const ExitInfo& caller = kit_.exit_info;
  UserOnRecord.SetUserName(caller.UserName());
  UserOnRecord.SetUserHandle(caller.UserHandle());
  UserOnRecord.SetUserLocation(caller.UserLocation());
  OpenResult opened = kit_.ports.files.Open(UserOnPath(), kUpdateUserOn);
  if (!opened.ok()) return;
  File& file = *opened.file;
  if (file.Seek(std::int64_t{UserOnIndex} * kUserOnRecordSize) != 0 ||
      !file.Write(UserOnRecord.Bytes()).ok() || file.Close() != 0) {
    RaiseFatal(RunError::kWriteError, KEVO_HERE);
  }
}

void NodeFiles::SetUserDoes(std::string_view text) {
  if (kit_.ports.viewers != nullptr) kit_.ports.viewers->SetDoing(CutTo(text, kUserDoesCapacity));
  if (!kit_.config_ra.MultiLine()) return;
  OpenResult opened = kit_.ports.files.Open(UserDoesPath(), kCreateText);
  if (!opened.ok()) return;
  opened.file->WriteText(CutTo(text, kUserDoesCapacity) + std::string(kLineEnd));
  opened.file->Close();
}

void NodeFiles::ClearUserDoes() {
  if (kit_.ports.viewers != nullptr) kit_.ports.viewers->SetDoing("");
  kit_.ports.files.Delete(UserDoesPath());
}

std::uint8_t NodeFiles::ReadPageStatus() {
  OpenResult opened = kit_.ports.files.Open(PageStatPath(), kReadText);
  if (!opened.ok()) return kPagingHours;
  std::optional<std::string> line = TextLineReader(*opened.file, kTextLineCapacity).NextLine();
  opened.file->Close();
  std::optional<std::int32_t> value = DecimalValue(line.value_or(""));
  return value ? static_cast<std::uint8_t>(*value) : kPagingHours;
}

void NodeFiles::WritePageStatus(std::uint8_t value) {
  OpenResult opened = kit_.ports.files.Open(PageStatPath(), kCreateText);
  if (!opened.ok()) RaiseFatal(CreateError(opened.error), KEVO_HERE);
  if (!opened.file->WriteText(NumberToText(value) + std::string(kLineEnd)).ok() ||
      opened.file->Close() != 0) {
    RaiseFatal(RunError::kWriteError, KEVO_HERE);
  }
}

// The times are "HH:MM" texts compared as texts; both bounds are exclusive. Any switch value but
// off and on follows the paging hours.
bool NodeFiles::SysopAvailable() {
  const std::uint8_t status = ReadPageStatus();
  if (status == kPagingOff) return false;
  if (status == kPagingOn) return true;
  const std::uint8_t day = kit_.ports.clock.Today().weekday % 7;
  const std::string start = kit_.config_ra.PagingStart(day);
  const std::string end = kit_.config_ra.PagingEnd(day);
  const std::string now = TimeText(kit_.ports.clock, false, false);
  if (start < end) return now > start && now < end;
  return now > start || now < end;
}

void NodeFiles::ShowNodeMessages() {
  if (!kit_.config_ra.MultiLine()) return;
  const std::string path = NodeMessagesPath();
  OpenResult opened = kit_.ports.files.Open(path, kReadText);
  if (!opened.ok()) return;
  TextLineReader reader(*opened.file, kTextLineCapacity);
  {
    // The messages are other callers' texts: no code in them may show a file or run a program.
    kit_.macros.UntrustedText = true;
    struct Untrusted {
      bool& flag;
      ~Untrusted() { flag = false; }
    } untrusted{kit_.macros.UntrustedText};
    while (std::optional<std::string> line = reader.NextLine()) WriteMessageLine(*line);
  }
  opened.file->Close();
  opened.file.reset();
  // A file that stays would come back with every clear screen.
  skip_next_clear_look_ = kit_.ports.files.Delete(path) != 0;
  kit_.screen.ClearScreen();
}

// Each ^A waits for Enter before the rest of the line is shown.
void NodeFiles::WriteMessageLine(std::string_view line) {
  for (std::size_t wait = line.find(kWaitForEnter); wait != std::string_view::npos;
       wait = line.find(kWaitForEnter)) {
    if (wait > 0) kit_.Write(line.substr(0, wait));
    kit_.keys.WaitForKeyIn("\r");
    line.remove_prefix(wait + 1);
  }
  kit_.WriteLine(line);
}

void NodeFiles::AfterClearScreen() {
  if (skip_next_clear_look_) {
    skip_next_clear_look_ = false;
    return;
  }
  ShowNodeMessages();
}

}  // namespace kevo
