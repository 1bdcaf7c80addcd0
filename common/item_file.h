// The item datafile (".BM"): a 243-byte header, ItemCount index entries of 6 bytes from offset
// 243, then the texts area. Each item's question and answer characters stand back to back in the
// texts area, without length bytes or separators; '|' inside a text marks a line break. All
// numbers are little-endian, texts are cp437 as they stand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace kevo {

struct Date;
struct TimeOfDay;

inline constexpr std::string_view kItemFileMagic = "Zandercraft Brainy Muffins 1.0";
constexpr std::uint8_t kItemFileEofMark = 0x1A;
constexpr std::size_t kItemFileHeaderSize = 243;
constexpr std::size_t kItemIndexEntrySize = 6;
constexpr std::size_t kItemLabelCapacity = 50;
constexpr std::size_t kItemTextCapacity = 255;

// File offset of index entry k.
constexpr std::int64_t ItemIndexEntryOffset(std::uint32_t k) {
  return static_cast<std::int64_t>(kItemFileHeaderSize) +
         static_cast<std::int64_t>(kItemIndexEntrySize) * k;
}

// The header as its byte image. Label setters cut to 50 characters.
class ItemFileHeader {
 public:
  std::array<std::uint8_t, kItemFileHeaderSize> bytes{};

  bool HasMagic() const;  // the first 30 bytes are the magic, byte for byte
  void SetMagic();        // the magic and the end-of-text mark after it
  std::uint8_t EofMark() const { return bytes[30]; }

  std::string SourceLabel() const { return Label(kSourceLabelOffset); }
  std::uint32_t Created() const { return GetU32(bytes, 82); }
  std::uint16_t ItemCount() const { return GetU16(bytes, 86); }
  std::uint16_t NextItem() const { return GetU16(bytes, 88); }
  std::string QuestionHeading() const { return Label(kQuestionHeadingOffset); }
  std::string AnswerHeading() const { return Label(kAnswerHeadingOffset); }
  std::string PressKeyLine() const { return Label(kPressKeyLineOffset); }

  void SetSourceLabel(std::string_view text) { SetLabel(kSourceLabelOffset, text); }
  void SetCreated(std::uint32_t packed) { PutU32(bytes, 82, packed); }
  void SetItemCount(std::uint16_t count) { PutU16(bytes, 86, count); }
  void SetNextItem(std::uint16_t item) { PutU16(bytes, 88, item); }
  void SetQuestionHeading(std::string_view text) { SetLabel(kQuestionHeadingOffset, text); }
  void SetAnswerHeading(std::string_view text) { SetLabel(kAnswerHeadingOffset, text); }
  void SetPressKeyLine(std::string_view text) { SetLabel(kPressKeyLineOffset, text); }

  static constexpr std::size_t kSourceLabelOffset = 31;
  static constexpr std::size_t kQuestionHeadingOffset = 90;
  static constexpr std::size_t kAnswerHeadingOffset = 141;
  static constexpr std::size_t kPressKeyLineOffset = 192;

 private:
  std::string Label(std::size_t offset) const {
    return GetShortString(bytes, offset, kItemLabelCapacity);
  }
  void SetLabel(std::size_t offset, std::string_view text) {
    PutShortString(bytes, offset, kItemLabelCapacity, text);
  }
};

class ItemIndexEntry {
 public:
  std::array<std::uint8_t, kItemIndexEntrySize> bytes{};

  std::int32_t TextOffset() const { return GetI32(bytes, 0); }
  std::uint8_t QuestionLength() const { return bytes[4]; }
  std::uint8_t AnswerLength() const { return bytes[5]; }
  void SetTextOffset(std::int32_t offset) { PutI32(bytes, 0, offset); }
  void SetQuestionLength(std::uint8_t length) { bytes[4] = length; }
  void SetAnswerLength(std::uint8_t length) { bytes[5] = length; }
};

// The packed DOS date and time: the time word low (hour, minute, seconds / 2), the date word high
// (year - 1980, month, day). Years outside 1980 to 2107 are held at the nearest end.
std::uint32_t PackDosDateTime(const Date& date, const TimeOfDay& time);

// The datafile's name for a source or door argument: the file name (after the last '/' or '\')
// loses everything from its first '.', and ".BM" is appended; 'D:\BBS.DIR\ITEMS.TXT' gives
// 'D:\BBS.DIR\ITEMS.BM'. Names are held with a capacity of 127 characters; a longer one loses
// characters before the extension, never the extension.
std::string ItemDataFileName(std::string_view name);

// What is wrong with a whole datafile image against the rules every compiled file keeps (magic
// and end mark, 1 <= ItemCount, NextItem < ItemCount, index and texts inside the file, labels of
// at most 50 characters); empty when nothing is.
std::string ItemFileProblem(ByteView file);

}  // namespace kevo
