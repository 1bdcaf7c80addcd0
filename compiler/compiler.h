// bm_comp: turns an item source into the item datafile in two passes over the source. The first
// collects the labels and counts the items; then the header and an empty index are written, and
// the second pass appends the texts and fills the index. The datafile is built beside the target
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

// The first pass: clears the header, applies the keyword lines to it (defaults for empty labels)
// and returns the number of items; 0 when the source cannot be opened.
std::uint32_t ScanSource(Files& files, std::string_view source, ItemFileHeader& header);

// Fills in the magic, the compile time, ItemCount and NextItem 0, and writes the header and
// ItemCount zero index entries to the new, empty output. 0 or the error of the write.
FileError CreateItemFile(File& output, ItemFileHeader& header, Clock& clock);

// The second pass: appends each item's texts to the output and fills its index entry, writing the
// progress line "- Entries: k" (ended by a CR alone) before each item. Empty when done; otherwise
// why not, naming the file ("items.BM: No space left on device"): a read or write failed, or the
// source no longer holds ItemCount items. The output's name is for that text only.
std::string AddItems(Files& files, std::string_view source, File& output,
                     std::string_view output_name, std::uint16_t item_count,
                     CompilerConsole& console);

// The whole program on its arguments (without the program's name). Returns at "- Ready" (exit
// code 0); every other end goes through EndProgram with the exit code of the failure.
void RunCompiler(std::span<const std::string> arguments, Files& files, Clock& clock,
                 CompilerConsole& console);

}  // namespace kevo
