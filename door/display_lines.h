// The door's display lines: a question or an answer split at its '|' marks into at most four
// trimmed lines of at most 70 characters.
#pragma once

#include <array>
#include <string>

namespace kevo {

struct DisplayLines {
  static constexpr int kEntries = 4;
  static constexpr std::size_t kWidth = 70;
  std::array<std::string, kEntries> entries;
  int count = 0;
};

// Empties the lines, then fills them from the text, one entry per '|'-separated segment. Segments
// beyond the fourth are dropped: the screen has four rows for them.
void SplitLines(std::string_view text, DisplayLines& lines);

}  // namespace kevo
