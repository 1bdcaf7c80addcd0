/*
 * Turns an item's text into display rows, cutting it at the bars.
 */
#include "door/display_lines.h"

#include "common/text.h"

namespace kevo {

void SplitLines(std::string_view text, DisplayLines& lines) {
  lines = DisplayLines{};
  while (!text.empty() && lines.count < DisplayLines::kEntries) {
    std::size_t bar = text.find('|');
    lines.entries[lines.count++] = CutTo(Trim(text.substr(0, bar)), DisplayLines::kWidth);
    // Nothing remains after a final bar, so "A|" gives one line.
    text = bar == std::string_view::npos ? std::string_view{} : text.substr(bar + 1);
  }
}

}  // namespace kevo
