// Lines of a DOS text file: each ends in CR LF or LF, a ^Z (26) ends the text, and a line longer
// than 255 characters keeps its first 255. Reads in large blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kevo {

class File;

class SourceLines {
 public:
  explicit SourceLines(File& file);
  // The next line, valid until the next call; false (and an empty line) at the end of the text
  // or on a read error.
  bool Next(std::string_view& line);

 private:
  bool Fill();
  // A line that runs on past the end of the block.
  bool NextAcrossBlocks(std::string_view& line);

  File& file_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  std::string carried_;  // the start of a line that runs on into the next block
};

}  // namespace kevo
