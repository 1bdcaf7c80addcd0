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
#include <vector>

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

// What a source holds that looks wrong, noted while it is read; the compile goes on all the same.
struct SourceFinding {
  std::uint32_t line = 0;  // counted from 1
  std::string what;
};

struct SourceFindings {
  static constexpr std::size_t kNumberedLines = 5;

  std::vector<SourceFinding> items;  // an item or a label, in the order of the source
  // Lines outside the items that are neither blank, nor comments (';' first), nor labels: a
  // question that lost its '?' is one of them, and so is the answer after it.
  std::uint32_t passed_over = 0;
  std::vector<std::uint32_t> first_passed_over;  // the numbers of the first kNumberedLines
};

class ItemSource {
 public:
  explicit ItemSource(SourceLines& lines) : lines_(lines) {}

  // The next item, its question and then its answer appended to `texts`; false at the end of
  // the source.
  bool Next(ItemTexts& texts, ItemLengths& lengths);
  const ItemLabels& Labels() const { return labels_; }
  const SourceFindings& Findings() const { return findings_; }

 private:
  // The next line, empty past the end; applies the keyword rule to it.
  bool ReadLine(std::string_view& line) {
    bool read = lines_.Next(line);
    line_number_ += read;
    past_end_ = past_end_ || !read;
    keyword_line_ = line.starts_with(':') && ApplyKeyword(line);
    return read;
  }
  // True when the line is a keyword line.
  bool ApplyKeyword(std::string_view line);
  // Appends the text that starts with `first` and its continuation lines; returns its length.
  std::uint8_t AppendText(ItemTexts& texts, std::string_view first, bool drop_question_mark,
                          std::string_view name);
  void NotePassedOver();
  void Note(std::uint32_t line, std::string what);

  SourceLines& lines_;
  ItemLabels labels_;
  std::string_view line_;
  std::uint32_t line_number_ = 0;
  bool past_end_ = false;
  bool keyword_line_ = false;
  SourceFindings findings_;
};

}  // namespace kevo
