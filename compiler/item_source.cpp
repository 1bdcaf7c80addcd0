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

void ItemSource::ApplyKeyword(std::string_view line) {
  for (const Keyword& keyword : kKeywords) {
    if (line.starts_with(keyword.text)) {
      labels_.*keyword.label = CutTo(Trim(line.substr(keyword.text.size())), kItemLabelCapacity);
    }
  }
}

// Whether to go on is decided on the line just read rather than on the text it was appended to:
// the same character, read where it already stood. The texts are appended where they will stay,
// so that an item's bytes are copied once from the source.
std::uint8_t ItemSource::AppendText(ItemTexts& texts, std::string_view first,
                                    bool drop_question_mark) {
  const std::size_t start = texts.size();
  texts.append(first);
  std::string_view last = first;
  while (last.ends_with('+') && texts.size() - start < kItemTextCapacity) {
    texts.back() = '|';
    ReadLine(line_);
    last = line_;
    if (drop_question_mark && last.starts_with('?')) last.remove_prefix(1);
    texts.append(last.substr(0, kItemTextCapacity - (texts.size() - start)));
  }
  return static_cast<std::uint8_t>(texts.size() - start);
}

bool ItemSource::Next(ItemTexts& texts, ItemLengths& lengths) {
  while (ReadLine(line_)) {
    if (!line_.starts_with('?')) continue;
    lengths.question = AppendText(texts, line_.substr(1), true);
    ReadLine(line_);
    lengths.answer = AppendText(texts, line_, false);
    return true;
  }
  return false;
}

}  // namespace kevo
