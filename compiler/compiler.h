// bm_comp: turns an item source into the item datafile in two passes over the source. The first
// collects the labels and counts the items; then the header and an empty index are written, and
// the second pass appends the texts and fills the index. The datafile is built beside the target
// under a temporary name and takes the target's place only when every write has succeeded, so a
// failed compile leaves the old datafile as it was and no door ever reads a half-written one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kevo {

class Clock;
class Files;
class ItemFileHeader;

// Where the compiler's console lines go: cp437 text, lines ended by CR LF.
class CompilerConsole {
 public:
  virtual ~CompilerConsole() = default;
  virtual void Write(std::string_view text) = 0;
};

// The first pass: clears the header, applies the keyword lines to it (defaults for empty labels)
// and returns the number of items; 0 when the source cannot be opened.
std::uint32_t ScanSource(Files& files, std::string_view source, ItemFileHeader& header);

enum class OutputResult { kDone, kCannotOpen, kCannotWrite };

// Fills in the magic, the compile time, ItemCount and NextItem 0, and writes the header and
// ItemCount zero index entries to a new (or truncated) file.
OutputResult CreateItemFile(Files& files, std::string_view output, ItemFileHeader& header,
                            Clock& clock);

// The second pass: appends each item's texts and fills its index entry, writing the progress
// line "- Entries: k" (ended by a CR alone) before each item. Fails when a read or write fails,
// or when the source no longer holds ItemCount items.
bool AddItems(Files& files, std::string_view source, std::string_view output,
              std::uint16_t item_count, CompilerConsole& console);

// The whole program on its arguments (without the program's name). Returns at "- Ready" (exit
// code 0); every other end goes through EndProgram with the exit code of the failure.
void RunCompiler(std::span<const std::string> arguments, Files& files, Clock& clock,
                 CompilerConsole& console);

}  // namespace kevo
