// The door's reader of the item datafile: one item per call, strictly in turn. The header is
// written back with NextItem advanced, so the next call on any node shows the following item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/item_file.h"

namespace kevo {

class Files;

// The two ends of the reader that belong to the running door: the line for a file that is not a
// datafile goes to the door's standard output (the caller and the local screen), and every
// failure ends the program, which passes through the door kit's exit handler.
class ItemReaderEnds {
 public:
  virtual ~ItemReaderEnds() = default;
  virtual void WriteLine(std::string_view line) = 0;
  // Says why the datafile at the path cannot be used, just before the end: the system's reason, or
  // "damaged", "no items", "not a BrainyMuffins datafile".
  virtual void Unusable(std::string_view path, std::string_view reason) = 0;
  // Ends the program with the exit code; by default through EndProgram.
  [[noreturn]] virtual void End(int exit_code);
};

struct NextItemRead {
  std::string Question;   // capacity 255
  std::string Answer;     // capacity 255
  ItemFileHeader Header;  // as written back: the labels for the door's screen
};

inline constexpr std::string_view kNotADatafileLine = "ERROR: Not a BrainyMuffins datafile!";

// The datafile as the reader takes it: opened for reading and writing without a lock, read and
// written at the current position. Each operation answers 0 or the errno value of its failure.
class ItemDatafile {
 public:
  virtual ~ItemDatafile() = default;
  // Why the file did not open; 0 when it did.
  virtual int OpenError() const = 0;
  // Reads up to buffer.size() bytes into the buffer; `count` says how many.
  virtual int Read(std::span<std::uint8_t> buffer, std::size_t& count) = 0;
  virtual int Seek(std::int64_t position) = 0;
  virtual int Write(std::span<const std::uint8_t> bytes) = 0;
  virtual int Close() = 0;
};

// Reads item NextItem of the datafile and writes the header back with NextItem advanced (modulo
// ItemCount). A file that cannot be opened, read or written back ends the program with exit code
// 0 and no message, leaving the stored NextItem as it was; a file without the magic writes
// kNotADatafileLine first. Every such end is reported to Unusable first. An index at or past
// ItemCount (a damaged file) reads item 0; a file with ItemCount 0 counts as unreadable.
NextItemRead ReadNextItem(ItemDatafile& file, std::string_view path, ItemReaderEnds& ends);
// The same on the datafile at the path, opened through the files port.
NextItemRead ReadNextItem(Files& files, std::string_view path, ItemReaderEnds& ends);

}  // namespace kevo
