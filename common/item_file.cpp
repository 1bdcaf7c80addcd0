/*
 * Fills and checks the parts of an item datafile: the magic, the packed date and time, the file's
 * name and the validity of a whole image. ItemFileProblem copies the header and then the index
 * entries out of the image, and its checks run in an order that lets later ones rely on earlier
 * ones. The first broken rule decides the text returned.
 */
#include "common/item_file.h"

#include <algorithm>

#include "common/text.h"
#include "platform/clock.h"

namespace kevo {

bool ItemFileHeader::HasMagic() const {
  return std::equal(
      kItemFileMagic.begin(), kItemFileMagic.end(), bytes.begin(),
      [](char magic, std::uint8_t byte) { return static_cast<std::uint8_t>(magic) == byte; });
}

void ItemFileHeader::SetMagic() {
  std::copy(kItemFileMagic.begin(), kItemFileMagic.end(), bytes.begin());
  bytes[kItemFileMagic.size()] = kItemFileEofMark;
}

std::uint32_t PackDosDateTime(const Date& date, const TimeOfDay& time) {
  // Clamping keeps the year within its 7 bits: 2026 is stored as 46, 1970 as 0 and 2107 as 127.
  unsigned year = std::clamp<unsigned>(date.year, 1980, 2107) - 1980;
  unsigned date_word = (year << 9) | ((date.month & 0x0Fu) << 5) | (date.day & 0x1Fu);
  unsigned time_word =
      ((time.hour & 0x1Fu) << 11) | ((time.minute & 0x3Fu) << 5) | ((time.second / 2u) & 0x1Fu);
  return (static_cast<std::uint32_t>(date_word) << 16) | time_word;
}

constexpr std::string_view kExtension = ".BM";

std::string ItemDataFileName(std::string_view name) {
  std::string held = CutTo(name, 127);
  std::size_t file_name = held.find_last_of("/\\");
  file_name = file_name == std::string::npos ? 0 : file_name + 1;
  // The search starts after the last separator, so a dot in a directory name is kept.
  std::size_t dot = held.find('.', file_name);
  if (dot != std::string::npos) held.resize(dot);
  // The extension always fits, so that the datafile's name never loses it.
  return CutTo(held, 127 - kExtension.size()) + std::string(kExtension);
}

std::string ItemFileProblem(ByteView file) {
  if (file.size() < kItemFileHeaderSize) return "file shorter than its header";
  ItemFileHeader header;
  std::copy_n(file.begin(), kItemFileHeaderSize, header.bytes.begin());
  if (!header.HasMagic()) return "magic differs";
  if (header.EofMark() != kItemFileEofMark) return "end-of-text mark missing";
  if (header.ItemCount() == 0) return "no items";
  if (header.NextItem() >= header.ItemCount()) return "NextItem not below ItemCount";
  for (std::size_t offset :
       {ItemFileHeader::kSourceLabelOffset, ItemFileHeader::kQuestionHeadingOffset,
        ItemFileHeader::kAnswerHeadingOffset, ItemFileHeader::kPressKeyLineOffset}) {
    if (header.bytes[offset] > kItemLabelCapacity) return "label longer than 50 characters";
  }
  // The offset one past the last index entry is where the texts area starts: 243 + 6 * 2 = 255 for
  // two items.
  std::int64_t texts = ItemIndexEntryOffset(header.ItemCount());
  std::int64_t size = static_cast<std::int64_t>(file.size());
  if (texts > size) return "index beyond the end of the file";
  for (std::uint32_t k = 0; k < header.ItemCount(); ++k) {
    ItemIndexEntry entry;
    std::copy_n(file.begin() + ItemIndexEntryOffset(k), kItemIndexEntrySize, entry.bytes.begin());
    // The sum is taken in 64 bits, so an offset near the 32-bit limit cannot wrap to a small value
    // and pass.
    std::int64_t end = static_cast<std::int64_t>(entry.TextOffset()) + entry.QuestionLength() +
                       entry.AnswerLength();
    if (entry.TextOffset() < texts || end > size) {
      return "texts of item " + std::to_string(k) + " outside the texts area";
    }
  }
  return {};
}

}  // namespace kevo
