#include "platform/cp437.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>

#include "platform/byte_set.h"

namespace kevo {
namespace {

// The glyphs that the PC shows for control bytes; iconv maps these bytes to the control
// characters themselves, which a terminal would act on instead of showing.
constexpr char32_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kHouse = 0x2302;

char32_t IconvCodePoint(iconv_t cd, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  char32_t out[2] = {};
  char* in_ptr = in;
  size_t in_left = 1;
  char* out_ptr = reinterpret_cast<char*>(out);
  size_t out_left = sizeof out;
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) return U'?';
  return out[0];
}

std::array<char32_t, 256> BuildGlyphs() {
  std::array<char32_t, 256> glyphs{};
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  for (int byte = 0; byte < 256; ++byte) {
    glyphs[byte] = cd == reinterpret_cast<iconv_t>(-1)
                       ? static_cast<char32_t>(byte < 128 ? byte : '?')
                       : IconvCodePoint(cd, static_cast<unsigned char>(byte));
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  for (int byte = 0; byte < 32; ++byte) glyphs[byte] = kControlGlyphs[byte];
  glyphs[127] = kHouse;
  return glyphs;
}

constexpr bool KeptAsControl(unsigned char byte) {
  return byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a' || byte == '\t';
}

// Printable ASCII and the controls kept on a console line are their own UTF-8.
constexpr bool StaysAsItIs(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7f) || KeptAsControl(byte);
}

}  // namespace

const std::array<char32_t, 256>& Cp437Glyphs() {
  static const std::array<char32_t, 256> glyphs = BuildGlyphs();
  return glyphs;
}

std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

namespace {

// The UTF-8 of every byte as a console line shows it, padded to four bytes so that each can be
// copied whole.
struct ConsoleGlyph {
  char bytes[4];
  std::uint8_t size;
};

const std::array<ConsoleGlyph, 256>& ConsoleGlyphs() {
  static const std::array<ConsoleGlyph, 256> table = [] {
    std::array<ConsoleGlyph, 256> table{};
    const std::array<char32_t, 256>& glyphs = Cp437Glyphs();
    for (int byte = 0; byte < 256; ++byte) {
      auto c = static_cast<unsigned char>(byte);
      std::string utf8 = KeptAsControl(c) ? std::string(1, static_cast<char>(c)) : Utf8(glyphs[c]);
      std::memcpy(table[c].bytes, utf8.data(), utf8.size());
      table[c].size = static_cast<std::uint8_t>(utf8.size());
    }
    return table;
  }();
  return table;
}

// The bytes that a console line shows as something other than themselves: the control bytes
// but the kept ones, and 0x7F and above.
constexpr ByteSet kConverted = [] {
  std::array<char, 256> converted{};
  std::size_t count = 0;
  for (int byte = 0; byte < 256; ++byte) {
    if (!StaysAsItIs(static_cast<unsigned char>(byte)))
      converted[count++] = static_cast<char>(byte);
  }
  return ByteSet(std::string_view(converted.data(), count));
}();

}  // namespace

std::size_t PlainConsoleRun(std::string_view cp437) {
  return kConverted.RunWithout(cp437);
}

// Console text is mostly ASCII: a text that is all of it is its own UTF-8, and in a text that is
// not each run of it is copied in one step, the other bytes converted one by one.
std::string Cp437ToUtf8(std::string_view cp437) {
  std::size_t run = PlainConsoleRun(cp437);
  if (run == cp437.size()) return std::string(cp437);
  // The table is made from iconv only for a text that needs it: a line of plain ASCII loads no
  // conversion module.
  const std::array<ConsoleGlyph, 256>& table = ConsoleGlyphs();
  std::string out(cp437.size() * sizeof(ConsoleGlyph::bytes), '\0');
  char* end = out.data();
  while (!cp437.empty()) {
    end = std::copy_n(cp437.data(), run, end);
    cp437.remove_prefix(run);
    for (; !cp437.empty() && !StaysAsItIs(static_cast<unsigned char>(cp437.front()));
         cp437.remove_prefix(1)) {
      const ConsoleGlyph& glyph = table[static_cast<unsigned char>(cp437.front())];
      std::memcpy(end, glyph.bytes, sizeof glyph.bytes);
      end += glyph.size;
    }
    run = PlainConsoleRun(cp437);
  }
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

bool LocaleIsUtf8() {
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  if (locale == nullptr || std::strcmp(locale, "C") == 0) std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace kevo
