// bm_comp: turns an item source into the item datafile in one pass over the source, which
// collects the labels, counts the items and keeps their texts; then the header and an empty index
// are written, the texts appended and the index filled. The datafile is built beside the target
// under a temporary name and takes the target's place only when every write has succeeded, so a
// failed compile leaves the old datafile as it was and no door ever reads a half-written one. The
// new datafile keeps the old one's owner, group and mode, so that a compile by another user
// (root at the prompt) leaves it to the door as it was; a datafile that is a symbolic link is
// replaced at the file it links to. Every error line is followed by the system's reason.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/item_source.h"

namespace kevo {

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
};

// What the pass over the source keeps: the number of items, the texts of the first 65535 one
// after another with each one's question and answer lengths, and the error of a read that failed
// (the items before it are kept).
struct ScannedSource {
  std::uint32_t count = 0;
  ItemTexts texts;
  std::vector<std::uint8_t> lengths;  // question length, answer length, for each item kept
  FileError read_error = 0;
};

// The pass over the source: clears the header, applies the keyword lines to it (defaults for
// empty labels) and keeps the items; a count of 0 when the source cannot be opened.
ScannedSource ScanSource(Files& files, std::string_view source, ItemFileHeader& header);

// Fills in the magic, the compile time, ItemCount and NextItem 0, and writes the header and
// ItemCount zero index entries to the new, empty output. 0 or the error of the write.
FileError CreateItemFile(File& output, ItemFileHeader& header, Clock& clock);

// Appends the kept texts to the output and fills the index entries, writing the progress line
// "- Entries: k" (ended by a CR alone) for each item. Empty when done; otherwise why not, naming
// the file ("items.BM: No space left on device"): the source's read or a write failed. The
// names are for that text only.
std::string AddItems(const ScannedSource& scanned, std::string_view source, File& output,
                     std::string_view output_name, CompilerConsole& console);

// The whole program on its arguments (without the program's name). Returns at "- Ready" (exit
// code 0); every other end goes through EndProgram with the exit code of the failure.
void RunCompiler(std::span<const std::string> arguments, Files& files, Clock& clock,
                 CompilerConsole& console);

}  // namespace kevo
