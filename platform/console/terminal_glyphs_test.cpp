/*
 * Checks the table that BuildTerminalGlyphs makes against three predicates that play the locale,
 * so the locale the tests run in does not decide which kind a character gets. One test looks up
 * chosen bytes and compares their entries; the other sweeps a whole range under the narrowest
 * predicate.
 */
#include "platform/console/terminal_glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace kevo {
namespace {

using Kind = TerminalGlyph::Kind;

// Locales as the table sees them: what each can show.
bool AsciiOnly(char32_t glyph) {
  return glyph < 0x80;
}
// é (U+00E9) is below the bound and shows as itself; the line U+2500 is above it and needs a line
// drawing.
bool Latin1(char32_t glyph) {
  return glyph < 0x100;
}
bool Everything(char32_t) {
  return true;
}

struct GlyphCase {
  const char* what;
  bool (*shows)(char32_t);
  unsigned char byte;
  Kind kind;
  char line_drawing;  // for kLineDrawing
  char ascii;         // the look-alike for a plain console line
};

TEST(TerminalGlyphsTest, EachCharacterIsItsGlyphALineDrawingOrAnAsciiLookAlike) {
  // Byte 0xBA is U+2551, which AsciiOnly refuses and the letter 'x' lists, hence a line drawing
  // with '|' as its ASCII. Byte 0xE1 is ß, which iconv gives as "ss", and the first letter is
  // kept. The accented rows need iconv's transliteration and the C.UTF-8 locale: without either,
  // the look-alike is '?'.
  const GlyphCase cases[] = {
      {"ASCII is itself anywhere", AsciiOnly, 'A', Kind::kGlyph, 0, 'A'},
      {"a single line", AsciiOnly, 0xC4, Kind::kLineDrawing, 'q', '-'},
      {"a double line is drawn single", AsciiOnly, 0xBA, Kind::kLineDrawing, 'x', '|'},
      {"a double corner", AsciiOnly, 0xC9, Kind::kLineDrawing, 'l', '+'},
      {"a crossing", AsciiOnly, 0xD8, Kind::kLineDrawing, 'n', '+'},
      {"the full block", AsciiOnly, 0xDB, Kind::kLineDrawing, '0', '#'},
      {"a half block", AsciiOnly, 0xDF, Kind::kLineDrawing, '0', '#'},
      {"a shade", AsciiOnly, 0xB1, Kind::kLineDrawing, 'a', ':'},
      {"the arrow up", AsciiOnly, 0x18, Kind::kLineDrawing, '-', '^'},
      {"the triangle right", AsciiOnly, 0x10, Kind::kLineDrawing, '+', '>'},
      {"the degree sign", AsciiOnly, 0xF8, Kind::kLineDrawing, 'f', '\''},
      {"a letter with an accent", AsciiOnly, 0x82, Kind::kAscii, 0, 'e'},
      {"a capital with an accent", AsciiOnly, 0x80, Kind::kAscii, 0, 'C'},
      {"two letters in one", AsciiOnly, 0xE1, Kind::kAscii, 0, 's'},
      {"a smiley has no look-alike", AsciiOnly, 0x01, Kind::kAscii, 0, '?'},
      {"three bars read as one", AsciiOnly, 0xF0, Kind::kAscii, 0, '='},
      {"a Latin-1 locale has the letter", Latin1, 0x82, Kind::kGlyph, 0, 'e'},
      {"but not the box line", Latin1, 0xC4, Kind::kLineDrawing, 'q', '-'},
      {"UTF-8 has everything", Everything, 0xC4, Kind::kGlyph, 'q', '-'},
  };
  for (const GlyphCase& c : cases) {
    const TerminalGlyph glyph = BuildTerminalGlyphs(c.shows)[c.byte];
    EXPECT_EQ(glyph.kind, c.kind) << c.what;
    // The table fills in the letter even where the glyph itself is shown, as 'q' for 0xC4 under
    // Everything, so it is compared only where it is drawn.
    if (c.kind == Kind::kLineDrawing) {
      EXPECT_EQ(glyph.line_drawing, c.line_drawing) << c.what;
    }
    EXPECT_EQ(glyph.ascii, c.ascii) << c.what;
  }
}

// Every box-drawing character of the code page has its line drawing: none is left a '?'.
TEST(TerminalGlyphsTest, EveryBoxAndBlockCharacterHasALineDrawing) {
  const auto table = BuildTerminalGlyphs(AsciiOnly);
  // A glyph missing from the line-drawing list would fall through to kAscii and fail here.
  for (int byte = 0xB0; byte <= 0xDF; ++byte) {
    EXPECT_EQ(table[byte].kind, Kind::kLineDrawing) << std::hex << byte;
    EXPECT_NE(table[byte].ascii, '?') << std::hex << byte;
  }
}

}  // namespace
}  // namespace kevo
