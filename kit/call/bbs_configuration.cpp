#include "kit/call/bbs_configuration.h"

#include <memory>
#include <string>

#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/bbs_file.h"
#include "kit/call/drop_files.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/kit.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace kevo {

namespace {

bool EntryExists(Files& files, std::string_view name) {
  return !files.Find(name, kAnyFile).empty();
}

// The directory named by RA as a prefix for a file name: a separator is added unless the name is
// empty or already ends in one or in a drive colon.
std::string AsDirectoryPrefix(std::string_view directory) {
  char last = LastChar(directory);
  if (directory.empty() || last == '\\' || last == '/' || last == ':')
    return std::string(directory);
  return std::string(directory) + '\\';
}

// Whether CONFIG.RA is in the current directory or in the directory named by RA.
bool ConfigRaPresent(Files& files, std::string_view ra) {
  return EntryExists(files, "Config.RA") || EntryExists(files, AsDirectoryPrefix(ra) + "Config.RA");
}

std::unique_ptr<File> OpenConfigRa(Files& files, std::string_view start_directory,
                                   std::string_view system_directory) {
  return OpenSharedForReading(files, std::string(start_directory) + "Config.Ra",
                              std::string(system_directory) + "Config.RA");
}

// The highest-level record of LIMITS.RA that does not exceed the level; all zero when none does.
// A record of level 0 never qualifies, and of equal levels the first is kept.
LimitsRecord BestLimits(File& file, std::uint16_t level) {
  LimitsRecord best;
  LimitsRecord record;
  while (std::size_t count = ReadIntoImage(file, record.Bytes())) {
    if (count < kLimitsRecordSize) RaiseFatal(RunError::kReadError, KEVO_HERE);
    if (record.SecurityLevel() > best.SecurityLevel() && record.SecurityLevel() <= level) {
      best = record;
    }
  }
  return best;
}

}  // namespace

void BbsConfiguration::DetectBbs() {
  BbsDetected = false;
  std::string ra = kit_.ports.environment.Get("RA").value_or("");
  if (ConfigRaPresent(kit_.ports.files, ra)) {
    BbsDetected = true;
    if (!ra.empty()) kit_.state.SystemDirectory = DirWithBackslash(ra);
    LoadRaConfig();
  }
  if (!BbsDetected) {
    kit_.WriteLine(ConfigRead ? " \xFE Incompatible Remote Access version"
                              : " \xFE No BBS system detected, halting !");
    EndProgram(0);
  }
}

void BbsConfiguration::LoadRaConfig() {
  CallState& state = kit_.state;
  std::unique_ptr<File> file =
      OpenConfigRa(kit_.ports.files, state.StartDirectory, state.SystemDirectory);
  if (file == nullptr) {
    kit_.WriteLine("\xFE Error opening CONFIG.RA!");
  } else {
    ReadIntoImage(*file, kit_.config_ra.Bytes());
    file->Close();
    ConfigRead = true;
  }
  state.SystemDirectory = DirWithBackslash(kit_.config_ra.SystemPath());
  if (!kit_.config_ra.MultiLine()) {
    kit_.drop_files.ExitInfoPath =
        kit_.ports.files.FullPath(state.SystemDirectory + "EXITINFO.BBS");
  }
  if (kit_.config_ra.Version() < kLowestConfigVersion) {
    BbsDetected = false;
    return;
  }
  LoadModemRa();
}

void BbsConfiguration::LoadModemRa() {
  const CallState& state = kit_.state;
  std::unique_ptr<File> file = OpenSharedForReading(
      kit_.ports.files, state.StartDirectory + "Modem.Ra", state.SystemDirectory + "Modem.RA");
  if (file == nullptr) {
    kit_.WriteLine("\xFE Error opening MODEM.RA");
    return;
  }
  ReadIntoImage(*file, kit_.modem_ra.Bytes());
  file->Close();
}

void BbsConfiguration::ApplySecurityLevel(std::uint16_t level) {
  const CallState& state = kit_.state;
  ExitInfo& record = kit_.exit_info;
  std::unique_ptr<File> file = OpenSharedForReading(
      kit_.ports.files, state.StartDirectory + "LIMITS.RA", state.SystemDirectory + "LIMITS.RA");
  if (file != nullptr) {
    LimitsRecord best = BestLimits(*file, level);
    file->Close();
    std::int32_t allowed = best.DailyMinutes();
    std::int32_t elapsed = record.ElapsedMinutes();
    record.SetTimeLimit(allowed > elapsed ? static_cast<std::uint16_t>(allowed - elapsed) : 1);
    record.SetDownloadLimit(best.DownloadLimitAt(record.BaudRate()));
  }
  record.SetSecurityLevel(level);
}

}  // namespace kevo
