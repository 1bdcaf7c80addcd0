/*
 * Turns one BBS file into a text listing. ShowBbsFile settles the layout from the upper-cased file
 * name before it opens anything. A language text file or the DorInfo file is then read piece by
 * piece from the open File, while a record file is first read into memory and cut into fields by
 * its RecordSection. Content that does not fit its layout becomes a `#` line in the listing; an
 * unknown name, a failed open or a failed read of a record file becomes a Reason.
 */
#include "tools/bbs/show.h"

#include <vector>

#include "common/text.h"
#include "kit/call/bbs_file.h"
#include "kit/call/drop_files.h"
#include "kit/control/language.h"
#include "platform/files.h"
#include "tools/bbs/description.h"
#include "tools/bbs/field_text.h"

namespace kevo {

namespace {

// The record must cover every field of the layout: ShowOneRecord resizes its bytes for that, and
// ShowRecords passes only whole records.
std::string FieldLines(ByteView record, std::span<const RecordField> fields) {
  std::string lines;
  for (const RecordField& field : fields) {
    for (std::size_t i = 0; i < field.count; ++i) {
      lines += FieldName(field, i) + " = " + FieldValueText(record, field.At(i)) + "\n";
    }
  }
  return lines;
}

std::string Header(std::string_view name) {
  std::string header(1, '[');  // built in place: GCC 12 at -O3 misreads "[" + std::string
  header += name;
  header += "]\n";
  return header;
}

// The file's bytes, up to about the limit; nothing on a read error.
std::optional<std::vector<std::uint8_t>> ReadAll(File& file, std::size_t limit) {
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 4096> buffer{};
  // The limit is tested only between reads, so the result can run past it: with a limit of 5000, a
  // second read after 4096 bytes may bring the total to 8192. Callers cut the excess off.
  while (bytes.size() < limit) {
    IoResult read = file.Read(buffer);
    if (!read.ok()) return std::nullopt;
    if (read.count == 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + read.count);
  }
  return bytes;
}

std::string ShowOneRecord(const RecordSection& section, std::vector<std::uint8_t> bytes,
                          std::int64_t file_size) {
  std::string listing = Header(section.name);
  // Compares the size the file reports, not bytes.size(), since reading stopped near the limit and
  // cannot tell how long the file is.
  if (file_size != static_cast<std::int64_t>(section.record_size)) {
    listing += "# " + std::to_string(file_size) + " bytes; the kit reads the first " +
               std::to_string(section.record_size) + ", zeros beyond the end of a shorter file\n";
  }
  // Does two jobs: drops what ReadAll took beyond the record, and fills a short file up with
  // zeros.
  bytes.resize(section.record_size);
  return listing + FieldLines(bytes, section.fields);
}

std::string ShowRecords(const RecordSection& section, const std::vector<std::uint8_t>& bytes) {
  std::string listing;
  // With records of 100 bytes, a file of 250 gives two whole records and a rest of 50. The record
  // size must not be zero.
  std::size_t whole = bytes.size() / section.record_size;
  for (std::size_t r = 0; r < whole; ++r) {
    ByteView record(bytes.data() + r * section.record_size, section.record_size);
    listing += Header(section.name) + FieldLines(record, section.fields);
  }
  if (std::size_t rest = bytes.size() % section.record_size) {
    listing += "# the file ends in a partial record of " + std::to_string(rest) + " bytes\n";
  }
  if (whole == 0) listing += "# no records\n";
  return listing;
}

std::string ShowTextFile(File& file, std::string_view name) {
  std::string listing = Header(name);
  std::array<std::uint8_t, 2> count_bytes{};
  if (ReadIntoImage(file, count_bytes) != count_bytes.size()) {
    return listing + "# shorter than its number of texts (the kit stops with a read error)\n";
  }
  std::uint16_t count = GetU16(count_bytes, 0);
  listing += "TextCount = " + std::to_string(count) + "\n";
  // The test for 0 ends the loop when count is 65535: n <= count then holds for every 16-bit n,
  // and ++n wraps from 65535 to 0.
  for (std::uint16_t n = 1; n != 0 && n <= count; ++n) {
    std::optional<RalText> text = ReadRalText(file, n, count);
    std::string number = std::to_string(n);
    if (!text) {
      listing += "# text " + number + " cannot be read: the kit gives an empty text\n";
      continue;
    }
    if (!text->characters.empty()) {
      listing += "Text." + number + " = " + EscapeText(text->characters) + "\n";
    }
    if (text->attribute != 0) {
      listing += "Attribute." + number + " = " + std::to_string(text->attribute) + "\n";
    }
  }
  return listing;
}

std::string ShowDorInfo(File& file) {
  std::string listing = Header("DorInfo1.Def");
  std::optional<std::uint8_t> port = ReadDorInfoPort(file);
  if (!port) return listing + "# no port digit on line 4: the kit keeps port 0\n";
  return listing + "ComPortNumber = " + std::to_string(*port) + "\n";
}

}  // namespace

ValueOrReason<std::string> ShowBbsFile(Files& files, std::string_view path) {
  std::string name = UpperCase(FileNamePart(path));
  // The length test keeps size() - 4 from wrapping on a short name, and a bare ".RAL" does not
  // count as a text file.
  bool text_file = name.size() > 4 && name.substr(name.size() - 4) == ".RAL";
  const RecordSection* section = FindRecordSection(name);
  if (!text_file && section == nullptr && name != "DORINFO1.DEF") {
    return Reason{"cannot tell the kind of " + std::string(path) + " by its name"};
  }
  OpenResult opened = files.Open(path, {Access::kRead, Share::kDenyWrite});
  if (!opened.ok()) return Reason{"cannot open " + std::string(path)};
  File& file = *opened.file;
  if (text_file) return ShowTextFile(file, name);
  // Without a section the name can only be DORINFO1.DEF here, as the check above turned other
  // names away.
  if (section == nullptr) return ShowDorInfo(file);
  std::size_t limit = section->many_records ? SIZE_MAX : section->record_size;
  std::optional<std::vector<std::uint8_t>> bytes = ReadAll(file, limit);
  SizeResult size = file.Size();
  if (!bytes || !size.ok()) return Reason{"cannot read " + std::string(path)};
  if (section->many_records) return ShowRecords(*section, *bytes);
  return ShowOneRecord(*section, *bytes, size.size);
}

}  // namespace kevo
