// bm_comp: turns an item source into the item datafile in one pass over the source, which
// collects the labels, counts the items and keeps their texts; then the header and an empty index
// are written, the texts appended and the index filled. The datafile is built beside the target
// under a temporary name and takes the target's place only when every write has succeeded, so a
// failed compile leaves the old datafile as it was and no door ever reads a half-written one. The
// new datafile keeps the old one's owner, group and mode, so that a compile by another user
// (root at the prompt) leaves it to the door as it was; a datafile that is a symbolic link is
// replaced at the file it links to. Every error line is followed by the system's reason.
//
// The console lines and the exit codes are what batch files read; what looks wrong in a source
// that compiles all the same (a question without an answer, a text or label cut to its capacity,
// lines that are passed over although they hold something) is said in warnings on standard error,
// each naming the source and the line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "compiler/item_source.h"

namespace kevo {

inline constexpr std::array<std::string_view, 1> kCompilerForms = {"<DataFile>"};
inline constexpr ProgramSummary kCompilerProgram{
    "bm_comp",
    kCompilerForms,
    "Compiles an item source, a text file of questions and answers, into the item datafile that "
    "the quiz door bmuffin reads: ITEMS.TXT gives ITEMS.BM beside it.",
    {}};

class Clock;
class File;
class Files;
class ItemFileHeader;
using FileError = int;

// Where the compiler's console lines go: cp437 text, lines ended by CR LF.
class CompilerConsole {
 public:
  virtual ~CompilerConsole() = default;
  virtual void Write(std::string_view text) = 0;
  // One warning line, without its line end, for standard error; what Write was given before it
  // is shown first.
  virtual void Warn(std::string_view line) = 0;
  // True when the lines reach a terminal, where each item's progress line takes the place of the
  // one before; elsewhere (a file, a pipe) only the last count is written, on a line of its own.
  virtual bool OverwritesLines() const = 0;
};

// What the pass over the source keeps: the number of items, the texts of the first 65535 one
// after another with each one's question and answer lengths, the error of a read that failed
// (the items before it are kept), and what the source holds that looks wrong.
struct ScannedSource {
  std::uint32_t count = 0;
  ItemTexts texts;
  std::vector<std::uint8_t> lengths;  // question length, answer length, for each item kept
  FileError read_error = 0;
  SourceFindings findings;
};

// The pass over the source: clears the header, applies the keyword lines to it (defaults for
// empty labels) and keeps the items; a count of 0 when the source cannot be opened.
ScannedSource ScanSource(Files& files, std::string_view source, ItemFileHeader& header);

// Fills in the magic, the compile time, ItemCount and NextItem 0, and writes the header and
// ItemCount zero index entries to the new, empty output. 0 or the error of the write.
FileError CreateItemFile(File& output, ItemFileHeader& header, Clock& clock);

// Appends the kept texts to the output and fills the index entries, writing the progress line
// "- Entries: k" for the k items added so far: on a terminal one for each item, ended by a CR
// alone, and elsewhere the last one only. Empty when done; otherwise why not, naming
// the file ("items.BM: No space left on device"): the source's read or a write failed. The
// names are for that text only.
std::string AddItems(const ScannedSource& scanned, std::string_view source, File& output,
                     std::string_view output_name, CompilerConsole& console);

// The findings as warning lines, "SOURCE:LINE: what", and a last one for the lines passed over.
std::vector<std::string> WarningLines(std::string_view source, const SourceFindings& findings);

// The whole program on its arguments (without the program's name). Returns at "- Ready" (exit
// code 0); every other end goes through EndProgram with the exit code of the failure.
void RunCompiler(std::span<const std::string> arguments, Files& files, Clock& clock,
                 CompilerConsole& console);

}  // namespace kevo
