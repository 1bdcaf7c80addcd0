// The quiz door bmuffin: one question-and-answer item per call, shown in turn from an item
// datafile, with a countdown before the answer and a timed wait before the farewell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/control/key_input.h"

namespace kevo {

class Kit;

// The main sequence from the command line to the farewell; it ends the program (EndProgram) on
// every path. The banner, the usage line and the not-found line reach the local console only, as
// the kit has not started then.
[[noreturn]] void RunBmuffin(Kit& kit, std::span<const std::string> arguments);

// The datafile named by the argument: its extension replaced by ".BM", looked for as named and
// then in the door's home directory (the variable BMUFFIN, else the program's directory). Nothing
// when it is in neither place.
std::optional<std::string> FindDatafile(Kit& kit, std::string_view argument);

// Counts down from start to 1 on the row, centred, about a second a step; a waiting key ends the
// count after the current step without being read.
void Countdown(Kit& kit, int row, int start);

// Waits for a key at most the given tenths of a second, not counting the time that external
// programs (a sysop's command, the DOS shell) ran meanwhile; nothing when the time ran out.
std::optional<PcKey> WaitKeyTimed(Kit& kit, std::int32_t tenths);

}  // namespace kevo
