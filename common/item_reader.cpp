#include "common/item_reader.h"

#include "common/program_end.h"
#include "platform/files.h"

namespace kevo {
namespace {

constexpr int kSilentEnd = 0;

// Fills the buffer from the current position; false unless every byte was read.
bool ReadWhole(File& file, std::span<std::uint8_t> buffer) {
  IoResult result = file.Read(buffer);
  return result.ok() && result.count == buffer.size();
}

bool ReadText(File& file, std::size_t length, std::string& text) {
  IoResult result = file.ReadText(text, length);
  return result.ok() && result.count == length;
}

}  // namespace

void ItemReaderEnds::End(int exit_code) {
  EndProgram(exit_code);
}

NextItemRead ReadNextItem(Files& files, std::string_view path, ItemReaderEnds& ends) {
  // Read/write in the compatibility mode: no lock, as several nodes share the file.
  OpenResult opened = files.Open(
      path, OpenMode{Access::kReadWrite, Share::kCompatibility, Disposition::kOpenExisting, false});
  if (!opened.ok()) ends.End(kSilentEnd);
  File& file = *opened.file;

  NextItemRead item;
  ItemFileHeader& header = item.Header;
  // Bytes a short read leaves unfilled stay zero for the magic's comparison.
  bool header_read = ReadWhole(file, header.bytes);
  if (!header.HasMagic()) {
    ends.WriteLine(kNotADatafileLine);
    ends.End(kSilentEnd);
  }
  if (!header_read || header.ItemCount() == 0) ends.End(kSilentEnd);

  std::uint16_t shown = header.NextItem() < header.ItemCount() ? header.NextItem() : 0;
  ItemIndexEntry entry;
  if (file.Seek(ItemIndexEntryOffset(shown)) != 0 || !ReadWhole(file, entry.bytes) ||
      file.Seek(entry.TextOffset()) != 0 ||
      !ReadText(file, entry.QuestionLength(), item.Question) ||
      !ReadText(file, entry.AnswerLength(), item.Answer)) {
    ends.End(kSilentEnd);
  }

  header.SetNextItem(static_cast<std::uint16_t>((shown + 1u) % header.ItemCount()));
  if (file.Seek(0) != 0 || !file.Write(header.bytes).ok() || file.Close() != 0) {
    ends.End(kSilentEnd);
  }
  return item;
}

}  // namespace kevo
