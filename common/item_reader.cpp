#include "common/item_reader.h"

#include <optional>
#include <string>
#include <utility>

#include "common/program_end.h"
#include "platform/files.h"

namespace kevo {
namespace {

constexpr int kSilentEnd = 0;
constexpr std::string_view kDamaged = "damaged";

// Why a read of the buffer's size at the current position did not fill it; nothing when it did.
std::optional<std::string> ShortRead(const IoResult& result, std::size_t wanted) {
  if (!result.ok()) return FileErrorText(result.error);
  if (result.count < wanted) return std::string(kDamaged);
  return std::nullopt;
}

}  // namespace

void ItemReaderEnds::End(int exit_code) {
  EndProgram(exit_code);
}

namespace {

// Never returns: End does not.
void EndUnusable(ItemReaderEnds& ends, std::string_view path, std::string_view reason) {
  ends.Unusable(path, reason);
  ends.End(kSilentEnd);
}

}  // namespace

NextItemRead ReadNextItem(Files& files, std::string_view path, ItemReaderEnds& ends) {
  // Read/write in the compatibility mode: no lock, as several nodes share the file.
  OpenResult opened = files.Open(
      path, OpenMode{Access::kReadWrite, Share::kCompatibility, Disposition::kOpenExisting, false});
  if (!opened.ok()) EndUnusable(ends, path, FileErrorText(opened.error));
  File& file = *opened.file;

  NextItemRead item;
  ItemFileHeader& header = item.Header;
  // Bytes a short read leaves unfilled stay zero for the magic's comparison.
  IoResult header_read = file.Read(header.bytes);
  if (!header_read.ok()) EndUnusable(ends, path, FileErrorText(header_read.error));
  if (!header.HasMagic()) {
    ends.WriteLine(kNotADatafileLine);
    EndUnusable(ends, path, "not a BrainyMuffins datafile");
  }
  if (auto problem = ShortRead(header_read, header.bytes.size())) EndUnusable(ends, path, *problem);
  if (header.ItemCount() == 0) EndUnusable(ends, path, "no items");

  std::uint16_t shown = header.NextItem() < header.ItemCount() ? header.NextItem() : 0;
  ItemIndexEntry entry;
  if (file.Seek(ItemIndexEntryOffset(shown)) != 0) EndUnusable(ends, path, kDamaged);
  if (auto problem = ShortRead(file.Read(entry.bytes), entry.bytes.size()))
    EndUnusable(ends, path, *problem);
  if (file.Seek(entry.TextOffset()) != 0) EndUnusable(ends, path, kDamaged);
  for (auto [text, length] : {std::pair{&item.Question, entry.QuestionLength()},
                              std::pair{&item.Answer, entry.AnswerLength()}}) {
    if (auto problem = ShortRead(file.ReadText(*text, length), length))
      EndUnusable(ends, path, *problem);
  }

  header.SetNextItem(static_cast<std::uint16_t>((shown + 1u) % header.ItemCount()));
  FileError written = file.Seek(0);
  if (written == 0) written = file.Write(header.bytes).error;
  if (written == 0) written = file.Close();
  if (written != 0) EndUnusable(ends, path, FileErrorText(written));
  return item;
}

}  // namespace kevo
