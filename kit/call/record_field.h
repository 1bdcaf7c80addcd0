// Fixed-layout records of the BBS's files as byte images. Each field is described once, by name,
// offset and kind; the record's typed accessors and the sysop tool's listing and editing of a
// record both work from these descriptions, so a layout is written down in one place only. Bytes
// that no field names stay as they were read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace kevo {

enum class FieldKind : std::uint8_t {
  kByte,        // 8-bit unsigned number
  kChar,        // one character
  kBoolean,     // one byte, non-zero is true; written as 0 or 1
  kFlags,       // 8 flag bits, bit 0 first
  kWord,        // 16-bit unsigned, little-endian
  kSignedWord,  // 16-bit signed, little-endian
  kLong,        // 32-bit signed, little-endian
  kText,        // short string: a length byte and `capacity` characters
};

struct RecordField {
  std::string_view name;
  std::size_t offset = 0;
  FieldKind kind = FieldKind::kByte;
  std::size_t capacity = 0;  // characters of a kText field
  std::size_t count = 1;     // a repeated field: `count` copies...
  std::size_t stride = 0;    // ...this many bytes apart

  // Bytes that one copy of the field takes.
  constexpr std::size_t Size() const {
    switch (kind) {
      case FieldKind::kWord:
      case FieldKind::kSignedWord:
        return 2;
      case FieldKind::kLong:
        return 4;
      case FieldKind::kText:
        return ShortStringSize(capacity);
      default:
        return 1;
    }
  }
  // The copy with the given 0-based index of a repeated field.
  constexpr RecordField At(std::size_t index) const {
    RecordField copy = *this;
    copy.offset = offset + index * stride;
    copy.count = 1;
    return copy;
  }
};

constexpr RecordField ByteField(std::string_view name, std::size_t offset) {
  return {name, offset, FieldKind::kByte};
}
constexpr RecordField CharField(std::string_view name, std::size_t offset) {
  return {name, offset, FieldKind::kChar};
}
constexpr RecordField BooleanField(std::string_view name, std::size_t offset) {
  return {name, offset, FieldKind::kBoolean};
}
constexpr RecordField FlagsField(std::string_view name, std::size_t offset, std::size_t count = 1) {
  return {name, offset, FieldKind::kFlags, 0, count, 1};
}
constexpr RecordField WordField(std::string_view name, std::size_t offset) {
  return {name, offset, FieldKind::kWord};
}
constexpr RecordField SignedWordField(std::string_view name, std::size_t offset) {
  return {name, offset, FieldKind::kSignedWord};
}
constexpr RecordField LongField(std::string_view name, std::size_t offset) {
  return {name, offset, FieldKind::kLong};
}
constexpr RecordField TextField(std::string_view name, std::size_t offset, std::size_t capacity,
                                std::size_t count = 1) {
  return {name, offset, FieldKind::kText, capacity, count, ShortStringSize(capacity)};
}

// True when every copy of every field lies inside a record of `size` bytes and no two overlap:
// the layout tables are checked by the compiler.
template <std::size_t M>
constexpr bool FieldsFitWithoutOverlap(const std::array<RecordField, M>& fields, std::size_t size) {
  auto end_of = [](const RecordField& f) { return f.offset + (f.count - 1) * f.stride + f.Size(); };
  for (std::size_t i = 0; i < M; ++i) {
    if (end_of(fields[i]) > size) return false;
    for (std::size_t j = i + 1; j < M; ++j) {
      if (fields[i].offset < end_of(fields[j]) && fields[j].offset < end_of(fields[i]))
        return false;
    }
  }
  return true;
}

// Field access on a byte image; the field must lie inside the image.
std::uint8_t GetByteField(ByteView image, const RecordField& field);
bool GetBooleanField(ByteView image, const RecordField& field);
std::uint16_t GetWordField(ByteView image, const RecordField& field);
std::int16_t GetSignedWordField(ByteView image, const RecordField& field);
std::int32_t GetLongField(ByteView image, const RecordField& field);
std::string GetTextField(ByteView image, const RecordField& field);
void PutByteField(ByteSpan image, const RecordField& field, std::uint8_t value);
void PutBooleanField(ByteSpan image, const RecordField& field, bool value);
void PutWordField(ByteSpan image, const RecordField& field, std::uint16_t value);
void PutSignedWordField(ByteSpan image, const RecordField& field, std::int16_t value);
void PutLongField(ByteSpan image, const RecordField& field, std::int32_t value);
// Cuts the text to the field's capacity.
void PutTextField(ByteSpan image, const RecordField& field, std::string_view text);

// The numbers that a field of each kind but kText holds: a boolean 0 or 1, a character or a flag
// byte its byte.
struct NumberRange {
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
};
NumberRange NumberRangeOf(FieldKind kind);
// A field of any kind but kText as a number, so that a tool reads, compares and copies fields of
// every kind alike.
std::int64_t GetNumberField(ByteView image, const RecordField& field);
// A number that does not fit the field takes the nearest value that does; a boolean takes any
// number but 0 as true.
void PutNumberField(ByteSpan image, const RecordField& field, std::int64_t value);

// A record of N bytes, zero until something is read into it.
template <std::size_t N>
class RecordImage {
 public:
  static constexpr std::size_t kSize = N;

  ByteSpan Bytes() { return bytes_; }
  ByteView Bytes() const { return bytes_; }
  void Clear() { bytes_.fill(0); }

 protected:
  std::uint8_t Byte(const RecordField& f) const { return GetByteField(bytes_, f); }
  char Char(const RecordField& f) const { return static_cast<char>(GetByteField(bytes_, f)); }
  bool Boolean(const RecordField& f) const { return GetBooleanField(bytes_, f); }
  std::uint16_t Word(const RecordField& f) const { return GetWordField(bytes_, f); }
  std::int16_t SignedWord(const RecordField& f) const { return GetSignedWordField(bytes_, f); }
  std::int32_t Long(const RecordField& f) const { return GetLongField(bytes_, f); }
  std::string Text(const RecordField& f) const { return GetTextField(bytes_, f); }

  void SetByte(const RecordField& f, std::uint8_t v) { PutByteField(bytes_, f, v); }
  void SetChar(const RecordField& f, char v) {
    PutByteField(bytes_, f, static_cast<std::uint8_t>(v));
  }
  void SetBoolean(const RecordField& f, bool v) { PutBooleanField(bytes_, f, v); }
  void SetWord(const RecordField& f, std::uint16_t v) { PutWordField(bytes_, f, v); }
  void SetSignedWord(const RecordField& f, std::int16_t v) { PutSignedWordField(bytes_, f, v); }
  void SetLong(const RecordField& f, std::int32_t v) { PutLongField(bytes_, f, v); }
  void SetText(const RecordField& f, std::string_view v) { PutTextField(bytes_, f, v); }

 private:
  std::array<std::uint8_t, N> bytes_{};
};

}  // namespace kevo
