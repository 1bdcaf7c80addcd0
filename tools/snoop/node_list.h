// kevo-snoop --list: the nodes whose door is running (a live socket in the run directory), each
// with its BBS installation, its caller and what the caller does there, as each door tells it.
// Texts from the doors are written escaped, as `kevo-bbs show` writes them, so that a caller's
// name never moves the sysop's cursor, retitles the terminal or starts a line of its own.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kevo {

class Clock;
class Environment;

// A door that has not answered in this time is listed as not answering.
inline constexpr std::int64_t kAnswerMilliseconds = 2000;

// Prints the list to out; a run directory or a listener that is refused gives one line on err
// saying why. Returns the exit code: 0 for a list, 1 for a refusal.
int ListNodes(const Environment& environment, Clock& clock, std::FILE* out, std::FILE* err);

}  // namespace kevo
