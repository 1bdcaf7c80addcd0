#include "compiler/compiler.h"

#include <unistd.h>

#include <vector>

#include "common/item_file.h"
#include "common/program_end.h"
#include "common/text.h"
#include "compiler/item_source.h"
#include "compiler/source_lines.h"
#include "platform/clock.h"
#include "platform/files.h"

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
  bool Flush() {
    if (ok_ && !pending_.empty()) ok_ = file_.Write(AsBytes(pending_)).ok();
    end_ += static_cast<std::int64_t>(pending_.size());
    pending_.clear();
    return ok_;
  }

 private:
  File& file_;
  std::int64_t end_;
  std::string pending_;
  bool ok_ = true;
};

// The datafile under construction: a temporary name beside the target, removed unless it has
// taken the target's place.
class TemporaryOutput {
 public:
  TemporaryOutput(Files& files, std::string_view target)
      : files_(files),
        target_(target),
        path_(std::string(target) + ".$" + std::to_string(::getpid())) {}
  ~TemporaryOutput() {
    if (!committed_) files_.Delete(path_);
  }
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  const std::string& Path() const { return path_; }
  bool Commit() {
    committed_ = files_.Rename(path_, target_) == 0;
    return committed_;
  }

 private:
  Files& files_;
  std::string target_;
  std::string path_;
  bool committed_ = false;
};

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

OutputResult CreateItemFile(Files& files, std::string_view output, ItemFileHeader& header,
                            Clock& clock) {
  header.SetMagic();
  header.SetCreated(PackDosDateTime(clock.Today(), clock.Now()));
  header.SetNextItem(0);
  OpenResult opened = files.Open(
      output, OpenMode{Access::kWrite, Share::kDenyAll, Disposition::kCreateOrTruncate, false});
  if (!opened.ok()) return OutputResult::kCannotOpen;
  std::vector<std::uint8_t> image(
      static_cast<std::size_t>(ItemIndexEntryOffset(header.ItemCount())));
  std::copy(header.bytes.begin(), header.bytes.end(), image.begin());
  bool written = opened.file->Write(image).ok();
  bool closed = opened.file->Close() == 0;
  return written && closed ? OutputResult::kDone : OutputResult::kCannotWrite;
}

bool AddItems(Files& files, std::string_view source, std::string_view output,
              std::uint16_t item_count, CompilerConsole& console) {
  OpenResult input = files.Open(source, kReadSource);
  OpenResult target = files.Open(
      output, OpenMode{Access::kReadWrite, Share::kDenyAll, Disposition::kOpenExisting, false});
  if (!input.ok() || !target.ok()) return false;
  SizeResult size = target.file->Size();
  if (!size.ok() || target.file->Seek(size.size) != 0) return false;

  SourceLines lines(*input.file);
  ItemSource items(lines);
  AppendWriter texts(*target.file, size.size);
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
  // A source that changed since the first pass would leave entries empty or items out.
  bool same_items = k == item_count && !items.Next(item);
  bool written = same_items && texts.Flush() && target.file->Seek(ItemIndexEntryOffset(0)) == 0 &&
                 target.file->Write(index).ok();
  bool closed = target.file->Close() == 0;
  input.file->Close();
  return written && closed;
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
  switch (CreateItemFile(files, temporary.Path(), header, clock)) {
    case OutputResult::kCannotOpen:
      Stop(console, "ERROR: Couldn't open outputfile.", 1);
    case OutputResult::kCannotWrite:
      Stop(console, "ERROR: Couldn't write output data.", 1);
    case OutputResult::kDone:
      break;
  }

  WriteLine(console, "- Adding data to outputfile");
  if (!AddItems(files, source, temporary.Path(), header.ItemCount(), console)) {
    Stop(console, "ERROR: Couldn't write output data.", 1);
  }
  if (!temporary.Commit()) Stop(console, "ERROR: Couldn't open outputfile.", 1);
  WriteLine(console, "- Ready");
}

}  // namespace kevo
