// The kit's log: one-line reports appended to the BBS's own log file, whose name CONFIG.RA gives
// ("*N" in it stands for the node number). The file is shared with the BBS and the other nodes,
// so it is opened for the moment of one line only and each line goes out in one write.
//
//   > 05-Jan 14:07:31 RA03 Carrier lost.      a normal line on node 3
//   > 14:07:31  Carrier lost.                 a short line, when CONFIG.RA asks for them
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kevo {

class Kit;

// The log file's name: CONFIG.RA's, upper-cased, the first "*N" replaced by the node number.
std::string LogFileName(Kit& kit);

// Appends the line; returns 0 or the error of the open or write. A log that cannot be written
// loses the line and never stops the call, so callers ignore the result.
std::uint16_t WriteLogLine(Kit& kit, std::string_view text);

}  // namespace kevo
