// Opening and reading the BBS's shared files. Configuration, language and drop files are opened
// read-only denying others write access, so any number of nodes may read them at once while no
// one changes them underneath.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "platform/files.h"

namespace kevo {

// A read-only open that denies others write access; nothing when it fails.
std::unique_ptr<File> OpenSharedForReading(Files& files, std::string_view path);

// The first of the two paths that opens that way; nothing when neither does.
std::unique_ptr<File> OpenSharedForReading(Files& files, std::string_view first,
                                           std::string_view second);

// Reads up to image.size() bytes from the file's current position into the image and returns how
// many came: bytes beyond the end of a shorter file keep their values. A read error is fatal.
std::size_t ReadIntoImage(File& file, ByteSpan image);

// Reads a text file line by line from its current position. A line ends at CR LF, LF or CR and is
// cut to the capacity, the rest of it skipped; the file is read in blocks only as far as the lines
// taken. A read error is fatal.
class TextLineReader {
 public:
  TextLineReader(File& file, std::size_t capacity) : file_(file), capacity_(capacity) {}

  // The next line without its end; nothing at the end of the file.
  std::optional<std::string> NextLine();

 private:
  bool Fill();

  File& file_;
  std::size_t capacity_;
  std::array<std::uint8_t, 512> buffer_{};
  std::size_t next_ = 0;
  std::size_t count_ = 0;
  bool after_cr_ = false;
};

}  // namespace kevo
