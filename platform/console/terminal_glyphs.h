// How the sysop's terminal shows each cp437 character whatever its locale. Where the locale
// (LC_CTYPE) has the character's glyph (always in UTF-8) the glyph itself is drawn. Elsewhere
// (LANG unset, LC_ALL=C: minimal servers, containers, service units; a Latin-1 locale for the box
// lines) a box, block or arrow character is drawn with the terminal's own line-drawing set, which
// every terminal since the VT100 has and which ncurses replaces by ASCII where the terminal lacks
// it, and a letter by its ASCII look-alike (é as e); what has neither is a '?'.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kevo {

struct TerminalGlyph {
  enum class Kind : std::uint8_t { kGlyph, kLineDrawing, kAscii };
  Kind kind = Kind::kAscii;
  char32_t glyph = U'?';  // the character's own glyph (kGlyph)
  char line_drawing = 0;  // its letter in the terminal's line-drawing set (terminfo's acsc)
  char ascii = '?';       // the look-alike in ASCII, for kAscii and for a plain console line
};

// The table for a locale that shows the glyphs for which `shows` is true.
std::array<TerminalGlyph, 256> BuildTerminalGlyphs(const std::function<bool(char32_t)>& shows);

// The table for the locale of this process, made at the first call (after the locale is set from
// the environment).
const std::array<TerminalGlyph, 256>& LocaleTerminalGlyphs();

// Console text (cp437) as bytes of the process's locale: the glyphs it has, ASCII look-alikes for
// the others; CR, LF, BS, BEL and TAB stay the controls they are on a console line.
std::string Cp437ToLocale(std::string_view cp437);

}  // namespace kevo
