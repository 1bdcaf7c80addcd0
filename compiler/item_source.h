// The item source's rules, read in the compiler's one pass over the source. Every line read is also
// looked at as a keyword line (":SOURCE:", ":QUESTION:", ":ANSWER:", ":ENTER:" at its first
// character), wherever it stands, and the last one of each kind wins. Outside an item a line that
// begins with '?' starts one; the line after the question is its answer, whatever it holds. A
// text ending in '+' (and shorter than 255 characters) continues on the next line, joined by
// '|'; a question's continuation line loses a leading '?'. Past the end of the source, lines read
// as empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/large_pages.h"
#include "compiler/source_lines.h"

namespace kevo {

class ItemFileHeader;

struct ItemLabels {
  std::string SourceLabel;
  std::string QuestionHeading;
  std::string AnswerHeading;
  std::string PressKeyLine;

  // Puts the labels into the header, a default for each that is empty.
  void StoreWithDefaults(ItemFileHeader& header) const;
};

// The texts of the items, one after the other; as long as the source at most, and filled once.
using ItemTexts = std::basic_string<char, std::char_traits<char>, LargePageAllocator<char>>;

// The lengths of an item's question and answer, whose texts stand one after the other.
struct ItemLengths {
  std::uint8_t question = 0;
  std::uint8_t answer = 0;
};

class ItemSource {
 public:
  explicit ItemSource(SourceLines& lines) : lines_(lines) {}

  // The next item, its question and then its answer appended to `texts`; false at the end of
  // the source.
  bool Next(ItemTexts& texts, ItemLengths& lengths);
  const ItemLabels& Labels() const { return labels_; }

 private:
  // The next line, empty past the end; applies the keyword rule to it.
  bool ReadLine(std::string_view& line) {
    bool read = lines_.Next(line);
    if (line.starts_with(':')) ApplyKeyword(line);
    return read;
  }
  void ApplyKeyword(std::string_view line);
  // Appends the text that starts with `first` and its continuation lines; returns its length.
  std::uint8_t AppendText(ItemTexts& texts, std::string_view first, bool drop_question_mark);

  SourceLines& lines_;
  ItemLabels labels_;
  std::string_view line_;
};

}  // namespace kevo
