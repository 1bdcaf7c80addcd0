#include "platform/console/terminal_glyphs.h"

#include <iconv.h>
#include <locale.h>

#include <cctype>
#include <climits>
#include <cstdlib>

#include "platform/cp437.h"

namespace kevo {
namespace {

// The glyphs of code page 437 that the line-drawing set has, by the letter that names them in
// terminfo's acsc: double lines are drawn single, half blocks and the small square as a block.
struct LineDrawing {
  char letter;
  char ascii;  // what ncurses draws for the letter on a terminal without the set
  std::u32string_view glyphs;
};

constexpr LineDrawing kLineDrawings[] = {
    {'q', '-', U"\u2500\u2550"},                          // horizontal line
    {'x', '|', U"\u2502\u2551"},                          // vertical line
    {'l', '+', U"\u250C\u2552\u2553\u2554"},              // upper left corner
    {'k', '+', U"\u2510\u2555\u2556\u2557"},              // upper right corner
    {'m', '+', U"\u2514\u2558\u2559\u255A"},              // lower left corner
    {'j', '+', U"\u2518\u255B\u255C\u255D"},              // lower right corner
    {'t', '+', U"\u251C\u255E\u255F\u2560"},              // tee pointing right
    {'u', '+', U"\u2524\u2561\u2562\u2563"},              // tee pointing left
    {'w', '+', U"\u252C\u2564\u2565\u2566"},              // tee pointing down
    {'v', '+', U"\u2534\u2567\u2568\u2569"},              // tee pointing up
    {'n', '+', U"\u253C\u256A\u256B\u256C"},              // crossing lines
    {'0', '#', U"\u2588\u2580\u2584\u258C\u2590\u25A0"},  // solid block
    {'a', ':', U"\u2591\u2592\u2593"},                    // checker board
    {'~', 'o', U"\u2022\u2219\u00B7"},                    // bullet
    {'`', '+', U"\u2666"},                                // diamond
    {'f', '\'', U"\u00B0"},                               // degree
    {'g', '#', U"\u00B1"},                                // plus or minus
    {'y', '<', U"\u2264"},                                // less than or equal
    {'z', '>', U"\u2265"},                                // greater than or equal
    {'{', '*', U"\u03C0"},                                // pi
    {'}', 'f', U"\u00A3"},                                // pound sterling
    {',', '<', U"\u2190\u25C4"},                          // arrow left
    {'+', '>', U"\u2192\u25BA"},                          // arrow right
    {'-', '^', U"\u2191\u25B2"},                          // arrow up
    {'.', 'v', U"\u2193\u25BC"},                          // arrow down
};

// Symbols that neither the line-drawing set nor the C library's transliteration has, with the
// ASCII that reads as they do.
struct AsciiSymbol {
  char32_t glyph;
  char ascii;
};

constexpr AsciiSymbol kAsciiSymbols[] = {
    {U'\u2261', '='},  // identical to: three bars
    {U'\u2195', '|'},  // arrow up and down
    {U'\u2194', '-'},  // arrow left and right
    {U'\u221F', 'L'},  // right angle
    {U'\u2302', '^'},  // house
};

const LineDrawing* FindLineDrawing(char32_t glyph) {
  for (const LineDrawing& drawing : kLineDrawings) {
    if (drawing.glyphs.find(glyph) != std::u32string_view::npos) return &drawing;
  }
  return nullptr;
}

// The C library's transliteration of a letter into ASCII (é as e, Æ as A), which it does only in
// a locale that has the letter: C.UTF-8 is taken for it whatever the process's locale is. '?'
// for anything else.
class AsciiLookAlikes {
 public:
  AsciiLookAlikes()
      : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)),
        convert_(::iconv_open("ASCII//TRANSLIT", "UTF-32LE")) {}
  ~AsciiLookAlikes() {
    if (convert_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(convert_);
    if (locale_ != nullptr) ::freelocale(locale_);
  }
  AsciiLookAlikes(const AsciiLookAlikes&) = delete;
  AsciiLookAlikes& operator=(const AsciiLookAlikes&) = delete;

  char For(char32_t glyph) {
    if (locale_ == nullptr || convert_ == reinterpret_cast<iconv_t>(-1)) return '?';
    const locale_t previous = ::uselocale(locale_);
    char32_t in[1] = {glyph};
    char out[8] = {};
    char* in_at = reinterpret_cast<char*>(in);
    std::size_t in_left = sizeof in;
    char* out_at = out;
    std::size_t out_left = sizeof out - 1;
    ::iconv(convert_, nullptr, nullptr, nullptr, nullptr);
    const bool converted =
        ::iconv(convert_, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
    ::uselocale(previous);
    if (!converted || out_at == out) return '?';
    // A letter may come out as two (ß as ss, Æ as AE): the first stands for it.
    for (const char* c = out; c < out_at; ++c) {
      if (std::isalpha(static_cast<unsigned char>(*c)) == 0) {
        return out_at - out == 1 && *c > ' ' && *c < 0x7F ? *c : '?';
      }
    }
    return out[0];
  }

 private:
  locale_t locale_;
  iconv_t convert_;
};

bool PrintableAscii(char32_t glyph) {
  return glyph >= 0x20 && glyph < 0x7F;
}

bool LocaleShows(char32_t glyph) {
  char bytes[MB_LEN_MAX];
  return std::wctomb(bytes, static_cast<wchar_t>(glyph)) > 0;
}

bool KeptAsControl(unsigned char byte) {
  return byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a' || byte == '\t';
}

}  // namespace

std::array<TerminalGlyph, 256> BuildTerminalGlyphs(const std::function<bool(char32_t)>& shows) {
  std::array<TerminalGlyph, 256> table{};
  AsciiLookAlikes look_alikes;
  const std::array<char32_t, 256>& glyphs = Cp437Glyphs();
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    TerminalGlyph& shown = table[byte];
    shown.glyph = glyphs[byte];
    const LineDrawing* drawing = FindLineDrawing(shown.glyph);
    if (PrintableAscii(shown.glyph)) {
      shown.ascii = static_cast<char>(shown.glyph);
    } else if (drawing != nullptr) {
      shown.line_drawing = drawing->letter;
      shown.ascii = drawing->ascii;
    } else {
      shown.ascii = look_alikes.For(shown.glyph);
      for (const AsciiSymbol& symbol : kAsciiSymbols) {
        if (symbol.glyph == shown.glyph) shown.ascii = symbol.ascii;
      }
    }
    if (PrintableAscii(shown.glyph) || shows(shown.glyph)) {
      shown.kind = TerminalGlyph::Kind::kGlyph;
    } else if (drawing != nullptr) {
      shown.kind = TerminalGlyph::Kind::kLineDrawing;
    } else {
      shown.kind = TerminalGlyph::Kind::kAscii;
    }
  }
  return table;
}

const std::array<TerminalGlyph, 256>& LocaleTerminalGlyphs() {
  static const std::array<TerminalGlyph, 256> table = [] {
    const bool utf8 = LocaleIsUtf8();  // sets the locale from the environment
    return BuildTerminalGlyphs([utf8](char32_t glyph) { return utf8 || LocaleShows(glyph); });
  }();
  return table;
}

std::string Cp437ToLocale(std::string_view cp437) {
  const std::array<TerminalGlyph, 256>& table = LocaleTerminalGlyphs();
  std::string text;
  text.reserve(cp437.size());
  for (char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    const TerminalGlyph& shown = table[byte];
    char bytes[MB_LEN_MAX];
    int length = 0;
    if (KeptAsControl(byte)) {
      text += c;
    } else if (shown.kind == TerminalGlyph::Kind::kGlyph &&
               (length = std::wctomb(bytes, static_cast<wchar_t>(shown.glyph))) > 0) {
      text.append(bytes, static_cast<std::size_t>(length));
    } else {
      text += shown.ascii;
    }
  }
  return text;
}

}  // namespace kevo
