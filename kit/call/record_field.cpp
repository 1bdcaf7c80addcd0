/*
 * Gets or puts one field of a record image at the field's offset, passing a text field's capacity
 * on as well. None of these functions looks at the field's kind, so the caller must choose the one
 * that matches it. Count and stride are ignored too: a copy of a repeated field has to be picked
 * with At() first, or copy 0 is used.
 */
#include "kit/call/record_field.h"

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
  // The cast keeps the 16 bits and only changes their meaning: 0xFFFE becomes -2.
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

}  // namespace kevo
