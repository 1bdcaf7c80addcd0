/*
 * Converts between the bytes of one record field and the text a sysop reads or types for it.
 * Writing goes through SetFieldFromText, which picks a parser by the field's kind and touches the
 * image only once the whole value has been accepted. Reading goes through FieldValueText, which
 * picks the matching formatter. Texts and single characters take the EscapeText and UnescapeText
 * pair, so a byte shown as an escape or a glyph can be typed back.
 */
#include "tools/bbs/field_text.h"

#include <cstdint>
#include <map>

#include "common/text.h"
#include "platform/cp437.h"

namespace kevo {

namespace {

// Looks at the neighbours as well as the byte: `C:\RA` keeps its backslash, while `C:\xfer`
// becomes `C:\x5Cxfer`, since UnescapeText could otherwise take a literal \x for an escape.
bool NeedsEscape(std::string_view text, std::size_t at) {
  auto byte = static_cast<std::uint8_t>(text[at]);
  bool edge_space = byte == ' ' && (at == 0 || at + 1 == text.size());
  bool backslash_before_x = byte == '\\' && at + 1 < text.size() && text[at + 1] == 'x';
  return byte < 0x20 || byte == 0x7F || byte == 0xFF || edge_space || backslash_before_x;
}

// The cp437 byte of each glyph beyond ASCII.
const std::map<char32_t, char>& GlyphBytes() {
  static const std::map<char32_t, char> bytes = [] {
    std::map<char32_t, char> map;
    const std::array<char32_t, 256>& glyphs = Cp437Glyphs();
    for (int byte = 0; byte < 256; ++byte) {
      // ASCII stays out because UnescapeText copies those bytes without a lookup. Should two bytes
      // share a glyph, emplace keeps the lower one.
      if (glyphs[byte] >= 0x80) map.emplace(glyphs[byte], static_cast<char>(byte));
    }
    return map;
  }();
  return bytes;
}

// Decodes one UTF-8 sequence at text[at]; nothing when it is not one.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at) {
  auto lead = static_cast<std::uint8_t>(text[at]);
  // The lead byte tells how many continuation bytes follow; -1 marks a stray continuation byte.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0 || at + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three further
  // bytes. For C3 A9, 3 shifted by 6 and joined with 0x29 gives U+00E9.
  char32_t code = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  // Leaves `at` on the sequence's last byte, as the caller's loop steps past it; a failed decode
  // leaves `at` where it was.
  at += extra;
  return code;
}

// Position is bit number, so `X-X-----` is 1 + 4 = 5. Text of another length or with other
// characters, a lowercase x included, is tried as a decimal number.
std::optional<std::uint8_t> ParseFlags(std::string_view text) {
  if (text.size() != 8 || text.find_first_not_of("X-") != std::string_view::npos) {
    return DecimalNumber<std::uint8_t>(text);
  }
  std::uint8_t flags = 0;
  for (std::size_t bit = 0; bit < 8; ++bit) {
    if (text[bit] == 'X') flags |= static_cast<std::uint8_t>(1u << bit);
  }
  return flags;
}

// An empty optional means unreadable text, which callers must keep apart from a parsed false.
std::optional<bool> ParseBoolean(std::string_view text) {
  std::string upper = UpperCase(text);
  if (upper == "YES" || upper == "TRUE" || upper == "1") return true;
  if (upper == "NO" || upper == "FALSE" || upper == "0") return false;
  return std::nullopt;
}

// Puts a parsed value; the reason when it did not parse.
template <typename Value, typename Put>
DoneOrReason Store(std::optional<Value> parsed, Put put, std::string_view wanted) {
  if (!parsed) return Reason{"not " + std::string(wanted)};
  put(*parsed);
  return Done();
}

std::string NumberWanted(FieldKind kind) {
  if (kind == FieldKind::kLong) return "a 32-bit number";
  const NumberRange range = NumberRangeOf(kind);
  return "a number from " + std::to_string(range.lowest) + " to " + std::to_string(range.highest);
}

// Parsed in 64 bits so that a number too large for the field is compared as it is and refused, not
// wrapped into range first.
std::optional<std::int64_t> NumberInRange(std::string_view text, FieldKind kind) {
  std::optional<std::int64_t> number = DecimalNumber<std::int64_t>(text);
  const NumberRange range = NumberRangeOf(kind);
  if (!number || *number < range.lowest || *number > range.highest) return std::nullopt;
  return number;
}

DoneOrReason StoreText(ByteSpan image, const RecordField& field, std::string_view value) {
  ValueOrReason<std::string> text = UnescapeText(value);
  if (!text) return text.failure();
  // Measured after unescaping, in cp437 bytes: `\x41` or a three-byte UTF-8 glyph counts as one
  // character.
  std::size_t capacity = field.kind == FieldKind::kChar ? 1 : field.capacity;
  if (text->size() > capacity) {
    return Reason{"longer than the field's " + std::to_string(capacity) + " characters"};
  }
  if (field.kind == FieldKind::kText) {
    PutTextField(image, field, *text);
  } else {
    // An empty value clears a character field to 0, the same byte that `\x00` stores.
    PutByteField(image, field, text->empty() ? 0 : static_cast<std::uint8_t>((*text)[0]));
  }
  return Done();
}

}  // namespace

std::string EscapeText(std::string_view cp437) {
  std::string text;
  for (std::size_t at = 0; at < cp437.size(); ++at) {
    auto byte = static_cast<std::uint8_t>(cp437[at]);
    if (NeedsEscape(cp437, at)) {
      text += "\\x" + HexByte(byte);
    } else if (byte >= 0x80) {
      text += Utf8(Cp437Glyphs()[byte]);
    } else {
      text += cp437[at];
    }
  }
  return text;
}

ValueOrReason<std::string> UnescapeText(std::string_view text) {
  std::string cp437;
  for (std::size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    // Needs two hex digits after \x; without them the backslash is kept as an ordinary character.
    if (c == '\\' && at + 3 < text.size() && text[at + 1] == 'x' &&
        HexDigitValue(text[at + 2]) >= 0 && HexDigitValue(text[at + 3]) >= 0) {
      cp437 += static_cast<char>(HexDigitValue(text[at + 2]) * 16 + HexDigitValue(text[at + 3]));
      at += 3;
    } else if (static_cast<std::uint8_t>(c) < 0x80) {
      cp437 += c;
    } else {
      std::optional<char32_t> code = DecodeUtf8(text, at);
      auto found = code ? GlyphBytes().find(*code) : GlyphBytes().end();
      // Refuses malformed UTF-8 too, and an overlong form of an ASCII character such as C1 81,
      // because the map holds no code below 0x80.
      if (found == GlyphBytes().end()) return Reason{"holds a character that code page 437 lacks"};
      cp437 += found->second;
    }
  }
  return cp437;
}

std::string FieldValueText(ByteView image, const RecordField& field) {
  switch (field.kind) {
    case FieldKind::kChar:
      return EscapeText(std::string(1, static_cast<char>(GetByteField(image, field))));
    case FieldKind::kBoolean:
      return GetBooleanField(image, field) ? "yes" : "no";
    case FieldKind::kFlags:
      return FlagsText(GetByteField(image, field));
    case FieldKind::kText:
      return EscapeText(GetTextField(image, field));
    case FieldKind::kByte:
    case FieldKind::kWord:
    case FieldKind::kSignedWord:
    case FieldKind::kLong:
      break;
  }
  // The number kinds leave the switch and share this line.
  return std::to_string(GetNumberField(image, field));
}

DoneOrReason SetFieldFromText(ByteSpan image, const RecordField& field, std::string_view value) {
  // Generic because the parsers yield different types: a flag byte, a bool or a 64-bit number.
  auto put = [&](auto v) { PutNumberField(image, field, v); };
  switch (field.kind) {
    case FieldKind::kFlags:
      return Store(ParseFlags(value), put,
                   "a flag byte (eight of X and -, bit 0 first, or a number)");
    case FieldKind::kBoolean:
      return Store(ParseBoolean(value), put, "yes or no");
    case FieldKind::kChar:
    case FieldKind::kText:
      return StoreText(image, field, value);
    case FieldKind::kByte:
    case FieldKind::kWord:
    case FieldKind::kSignedWord:
    case FieldKind::kLong:
      break;
  }
  return Store(NumberInRange(value, field.kind), put, NumberWanted(field.kind));
}

std::string FieldName(const RecordField& field, std::size_t index) {
  std::string name(field.name);
  // `index` counts from 0 and the name from 1, so index 0 of a repeated PagingStart gives
  // `PagingStart.1`; a field with one copy ignores it.
  if (field.count > 1) {
    // Appended piece by piece: GCC 12 at -O3 takes "." + std::string for an overlapping copy.
    name += '.';
    name += std::to_string(index + 1);
  }
  return name;
}

}  // namespace kevo
