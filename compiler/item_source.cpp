#include "compiler/item_source.h"

#include <array>
#include <string_view>

#include "common/item_file.h"
#include "common/text.h"
#include "compiler/source_lines.h"

namespace kevo {
namespace {

struct Keyword {
  std::string_view text;
  std::string ItemLabels::*label;
  std::string_view fallback;
};

constexpr std::array<Keyword, 4> kKeywords = {{
    {":SOURCE:", &ItemLabels::SourceLabel, "Created by Anonymous"},
    {":QUESTION:", &ItemLabels::QuestionHeading, "-+- Question -+-"},
    {":ANSWER:", &ItemLabels::AnswerHeading, "-+- Answer -+-"},
    {":ENTER:", &ItemLabels::PressKeyLine, "-+- Press a key to continue -+-"},
}};

std::string LabelOrDefault(const ItemLabels& labels, const Keyword& keyword) {
  const std::string& label = labels.*keyword.label;
  return label.empty() ? std::string(keyword.fallback) : label;
}

}  // namespace

void ItemLabels::StoreWithDefaults(ItemFileHeader& header) const {
  header.SetSourceLabel(LabelOrDefault(*this, kKeywords[0]));
  header.SetQuestionHeading(LabelOrDefault(*this, kKeywords[1]));
  header.SetAnswerHeading(LabelOrDefault(*this, kKeywords[2]));
  header.SetPressKeyLine(LabelOrDefault(*this, kKeywords[3]));
}

bool ItemSource::ApplyKeyword(std::string_view line) {
  for (const Keyword& keyword : kKeywords) {
    if (!line.starts_with(keyword.text)) continue;
    std::string label = Trim(line.substr(keyword.text.size()));
    if (label.size() > kItemLabelCapacity) {
      Note(line_number_, "the " + std::string(keyword.text) + " label is cut to " +
                             std::to_string(kItemLabelCapacity) + " characters");
    }
    labels_.*keyword.label = CutTo(label, kItemLabelCapacity);
    return true;
  }
  return false;
}

void ItemSource::Note(std::uint32_t line, std::string what) {
  findings_.items.push_back({line, std::move(what)});
}

void ItemSource::NotePassedOver() {
  if (keyword_line_) return;
  std::size_t first = 0;
  while (first < line_.size() && IsBlank(line_[first])) ++first;
  if (first == line_.size() || line_[first] == ';') return;
  if (findings_.first_passed_over.size() < SourceFindings::kNumberedLines) {
    findings_.first_passed_over.push_back(line_number_);
  }
  ++findings_.passed_over;
}

// Whether to go on is decided on the line just read rather than on the text it was appended to:
// the same character, read where it already stood. The texts are appended where they will stay,
// so that an item's bytes are copied once from the source.
std::uint8_t ItemSource::AppendText(ItemTexts& texts, std::string_view first,
                                    bool drop_question_mark, std::string_view name) {
  const std::size_t start = texts.size();
  bool cut = lines_.LastLineCut();
  texts.append(first);
  std::string_view last = first;
  while (last.ends_with('+') && texts.size() - start < kItemTextCapacity) {
    texts.back() = '|';
    ReadLine(line_);
    last = line_;
    if (drop_question_mark && last.starts_with('?')) last.remove_prefix(1);
    const std::size_t room = kItemTextCapacity - (texts.size() - start);
    cut = cut || lines_.LastLineCut() || last.size() > room;
    texts.append(last.substr(0, room));
  }
  // A text that has reached its capacity with a '+' still at its end is not joined to the next
  // line: that line becomes the answer, or is passed over.
  cut = cut || last.ends_with('+');
  if (cut) {
    Note(line_number_, "the " + std::string(name) + " is cut to " +
                           std::to_string(kItemTextCapacity) + " characters");
  }
  return static_cast<std::uint8_t>(texts.size() - start);
}

bool ItemSource::Next(ItemTexts& texts, ItemLengths& lengths) {
  while (ReadLine(line_)) {
    if (!line_.starts_with('?')) {
      NotePassedOver();
      continue;
    }
    const std::uint32_t question_line = line_number_;
    lengths.question = AppendText(texts, line_.substr(1), true, "question");
    const bool answered = ReadLine(line_);
    lengths.answer = AppendText(texts, line_, false, "answer");
    if (!answered) {
      Note(question_line, "the question has no answer: the source ends after it");
    } else if (past_end_) {
      Note(line_number_, "the answer ends in '+', but the source ends after it");
    }
    return true;
  }
  return false;
}

}  // namespace kevo
