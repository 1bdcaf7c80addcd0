// Lines of a DOS text file: each ends in CR LF or LF, a ^Z (26) ends the text, and a line longer
// than 255 characters keeps its first 255. Reads in large blocks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/files.h"

namespace kevo {

class SourceLines {
 public:
  explicit SourceLines(File& file);
  // The next line, valid until the next call; false (and an empty line) at the end of the text
  // or on a read error.
  bool Next(std::string_view& line) {
    if (next_line_end_ == line_end_count_) return NextAcrossBlocks(line);
    std::size_t end = line_ends_[next_line_end_++];
    line = LineText(buffer_.data() + position_, end - position_);
    position_ = end + 1;
    return true;
  }
  // The error of the read that ended the text early; 0 when none did.
  FileError Error() const { return error_; }
  // The last line was longer than 255 characters and lost the rest.
  bool LastLineCut() const { return last_cut_; }

 private:
  // Two line ends may be stored past the last one found.
  static constexpr std::size_t kLineEndSlack = 2;

  // A line without its line end: a CR before the LF goes, and a long line keeps its first 255
  // characters. Only a CR at the very end is a line end; one inside the line is text.
  std::string_view LineText(const char* begin, std::size_t length) {
    if (length > 0 && begin[length - 1] == '\r') --length;
    last_cut_ = length > kShortStringCapacity;
    return std::string_view(begin, std::min(length, kShortStringCapacity));
  }

  bool Fill();
  void FindLineEnds();
  // A line that runs on past the end of the block, or the first one of a block.
  bool NextAcrossBlocks(std::string_view& line);

  File& file_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  FileError error_ = 0;
  bool last_cut_ = false;
  std::vector<std::uint32_t> line_ends_;  // where the LFs of the block stand, in order
  std::size_t line_end_count_ = 0;
  std::size_t next_line_end_ = 0;
  std::string carried_;  // the start of a line that runs on into the next block
};

}  // namespace kevo
