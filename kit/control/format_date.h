// Dates in the caller's chosen format. The BBS stores dates as "MM-DD-YY"; a caller sees them as
//   1 DD-MM-YY   2 MM-DD-YY   3 YY-MM-DD   4 DD-Mmm-YY (month names from the language texts)
// Formats 1 to 3 end in a space, so with three-letter month names every result is 9 wide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kevo {

class ExitInfo;
class Language;

// The text of a date that does not parse: the word and two spaces.
inline constexpr std::string_view kInvalidDate = "Invalid  ";

// The date in the format: 0 is the caller's own (DateFormat of the caller's record), anything
// outside 1 to 4 is taken as 4. A month outside 1 to 12, a day outside 1 to 31 or a year outside 0
// to 99 gives kInvalidDate, as does a field that is not a number. Long month names are cut with the
// result to a short string's 255 characters.
std::string FormatDate(Language& language, const ExitInfo& caller, std::string_view date,
                       std::uint8_t format);

}  // namespace kevo
