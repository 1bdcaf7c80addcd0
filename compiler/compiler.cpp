/*
 * Compiles a text source of questions and answers into the binary item datafile that the door
 * reads. RunCompiler first scans the whole source into memory, because the item count fixes the
 * size of the index that stands before the texts. It then writes a header with an empty index to a
 * temporary file, appends the texts, fills in the index, and renames the file over the datafile. A
 * failure on the way ends the program by an exception, whose unwinding removes the temporary file,
 * so an existing datafile stays as it was until the rename.
 */
#include "compiler/compiler.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <vector>

#include "common/item_file.h"
#include "common/program_end.h"
#include "common/text.h"
#include "compiler/item_source.h"
#include "compiler/removal_on_interrupt.h"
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

// EndProgram throws ProgramEnd, so the callers' destructors still run, among them the one that
// deletes a temporary output.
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

// The progress lines "- Entries: k", each ended by a CR alone, gathered and handed to the
// console in blocks: on a terminal there is one for every item. The count is of the items added,
// so that the last one says how many the datafile holds.
class ProgressLines {
 public:
  explicit ProgressLines(CompilerConsole& console)
      : console_(console), overwrites_(console.OverwritesLines()) {}
  ProgressLines(const ProgressLines&) = delete;
  ProgressLines& operator=(const ProgressLines&) = delete;

  // Where lines cannot overwrite each other this does nothing, and End writes the single count.
  void Add(std::size_t k) {
    if (overwrites_) Append(k);
  }
  // The console line ends with the last count; elsewhere than on a terminal it is the only one.
  void End(std::size_t count) {
    if (!overwrites_) Append(count);
    Flush();
    console_.Write(kLineEnd);
  }

 private:
  static constexpr std::string_view kPrefix = "- Entries: ";
  static constexpr std::size_t kBlock = 4096;

  void Append(std::size_t k) {
    // The flush comes before the line is added, so at most 4095 bytes are in use here. A line
    // takes 11 bytes of prefix, up to 20 digits of a 64-bit count and the CR, 32 in all, which
    // fits the 64 spare bytes.
    if (used_ >= kBlock) Flush();
    std::memcpy(block_ + used_, kPrefix.data(), kPrefix.size());
    used_ += kPrefix.size();
    used_ =
        static_cast<std::size_t>(std::to_chars(block_ + used_, std::end(block_), k).ptr - block_);
    if (overwrites_) block_[used_++] = '\r';
  }
  void Flush() {
    if (used_ > 0) console_.Write({block_, used_});
    used_ = 0;
  }

  CompilerConsole& console_;
  const bool overwrites_;
  char block_[kBlock + 64];  // room for one more line past the block
  std::size_t used_ = 0;
};

// The datafile under construction: a new file beside the datafile (beside the file it links to,
// when it is a symbolic link, so that the link stays), removed unless it has taken the datafile's
// place, and removed as well when a signal interrupts the compile.
class TemporaryOutput {
 public:
  TemporaryOutput(Files& files, std::string_view target)
      : files_(files), made_(files.CreateReplacement(target)) {
    // Registered only once the file exists; both the destructor and a successful Commit clear the
    // registration again.
    if (made_.ok()) RemoveOnInterrupt(made_.path);
  }
  // Runs on the normal path and while ProgramEnd unwinds. The file is released before it is
  // deleted, and the interrupt registration is dropped last, so a signal in between still finds
  // the path registered.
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
    // Close has to come first. If the rename fails, committed_ stays false and the destructor
    // deletes the new file.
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

// Compares the names alone, ignoring case, so "Items.bm" and "ITEMS.BM" count as one file.
bool SameFile(std::string_view source, std::string_view output) {
  return UpperCase(source) == UpperCase(output);
}

// The usage as the console's one line.
std::string UsageLine() {
  std::string usage = UsageText(kCompilerProgram);
  // WriteLine adds its own line end, so the last character of the usage text is dropped; that text
  // must not be empty.
  usage.pop_back();
  return usage;
}

std::string LineNumbers(const std::vector<std::uint32_t>& numbers) {
  std::string text;
  for (std::uint32_t number : numbers) {
    if (!text.empty()) text += ", ";
    text += std::to_string(number);
  }
  return text;
}

}  // namespace

// Appends every item's question and answer to one text buffer and their lengths, in pairs, to a
// second list; AddItems later derives the file offsets from those lengths alone. The header
// receives only the labels here, and its count is set by the caller.
ScannedSource ScanSource(Files& files, std::string_view source, ItemFileHeader& header) {
  header = ItemFileHeader{};
  ScannedSource scanned;
  OpenResult opened = files.Open(source, kReadSource);
  if (!opened.ok()) return scanned;
  // The texts are at most the source's bytes.
  if (SizeResult size = opened.file->Size(); size.ok()) {
    // Reserving is only a saving: when the size is not known, the buffer grows as needed.
    scanned.texts.reserve(static_cast<std::size_t>(size.size));
  }
  SourceLines lines(*opened.file);
  ItemSource items(lines);
  ItemLengths lengths;
  // kept is the length of the texts before the item being read, so that an item over the limit can
  // be taken off again.
  for (std::size_t kept = 0; items.Next(scanned.texts, lengths); kept = scanned.texts.size()) {
    if (++scanned.count > kMostItems) {
      scanned.texts.resize(kept);  // counted for the message, kept no more
      continue;
    }
    scanned.lengths.push_back(lengths.question);
    scanned.lengths.push_back(lengths.answer);
  }
  // Errors, findings and labels are complete only after the loop has read the source to its end.
  scanned.read_error = lines.Error();
  scanned.findings = items.Findings();
  opened.file->Close();
  items.Labels().StoreWithDefaults(header);
  return scanned;
}

// Needs ItemCount set beforehand, because the image covers the header plus one zeroed index entry
// per item. Writing that space now puts the texts straight behind the index; NextItem 0 makes the
// door start with the first item.
FileError CreateItemFile(File& output, ItemFileHeader& header, Clock& clock) {
  header.SetMagic();
  header.SetCreated(PackDosDateTime(clock.Today(), clock.Now()));
  header.SetNextItem(0);
  std::vector<std::uint8_t> image(
      static_cast<std::size_t>(ItemIndexEntryOffset(header.ItemCount())));
  std::copy(header.bytes.begin(), header.bytes.end(), image.begin());
  return output.Write(image).error;
}

// Returns an empty text on success, otherwise the reason with the file it concerns. The output
// must hold just what CreateItemFile wrote, since its size is taken as the offset of the first
// text.
std::string AddItems(const ScannedSource& scanned, std::string_view source, File& output,
                     std::string_view output_name, CompilerConsole& console) {
  SizeResult size = output.Size();
  if (!size.ok()) return Reason(output_name, size.error);
  if (FileError error = output.Seek(size.size)) return Reason(output_name, error);

  // Two lengths are stored per item: question at 2 * k, answer at 2 * k + 1.
  const std::size_t count = scanned.lengths.size() / 2;
  std::vector<std::uint8_t> index(count * kItemIndexEntrySize);
  std::int64_t offset = size.size;
  ProgressLines progress(console);
  for (std::size_t k = 0; k < count; ++k) {
    progress.Add(k + 1);
    ItemIndexEntry entry;
    entry.SetTextOffset(static_cast<std::int32_t>(offset));
    entry.SetQuestionLength(scanned.lengths[2 * k]);
    entry.SetAnswerLength(scanned.lengths[2 * k + 1]);
    // If the first item starts at offset S with lengths 5 and 3, the second starts at S + 8.
    offset += scanned.lengths[2 * k] + scanned.lengths[2 * k + 1];
    std::copy(entry.bytes.begin(), entry.bytes.end(), index.begin() + k * kItemIndexEntrySize);
  }
  progress.End(count);
  // A read failure from the scan is reported only now, after the progress lines and before any
  // text is written.
  if (scanned.read_error != 0) return Reason(source, scanned.read_error);
  for (std::size_t at = 0; at < scanned.texts.size(); at += kWriteBlock) {
    std::string_view block = std::string_view(scanned.texts).substr(at, kWriteBlock);
    if (FileError error = output.Write(AsBytes(block)).error) return Reason(output_name, error);
  }
  // Goes back over the zeroed entries behind the header; the header itself is not written again.
  if (FileError error = output.Seek(ItemIndexEntryOffset(0))) return Reason(output_name, error);
  if (FileError error = output.Write(index).error) return Reason(output_name, error);
  return {};
}

// Gives one line per finding, then a single line for all the source lines passed over. Only the
// first of their numbers are kept, so " and more" is added when the total exceeds that list.
std::vector<std::string> WarningLines(std::string_view source, const SourceFindings& findings) {
  std::vector<std::string> lines;
  for (const SourceFinding& finding : findings.items) {
    lines.push_back(std::string(source) + ":" + std::to_string(finding.line) +
                    ": warning: " + finding.what);
  }
  if (findings.passed_over > 0) {
    const bool one = findings.passed_over == 1;
    std::string line =
        std::string(source) + ": warning: " + std::to_string(findings.passed_over) +
        (one ? " line passed over is not blank, a comment (';') or a label: line "
             : " lines passed over are not blank, comments (';') or labels: lines ") +
        LineNumbers(findings.first_passed_over);
    if (findings.passed_over > findings.first_passed_over.size()) line += " and more";
    lines.push_back(std::move(line));
  }
  return lines;
}

// Exit code 0 also covers a call without arguments, a source that is not found and one without
// items; the remaining stops here use 1.
void RunCompiler(std::span<const std::string> arguments, Files& files, Clock& clock,
                 CompilerConsole& console) {
  WriteBanner(console);
  if (arguments.empty()) Stop(console, UsageLine(), 0);
  // 127 is also the capacity FileExists works with, so the check and the later open use the same
  // name.
  std::string source = CutTo(arguments[0], 127);
  std::string output = ItemDataFileName(source);
  if (SameFile(source, output)) Stop(console, "ERROR: Inputfile and outputfile are the same.", 1);
  if (!FileExists(files, source)) {
    WriteLine(console, "ERROR: Inputfile not found.");
    // FileExists answers only yes or no, so the system's reason is supplied here.
    Stop(console, Reason(source, ENOENT), 0);
  }

  WriteLine(console, "- Checking inputfile");
  ItemFileHeader header;
  const ScannedSource scanned = ScanSource(files, source, header);
  for (const std::string& warning : WarningLines(source, scanned.findings)) console.Warn(warning);
  if (scanned.count == 0) Stop(console, "ERROR: no data found in inputfile.", 0);
  // Must come before the cast below: 65536 items would become a count of 0 in 16 bits.
  if (scanned.count > kMostItems) {
    Stop(console, "ERROR: Too many items in inputfile (at most 65535).", 1);
  }
  header.SetItemCount(static_cast<std::uint16_t>(scanned.count));

  WriteLine(console, "- Creating outputfile");
  TemporaryOutput temporary(files, output);
  // Checked before Output() is used, which dereferences the opened file.
  if (FileError error = temporary.Error()) {
    StopForReason(console, "ERROR: Couldn't open outputfile.", Reason(output, error));
  }
  // Failing to carry over the owner and group is reported, but the compile goes on.
  if (FileError error = temporary.OwnerError()) {
    WriteLine(console, "- Couldn't give the new outputfile the old one's owner and group.");
    WriteLine(console, Reason(output, error));
  }
  if (FileError error = CreateItemFile(temporary.Output(), header, clock)) {
    StopForReason(console, "ERROR: Couldn't write output data.", Reason(output, error));
  }

  WriteLine(console, "- Adding data to outputfile");
  std::string problem = AddItems(scanned, source, temporary.Output(), output, console);
  if (!problem.empty()) StopForReason(console, "ERROR: Couldn't write output data.", problem);
  // An error may show only on closing, so the result is checked before the file may replace the
  // datafile.
  if (FileError error = temporary.Close()) {
    StopForReason(console, "ERROR: Couldn't write output data.", Reason(output, error));
  }
  if (FileError error = temporary.Commit()) {
    StopForReason(console, "ERROR: Couldn't open outputfile.", Reason(output, error));
  }
  WriteLine(console, "- Ready");
}

}  // namespace kevo
