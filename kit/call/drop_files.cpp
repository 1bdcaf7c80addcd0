/*
 * Moves the caller's record and the door's serial port between the BBS's files and the kit's
 * shared state. LoadExitInfo fills Kit::exit_info and then derives the terminal flags in CallState
 * from it; SaveExitInfo writes the same image back and refuses until a load has succeeded.
 * LoadDorInfo needs the BBS configuration first, because that decides which directory it looks in.
 */
#include "kit/call/drop_files.h"

#include <memory>
#include <string>

#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/bbs_file.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/io/fossil.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/link/caller_link.h"

namespace kevo {

namespace {

constexpr std::size_t kDorInfoLineCapacity = 80;
constexpr std::size_t kDorInfoPortLine = 4;  // "COMn"

}  // namespace

std::optional<std::uint8_t> ReadDorInfoPort(File& file) {
  TextLineReader reader(file, kDorInfoLineCapacity);
  std::optional<std::string> line;
  // Each pass replaces the line before it, so only the fourth survives; a file with fewer lines
  // gives nothing.
  for (std::size_t taken = 0; taken < kDorInfoPortLine; ++taken) {
    line = reader.NextLine();
    if (!line) return std::nullopt;
  }
  if (line->size() < 4) return std::nullopt;
  // For "COM2" index 3 holds '2', and '2' - '0' is 2.
  return static_cast<std::uint8_t>((*line)[3] - '0');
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
  TakeTerminalFlags();
  // Set last, so it stays false until a first load has run to its end.
  ExitInfoRead = true;
}

void DropFiles::TakeTerminalFlags() {
  CallState& state = kit_.state;
  state.UseAnsi = (kit_.exit_info.UserAttributes() & user_attributes::kAnsi) != 0;
  state.UseAvatar = (kit_.exit_info.UserAttributes2() & user_attributes2::kAvatar) != 0;
  // With AVATAR alone flagged on a UTF-8 link, the result is UseAnsi true and UseAvatar false.
  if (state.UseAvatar && kit_.fossil.Charset() == LinkCharset::kUtf8) {
    state.UseAvatar = false;
    state.UseAnsi = true;
  }
}

void DropFiles::SaveExitInfo() {
  if (!ExitInfoRead) EndProgram(0);
  OpenResult opened = kit_.ports.files.Open(ExitInfoPath, {Access::kReadWrite, Share::kDenyAll});
  if (!opened.ok()) {
    WriteBackFailure = ExitInfoPath + ": " + FileErrorText(opened.error);
    kit_.WriteLine("Error while opening: " + FileNamePart(ExitInfoPath) + " (Write)");
    kit_.WriteLine("Please check this out and run again.");
    kit_.Write("\a\a\a");
    EndProgram(0);
  }
  kit_.exit_info.SetTimeOfCreation(TimeText(kit_.ports.clock, false, false));
  File& file = *opened.file;
  // The first error is kept and skips the remaining steps.
  FileError error = file.Seek(0);
  if (error == 0) error = file.Write(kit_.exit_info.Bytes()).error;
  if (error == 0) error = file.Close();
  if (error != 0) {
    // Stored before RaiseFatal, so the reason is there when the error is handled.
    WriteBackFailure = ExitInfoPath + ": " + FileErrorText(error);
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
