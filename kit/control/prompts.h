// Prompts on the kit's own key input: a key within a time, a line with a length, a time and a
// mask, and one key out of a set. Every wait is a poll of KitKeyPressed and a released time slice,
// so the call monitor (carrier, the time limit), the inactivity watch and the sysop's keys act
// while the door waits, as they do in every other wait of the kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/control/key_input.h"

namespace kevo {

class Kit;

// Waits for a key at most the given tenths of a second (a timer of the time of day, which counts
// on across midnight), not counting the time that external programs (a sysop's command, the DOS
// shell) ran meanwhile; nothing when the time ran out first. 0 tenths or fewer waits for ever.
std::optional<PcKey> WaitKeyTimed(Kit& kit, std::int32_t tenths);

struct LineRequest {
  std::size_t max_length = 126;     // keys typed beyond it are neither echoed nor stored
  std::int32_t timeout_tenths = 0;  // the longest wait for each key; 0 waits for ever
  char mask = '\0';  // echoed in place of each character typed ('*' for a password); NUL echoes it
};

// A line typed on either keyboard up to Enter, echoed on both screens, without its line end.
// Backspace takes the last character back (BS, space, BS); extended keys, their scan codes and
// the control characters 1 to 31 other than backspace and Enter are ignored; a backquote is echoed
// twice, so that the macro stage shows it once and starts no code. Nothing when the next key did
// not come within the timeout; the line end is then written all the same.
std::optional<std::string> ReadLine(Kit& kit, const LineRequest& request);

// Waits for one of the keys, compared without regard to case (as UpCaseChar compares them), and
// returns it as it stands in `keys`; other keys, extended ones with their scan codes, are dropped.
// Nothing when no such key came within the timeout (0 tenths waits for ever).
std::optional<char> ChooseKey(Kit& kit, std::string_view keys, std::int32_t timeout_tenths);

}  // namespace kevo
