// The item source's rules, the same for both passes of the compiler. Every line read is also
// looked at as a keyword line (":SOURCE:", ":QUESTION:", ":ANSWER:", ":ENTER:" at its first
// character), wherever it stands, and the last one of each kind wins. Outside an item a line that
// begins with '?' starts one; the line after the question is its answer, whatever it holds. A
// text ending in '+' (and shorter than 255 characters) continues on the next line, joined by
// '|'; a question's continuation line loses a leading '?'. Past the end of the source, lines read
// as empty.
#pragma once

#include <string>
#include <string_view>

namespace kevo {

class ItemFileHeader;
class SourceLines;

struct ItemLabels {
  std::string SourceLabel;
  std::string QuestionHeading;
  std::string AnswerHeading;
  std::string PressKeyLine;

  // Puts the labels into the header, a default for each that is empty.
  void StoreWithDefaults(ItemFileHeader& header) const;
};

struct SourceItem {
  std::string Question;
  std::string Answer;
};

class ItemSource {
 public:
  explicit ItemSource(SourceLines& lines) : lines_(lines) {}

  // The next item; false at the end of the source.
  bool Next(SourceItem& item);
  const ItemLabels& Labels() const { return labels_; }

 private:
  // The next line, empty past the end; applies the keyword rule to it.
  bool ReadLine(std::string_view& line);
  // The text that starts with `first` and its continuation lines.
  void ReadText(std::string& text, std::string_view first, bool drop_question_mark);

  SourceLines& lines_;
  ItemLabels labels_;
  std::string_view line_;
};

}  // namespace kevo
