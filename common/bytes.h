// Little-endian numbers and short strings inside fixed-layout byte images. Every record layout of
// the kit and of the item datafile reads and writes its fields through these helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kevo {

using ByteView = std::span<const std::uint8_t>;
using ByteSpan = std::span<std::uint8_t>;

std::uint16_t GetU16(ByteView image, std::size_t offset);
std::uint32_t GetU32(ByteView image, std::size_t offset);
std::int32_t GetI32(ByteView image, std::size_t offset);
void PutU16(ByteSpan image, std::size_t offset, std::uint16_t value);
void PutU32(ByteSpan image, std::size_t offset, std::uint32_t value);
void PutI32(ByteSpan image, std::size_t offset, std::int32_t value);

// Bytes a short string of the given capacity takes in a record: the length byte and the
// characters.
constexpr std::size_t ShortStringSize(std::size_t capacity) {
  return capacity + 1;
}

// The text of a short string field. A length byte above the capacity (a damaged record) counts as
// the capacity, so a read never leaves the field.
std::string GetShortString(ByteView image, std::size_t offset, std::size_t capacity);

// Stores the text, cut to the capacity. The character bytes after the new length keep their
// values, as a record field assignment leaves them.
void PutShortString(ByteSpan image, std::size_t offset, std::size_t capacity,
                    std::string_view text);

}  // namespace kevo
