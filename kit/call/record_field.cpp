/*
 * Moves one field at a time between a record's byte image and a typed value. The simple getters
 * and putters use only the field's offset, and text also its capacity, so the caller picks the
 * function that matches the kind, and a repeated field must go through At() first or copy 0 is
 * used. The two number functions at the end choose among these by kind, and the writing one first
 * fits the value to the range that NumberRangeOf gives.
 */
#include "kit/call/record_field.h"

#include <algorithm>
#include <limits>

namespace kevo {

std::uint8_t GetByteField(ByteView image, const RecordField& field) {
  return image[field.offset];
}

bool GetBooleanField(ByteView image, const RecordField& field) {
  return image[field.offset] != 0;
}

std::uint16_t GetWordField(ByteView image, const RecordField& field) {
  return GetU16(image, field.offset);
}

std::int16_t GetSignedWordField(ByteView image, const RecordField& field) {
  // The cast keeps the 16 bits and reads them as two's complement: 0xFFFE becomes -2.
  return static_cast<std::int16_t>(GetU16(image, field.offset));
}

std::int32_t GetLongField(ByteView image, const RecordField& field) {
  return GetI32(image, field.offset);
}

std::string GetTextField(ByteView image, const RecordField& field) {
  return GetShortString(image, field.offset, field.capacity);
}

void PutByteField(ByteSpan image, const RecordField& field, std::uint8_t value) {
  image[field.offset] = value;
}

void PutBooleanField(ByteSpan image, const RecordField& field, bool value) {
  // True is stored as 1 whatever the byte was before, so copying a boolean that was read from a 7
  // writes 1.
  image[field.offset] = value ? 1 : 0;
}

void PutWordField(ByteSpan image, const RecordField& field, std::uint16_t value) {
  PutU16(image, field.offset, value);
}

void PutSignedWordField(ByteSpan image, const RecordField& field, std::int16_t value) {
  PutU16(image, field.offset, static_cast<std::uint16_t>(value));
}

void PutLongField(ByteSpan image, const RecordField& field, std::int32_t value) {
  PutI32(image, field.offset, value);
}

void PutTextField(ByteSpan image, const RecordField& field, std::string_view text) {
  PutShortString(image, field.offset, field.capacity, text);
}

template <typename Number>
constexpr NumberRange RangeOf() {
  return {std::numeric_limits<Number>::min(), std::numeric_limits<Number>::max()};
}

NumberRange NumberRangeOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::kBoolean:
      return {0, 1};
    case FieldKind::kWord:
      return RangeOf<std::uint16_t>();
    case FieldKind::kSignedWord:
      return RangeOf<std::int16_t>();
    case FieldKind::kLong:
      return RangeOf<std::int32_t>();
    // Naming these kinds instead of using a default lets a compiler that checks switches point
    // here when a kind is added.
    case FieldKind::kByte:
    case FieldKind::kChar:
    case FieldKind::kFlags:
    case FieldKind::kText:
      break;
  }
  return RangeOf<std::uint8_t>();
}

std::int64_t GetNumberField(ByteView image, const RecordField& field) {
  switch (field.kind) {
    case FieldKind::kBoolean:
      return GetBooleanField(image, field);
    case FieldKind::kWord:
      return GetWordField(image, field);
    case FieldKind::kSignedWord:
      return GetSignedWordField(image, field);
    case FieldKind::kLong:
      return GetLongField(image, field);
    case FieldKind::kByte:
    case FieldKind::kChar:
    case FieldKind::kFlags:
    case FieldKind::kText:
      break;
  }
  return GetByteField(image, field);
}

void PutNumberField(ByteSpan image, const RecordField& field, std::int64_t value) {
  // Booleans must leave before the clamp: -5 would be clamped to 0 and stored as false, though it
  // counts as true.
  if (field.kind == FieldKind::kBoolean) {
    PutBooleanField(image, field, value != 0);
    return;
  }
  const NumberRange range = NumberRangeOf(field.kind);
  // Without the clamp the narrowing casts below would wrap: 70000 put into a word would be stored
  // as 4464 instead of 65535.
  const std::int64_t fitted = std::clamp(value, range.lowest, range.highest);
  switch (field.kind) {
    case FieldKind::kWord:
      PutWordField(image, field, static_cast<std::uint16_t>(fitted));
      return;
    case FieldKind::kSignedWord:
      PutSignedWordField(image, field, static_cast<std::int16_t>(fitted));
      return;
    case FieldKind::kLong:
      PutLongField(image, field, static_cast<std::int32_t>(fitted));
      return;
    case FieldKind::kBoolean:
    case FieldKind::kByte:
    case FieldKind::kChar:
    case FieldKind::kFlags:
    case FieldKind::kText:
      break;
  }
  PutByteField(image, field, static_cast<std::uint8_t>(fitted));
}

}  // namespace kevo
