// The quiz door bmuffin: one question-and-answer item per call, shown in turn from an item
// datafile, with a countdown before the answer and a timed wait before the farewell.
#pragma once

#include <kevo/door.h>

#include <optional>
#include <string>
#include <string_view>

namespace kevo {

// The main sequence from the command line (the door's arguments) to the farewell; it ends the
// program on every path. The banner, the usage line and the not-found line reach the local
// console only, as the call has not been taken over then.
[[noreturn]] void RunBmuffin(Door& door);

// The datafile named by the argument: its extension replaced by ".BM", looked for as named and
// then in the door's home directory (the variable BMUFFIN, else the program's directory). Nothing
// when it is in neither place.
std::optional<std::string> FindDatafile(Door& door, std::string_view argument);

// Counts down from start to 1 on the row, centred, about a second a step; a waiting key ends the
// count after the current step without being read.
void Countdown(Door& door, int row, int start);

}  // namespace kevo
