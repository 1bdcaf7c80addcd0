/*
 * Reads the item whose turn it is from a datafile and moves the file's NextItem on by one. The
 * steps run in file order: header, index entry, texts, and only then the header is written back,
 * so a file found unusable on the way is left unchanged. Every failure goes through EndUnusable,
 * which reports the reason and ends the program, so a caller that gets an item back can use it
 * without checking for errors.
 */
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
std::optional<std::string> ShortRead(ItemDatafile& file, std::span<std::uint8_t> buffer) {
  std::size_t count = 0;
  if (int error = file.Read(buffer, count)) return FileErrorText(error);
  // Fewer bytes without an error mean that the file ends too early.
  if (count < buffer.size()) return std::string(kDamaged);
  return std::nullopt;
}

// A file of the files port as the reader takes it.
class PortDatafile final : public ItemDatafile {
 public:
  // After a failed open only OpenError may be called; ReadNextItem asks it before anything else.
  explicit PortDatafile(OpenResult opened) : opened_(std::move(opened)) {}
  int OpenError() const override { return opened_.error; }
  int Read(std::span<std::uint8_t> buffer, std::size_t& count) override {
    const IoResult result = opened_.file->Read(buffer);
    count = result.count;
    return result.error;
  }
  int Seek(std::int64_t position) override { return opened_.file->Seek(position); }
  int Write(std::span<const std::uint8_t> bytes) override {
    return opened_.file->Write(bytes).error;
  }
  int Close() override { return opened_.file->Close(); }

 private:
  OpenResult opened_;
};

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
  PortDatafile file(files.Open(path, OpenMode{Access::kReadWrite, Share::kCompatibility,
                                              Disposition::kOpenExisting, false}));
  return ReadNextItem(file, path, ends);
}

NextItemRead ReadNextItem(ItemDatafile& file, std::string_view path, ItemReaderEnds& ends) {
  if (int error = file.OpenError()) EndUnusable(ends, path, FileErrorText(error));

  NextItemRead item;
  ItemFileHeader& header = item.Header;
  // Bytes a short read leaves unfilled stay zero for the magic's comparison.
  std::size_t header_count = 0;
  if (int error = file.Read(header.bytes, header_count)) {
    EndUnusable(ends, path, FileErrorText(error));
  }
  // The magic is tested before the length: an empty file is reported as no datafile, one cut off
  // after the magic as damaged.
  if (!header.HasMagic()) {
    ends.WriteLine(kNotADatafileLine);
    EndUnusable(ends, path, "not a BrainyMuffins datafile");
  }
  if (header_count < header.bytes.size()) EndUnusable(ends, path, kDamaged);
  // This also keeps the remainder below from dividing by zero.
  if (header.ItemCount() == 0) EndUnusable(ends, path, "no items");

  // A NextItem outside the index starts again at item 0.
  std::uint16_t shown = header.NextItem() < header.ItemCount() ? header.NextItem() : 0;
  ItemIndexEntry entry;
  if (file.Seek(ItemIndexEntryOffset(shown)) != 0) EndUnusable(ends, path, kDamaged);
  if (auto problem = ShortRead(file, entry.bytes)) EndUnusable(ends, path, *problem);
  if (file.Seek(entry.TextOffset()) != 0) EndUnusable(ends, path, kDamaged);
  // The answer follows the question directly, so one seek serves both reads. A length of 0 gives
  // an empty text and is not an error.
  for (auto [text, length] : {std::pair{&item.Question, entry.QuestionLength()},
                              std::pair{&item.Answer, entry.AnswerLength()}}) {
    text->assign(length, '\0');
    std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(text->data()), length);
    if (auto problem = ShortRead(file, bytes)) EndUnusable(ends, path, *problem);
  }

  // With 5 items, item 4 is followed by 0; a stale NextItem of 9 shows item 0 and stores 1.
  header.SetNextItem(static_cast<std::uint16_t>((shown + 1u) % header.ItemCount()));
  // The first failing step skips the rest. An error from Close counts too, and then the item is
  // not returned although its texts were read.
  int written = file.Seek(0);
  if (written == 0) written = file.Write(header.bytes);
  if (written == 0) written = file.Close();
  if (written != 0) EndUnusable(ends, path, FileErrorText(written));
  return item;
}

}  // namespace kevo
