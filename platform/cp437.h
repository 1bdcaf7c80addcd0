// Code page 437, the character set of the PC text screen and of every text the kit handles, and
// its conversion for the sysop's terminal. The table comes from the C library's iconv.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kevo {

// The Unicode code point of each cp437 byte. Bytes 0-31 and 127 are the PC's glyphs (smiley, note,
// arrows, house), as the text screen shows them, not control characters.
const std::array<char32_t, 256>& Cp437Glyphs();

// UTF-8 for one code point.
std::string Utf8(char32_t code_point);

// The length of the text's first run of bytes that a console line shows as themselves in any
// locale: printable ASCII, and CR, LF, BS, BEL and TAB.
std::size_t PlainConsoleRun(std::string_view cp437);

// cp437 bytes as UTF-8 text, for a terminal: printable bytes as their glyphs; CR, LF, BS, BEL and
// TAB stay the control characters they are on a console line.
std::string Cp437ToUtf8(std::string_view cp437);

// True when the locale's character set (LC_CTYPE) is UTF-8.
bool LocaleIsUtf8();

}  // namespace kevo
