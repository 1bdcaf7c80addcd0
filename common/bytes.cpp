/*
 * Builds and splits little-endian numbers one byte at a time, so the result does not depend on the
 * host's byte order or on alignment. The unsigned and string helpers first narrow the image to
 * their own field, and the signed ones go through the unsigned ones. The caller must pass an
 * offset at which the whole field fits, as std::span's subspan does not promise a check.
 */
#include "common/bytes.h"

#include <algorithm>

namespace kevo {

std::uint16_t GetU16(ByteView image, std::size_t offset) {
  ByteView field = image.subspan(offset, 2);
  return static_cast<std::uint16_t>(field[0] | (field[1] << 8));
}

std::uint32_t GetU32(ByteView image, std::size_t offset) {
  ByteView field = image.subspan(offset, 4);
  // Bytes are widened to 32 unsigned bits before the shift; as an int, a top byte of 0x80 or more
  // would reach the sign bit.
  return static_cast<std::uint32_t>(field[0]) | (static_cast<std::uint32_t>(field[1]) << 8) |
         (static_cast<std::uint32_t>(field[2]) << 16) |
         (static_cast<std::uint32_t>(field[3]) << 24);
}

std::int32_t GetI32(ByteView image, std::size_t offset) {
  return static_cast<std::int32_t>(GetU32(image, offset));
}

void PutU16(ByteSpan image, std::size_t offset, std::uint16_t value) {
  ByteSpan field = image.subspan(offset, 2);
  field[0] = static_cast<std::uint8_t>(value);
  field[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(ByteSpan image, std::size_t offset, std::uint32_t value) {
  ByteSpan field = image.subspan(offset, 4);
  for (int i = 0; i < 4; ++i) field[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutI32(ByteSpan image, std::size_t offset, std::int32_t value) {
  PutU32(image, offset, static_cast<std::uint32_t>(value));
}

std::string GetShortString(ByteView image, std::size_t offset, std::size_t capacity) {
  ByteView field = image.subspan(offset, ShortStringSize(capacity));
  std::size_t length = std::min<std::size_t>(field[0], capacity);
  return std::string(reinterpret_cast<const char*>(field.data() + 1), length);
}

void PutShortString(ByteSpan image, std::size_t offset, std::size_t capacity,
                    std::string_view text) {
  ByteSpan field = image.subspan(offset, ShortStringSize(capacity));
  // The bound of 255 keeps the length within its single byte when the capacity is larger.
  std::size_t length = std::min({text.size(), capacity, std::size_t{255}});
  field[0] = static_cast<std::uint8_t>(length);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), length, field.data() + 1);
}

}  // namespace kevo
