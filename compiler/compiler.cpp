#include "compiler/compiler.h"

#include <vector>

#include "common/item_file.h"
#include "common/program_end.h"
#include "common/text.h"
#include "compiler/item_source.h"
#include "compiler/source_lines.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/removal_on_interrupt.h"

namespace kevo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kWriteBlock = 64 * 1024;
constexpr std::uint32_t kMostItems = 0xFFFF;  // ItemCount is 16 bits

constexpr OpenMode kReadSource{Access::kRead, Share::kCompatibility, Disposition::kOpenExisting,
                               false};

void WriteLine(CompilerConsole& console, std::string_view text) {
  console.Write(std::string(text) + std::string(kLineEnd));
}

[[noreturn]] void Stop(CompilerConsole& console, std::string_view message, int exit_code) {
  WriteLine(console, message);
  EndProgram(exit_code);
}

void WriteBanner(CompilerConsole& console) {
  WriteLine(console, "BM_COMP 1.0 - BrainyMuffins item compiler. Freeware, without any warranty.");
  WriteLine(console, "Written by Zandercraft; last revised 12-22-26.");
  WriteLine(console, "");
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Appends to the end of the output in large blocks; after the first failure nothing more is
// written.
class AppendWriter {
 public:
  AppendWriter(File& file, std::int64_t end) : file_(file), end_(end) {}

  std::int64_t End() const { return end_ + static_cast<std::int64_t>(pending_.size()); }
  void Append(std::string_view text) {
    pending_.append(text);
    if (pending_.size() >= kWriteBlock) Flush();
  }
  // The error of the first write that failed; 0 when all went through.
  FileError Flush() {
    if (error_ == 0 && !pending_.empty()) error_ = file_.Write(AsBytes(pending_)).error;
    end_ += static_cast<std::int64_t>(pending_.size());
    pending_.clear();
    return error_;
  }

 private:
  File& file_;
  std::int64_t end_;
  std::string pending_;
  FileError error_ = 0;
};

// The datafile under construction: a new file beside the datafile (beside the file it links to,
// when it is a symbolic link, so that the link stays), removed unless it has taken the datafile's
// place, and removed as well when a signal interrupts the compile.
class TemporaryOutput {
 public:
  TemporaryOutput(Files& files, std::string_view target)
      : files_(files), made_(files.CreateReplacement(target)) {
    if (made_.ok()) RemoveOnInterrupt(made_.path);
  }
  ~TemporaryOutput() {
    if (!made_.ok() || committed_) return;
    made_.file.reset();
    files_.Delete(made_.path);
    RemoveOnInterrupt({});
  }
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  FileError Error() const { return made_.error; }
  FileError OwnerError() const { return made_.owner_error; }
  File& Output() { return *made_.file; }
  FileError Close() { return made_.file->Close(); }
  // Puts the closed new file in the datafile's place.
  FileError Commit() {
    FileError renamed = files_.Rename(made_.path, made_.replaces);
    committed_ = renamed == 0;
    if (committed_) RemoveOnInterrupt({});
    return renamed;
  }

 private:
  Files& files_;
  Replacement made_;
  bool committed_ = false;
};

// The system's reason for a message's next line, with the file it concerns.
std::string Reason(std::string_view file, FileError error) {
  return std::string(file) + ": " + FileErrorText(error);
}

[[noreturn]] void StopForReason(CompilerConsole& console, std::string_view message,
                                std::string_view reason) {
  WriteLine(console, message);
  WriteLine(console, reason);
  EndProgram(1);
}

bool SameFile(std::string_view source, std::string_view output) {
  return UpperCase(source) == UpperCase(output);
}

}  // namespace

std::uint32_t ScanSource(Files& files, std::string_view source, ItemFileHeader& header) {
  header = ItemFileHeader{};
  OpenResult opened = files.Open(source, kReadSource);
  if (!opened.ok()) return 0;
  SourceLines lines(*opened.file);
  ItemSource items(lines);
  SourceItem item;
  std::uint32_t count = 0;
  while (items.Next(item)) ++count;
  opened.file->Close();
  items.Labels().StoreWithDefaults(header);
  return count;
}

FileError CreateItemFile(File& output, ItemFileHeader& header, Clock& clock) {
  header.SetMagic();
  header.SetCreated(PackDosDateTime(clock.Today(), clock.Now()));
  header.SetNextItem(0);
  std::vector<std::uint8_t> image(
      static_cast<std::size_t>(ItemIndexEntryOffset(header.ItemCount())));
  std::copy(header.bytes.begin(), header.bytes.end(), image.begin());
  return output.Write(image).error;
}

std::string AddItems(Files& files, std::string_view source, File& output,
                     std::string_view output_name, std::uint16_t item_count,
                     CompilerConsole& console) {
  OpenResult input = files.Open(source, kReadSource);
  if (!input.ok()) return Reason(source, input.error);
  SizeResult size = output.Size();
  if (!size.ok()) return Reason(output_name, size.error);
  if (FileError error = output.Seek(size.size)) return Reason(output_name, error);

  SourceLines lines(*input.file);
  ItemSource items(lines);
  AppendWriter texts(output, size.size);
  std::vector<std::uint8_t> index(static_cast<std::size_t>(item_count) * kItemIndexEntrySize);
  SourceItem item;
  std::string progress;
  std::uint16_t k = 0;
  for (; k < item_count && items.Next(item); ++k) {
    progress.assign("- Entries: ").append(NumberToText(k)).append(1, '\r');
    console.Write(progress);
    ItemIndexEntry entry;
    entry.SetTextOffset(static_cast<std::int32_t>(texts.End()));
    entry.SetQuestionLength(static_cast<std::uint8_t>(item.Question.size()));
    entry.SetAnswerLength(static_cast<std::uint8_t>(item.Answer.size()));
    texts.Append(item.Question);
    texts.Append(item.Answer);
    std::copy(entry.bytes.begin(), entry.bytes.end(), index.begin() + k * kItemIndexEntrySize);
  }
  console.Write(kLineEnd);
  if (FileError error = lines.Error()) return Reason(source, error);
  // A source that changed since the first pass would leave entries empty or items out.
  if (k != item_count || items.Next(item)) {
    return std::string(source) + ": the inputfile changed during the compile";
  }
  if (FileError error = texts.Flush()) return Reason(output_name, error);
  if (FileError error = output.Seek(ItemIndexEntryOffset(0))) return Reason(output_name, error);
  if (FileError error = output.Write(index).error) return Reason(output_name, error);
  return {};
}

void RunCompiler(std::span<const std::string> arguments, Files& files, Clock& clock,
                 CompilerConsole& console) {
  WriteBanner(console);
  if (arguments.empty()) Stop(console, "Usage: BM_COMP <DataFile>", 0);
  std::string source = CutTo(arguments[0], 127);
  std::string output = ItemDataFileName(source);
  if (SameFile(source, output)) Stop(console, "ERROR: Inputfile and outputfile are the same.", 1);
  if (!FileExists(files, source)) Stop(console, "ERROR: Inputfile not found.", 0);

  WriteLine(console, "- Checking inputfile");
  ItemFileHeader header;
  std::uint32_t count = ScanSource(files, source, header);
  if (count == 0) Stop(console, "ERROR: no data found in inputfile.", 0);
  if (count > kMostItems) {
    Stop(console, "ERROR: Too many items in inputfile (at most 65535).", 1);
  }
  header.SetItemCount(static_cast<std::uint16_t>(count));

  WriteLine(console, "- Creating outputfile");
  TemporaryOutput temporary(files, output);
  if (FileError error = temporary.Error()) {
    StopForReason(console, "ERROR: Couldn't open outputfile.", Reason(output, error));
  }
  if (FileError error = temporary.OwnerError()) {
    WriteLine(console, "- Couldn't give the new outputfile the old one's owner and group.");
    WriteLine(console, Reason(output, error));
  }
  if (FileError error = CreateItemFile(temporary.Output(), header, clock)) {
    StopForReason(console, "ERROR: Couldn't write output data.", Reason(output, error));
  }

  WriteLine(console, "- Adding data to outputfile");
  std::string problem =
      AddItems(files, source, temporary.Output(), output, header.ItemCount(), console);
  if (!problem.empty()) StopForReason(console, "ERROR: Couldn't write output data.", problem);
  if (FileError error = temporary.Close()) {
    StopForReason(console, "ERROR: Couldn't write output data.", Reason(output, error));
  }
  if (FileError error = temporary.Commit()) {
    StopForReason(console, "ERROR: Couldn't open outputfile.", Reason(output, error));
  }
  WriteLine(console, "- Ready");
}

}  // namespace kevo
