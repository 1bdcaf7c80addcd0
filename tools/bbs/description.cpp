/*
 * Turns the text description of a BBS installation into an Installation, starting from a file or
 * from the sample passed in. The parser goes line by line: a section header chooses the target,
 * and the fields after it are written there until the next header. Fields of record files go
 * straight into the record's bytes, while a text file's entries are gathered by number and joined
 * into a list later by Texts(). The first line that cannot be taken ends the parse with its number
 * and reason.
 */
#include "tools/bbs/description.h"

#include <algorithm>

#include "common/text.h"
#include "platform/files.h"
#include "tools/bbs/field_text.h"
#include "tools/bbs/whole_file.h"

namespace kevo {

namespace {

// The last value is true for the files that hold a list of records, which are the ones where
// NewRecord appends. A kind added here also needs its case there. The table lasts as long as the
// program, so pointers and spans into it may be kept.
constexpr RecordSection kRecordSections[] = {
    {RecordFile::kConfigRa, "Config.RA", "CONFIG.RA", config_ra_fields::kAll, kConfigRaSize, false},
    {RecordFile::kModemRa, "Modem.RA", "MODEM.RA", modem_ra_fields::kAll, kModemRaSize, false},
    {RecordFile::kLimitsRa, "Limits.RA", "LIMITS.RA", limits_ra_fields::kAll, kLimitsRecordSize,
     true},
    {RecordFile::kLanguageRa, "Language.RA", "LANGUAGE.RA", language_ra_fields::kAll,
     kLanguageRecordSize, true},
    {RecordFile::kUserOnBbs, "UserOn.BBS", "USERON.BBS", user_on_fields::kAll, kUserOnRecordSize,
     true},
    {RecordFile::kExitInfoBbs, "ExitInfo.BBS", "EXITINFO.BBS", exit_info_fields::kAll,
     kExitInfoSize, false},
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return UpperCase(a) == UpperCase(b);
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  // The size is compared first, since the subtraction would wrap for a text shorter than the
  // ending.
  return text.size() >= end.size() && SameIgnoringCase(text.substr(text.size() - end.size()), end);
}

// "Name" or "Name.n" of the fields: the field's copy, or nothing.
std::optional<RecordField> FindField(std::span<const RecordField> fields, std::string_view name) {
  // Field names must match in case, unlike section names. PagingEnd.7 gives the copy At(6); a
  // number of 0 or above the count finds nothing, and a field with several copies is not found
  // without a number.
  for (const RecordField& field : fields) {
    if (field.count == 1) {
      if (name == field.name) return field;
      continue;
    }
    // Asks for a dot and at least one more character, which also keeps the index of the dot inside
    // the name.
    if (!name.starts_with(field.name) || name.size() <= field.name.size() + 1 ||
        name[field.name.size()] != '.') {
      continue;
    }
    std::optional<std::size_t> index =
        DecimalNumber<std::size_t>(name.substr(field.name.size() + 1));
    if (index && *index >= 1 && *index <= field.count) return field.At(*index - 1);
  }
  return std::nullopt;
}

// "Text.n" and "Attribute.n" of a text file: n, or nothing.
std::optional<std::uint16_t> TextNumber(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  std::optional<std::uint16_t> n = DecimalNumber<std::uint16_t>(name.substr(prefix.size()));
  // Texts() stores entry n at n - 1, so 0 must not get through.
  if (!n || *n == 0) return std::nullopt;
  return n;
}

// Holds a reference to the installation and spans into it, so the installation must outlive the
// parser and stay in place during the parse.
class DescriptionParser {
 public:
  explicit DescriptionParser(Installation& installation) : installation_(installation) {}

  // The reason of the first line that cannot be taken, as "NAME:LINE: message".
  DoneOrReason Parse(std::string_view description, std::string_view name) {
    int number = 0;
    while (!description.empty()) {
      std::size_t end = description.find('\n');
      std::string_view line = description.substr(0, end);
      // A last line without a line end is still parsed: find gives npos, substr takes the rest and
      // the whole remainder is removed, which ends the loop.
      description.remove_prefix(end == std::string_view::npos ? description.size() : end + 1);
      ++number;
      if (!ParseLine(Trim(line))) {
        return Reason{std::string(name) + ":" + std::to_string(number) + ": " + fault_};
      }
    }
    return Done();
  }

 private:
  enum class Section { kNone, kInstallation, kRecord, kTextFile, kDorInfo };

  // Returns false so that a caller can store the message and give up in one statement; Parse puts
  // the name and line number in front.
  bool Fail(std::string message) {
    fault_ = std::move(message);
    return false;
  }

  // The field's value set by its text; false with the field's name and the reason when it does
  // not fit.
  bool SetField(ByteSpan image, const RecordField& field, const std::string& name,
                std::string_view value) {
    DoneOrReason set = SetFieldFromText(image, field, value);
    return set || Fail(name + ": " + set.reason());
  }

  bool ParseLine(const std::string& line) {
    // A # starts a comment just at the front of a line; further on it is part of the value.
    if (line.empty() || line.front() == '#') return true;
    if (line.front() == '[') {
      // A lone [ fails here as well, since it is its own last character, so the length minus 2
      // below cannot wrap.
      if (line.back() != ']') return Fail("a section header ends in ]");
      return BeginSection(Trim(std::string_view(line).substr(1, line.size() - 2)));
    }
    // The first = divides the line, so a value may contain more of them. Both parts are trimmed,
    // and blanks at the ends of a text must be written as \x20.
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) return Fail("expected Field = value");
    std::string name = Trim(std::string_view(line).substr(0, equals));
    std::string value = Trim(std::string_view(line).substr(equals + 1));
    switch (section_) {
      case Section::kNone:
        return Fail("a field before the first section");
      case Section::kInstallation:
        return SetInstallationField(name, value);
      case Section::kRecord:
        return SetRecordField(name, value);
      case Section::kTextFile:
        return SetTextFileField(name, value);
      case Section::kDorInfo:
        return SetDorInfoField(name, value);
    }
    return true;
  }

  bool BeginSection(const std::string& name) {
    section_name_ = name;
    if (SameIgnoringCase(name, "Installation")) {
      section_ = Section::kInstallation;
    } else if (SameIgnoringCase(name, "DorInfo1.Def")) {
      section_ = Section::kDorInfo;
    } else if (EndsWithIgnoringCase(name, ".RAL")) {
      section_ = Section::kTextFile;
      // Each header adds a text file, even when the name repeats, and the fields that follow go to
      // the last one added.
      installation_.text_files.emplace_back().name = UpperCase(name);
    } else if (const RecordSection* records = FindRecordSection(name)) {
      section_ = Section::kRecord;
      fields_ = records->fields;
      image_ = NewRecord(*records);
    } else {
      return Fail("unknown section [" + name + "]");
    }
    return true;
  }

  // A repeated section of a single-record file returns to the same record, so later fields add to
  // or overwrite earlier ones. For the list files a new record is appended, which may move the
  // earlier ones; the caller replaces image_ at once, so no old span stays in use.
  ByteSpan NewRecord(const RecordSection& section) {
    Installation& i = installation_;
    switch (section.kind) {
      case RecordFile::kConfigRa:
        return i.config.Bytes();
      case RecordFile::kModemRa:
        return i.modem.Bytes();
      case RecordFile::kExitInfoBbs:
        return i.exit_info.Bytes();
      case RecordFile::kLimitsRa:
        return i.limits.emplace_back().Bytes();
      case RecordFile::kLanguageRa:
        return i.languages.emplace_back().Bytes();
      case RecordFile::kUserOnBbs:
        return i.users_online.emplace_back().Bytes();
    }
    return {};
  }

  bool SetRecordField(const std::string& name, const std::string& value) {
    std::optional<RecordField> field = FindField(fields_, name);
    if (!field) return Fail("no field " + name + " in [" + section_name_ + "]");
    return SetField(image_, *field, name, value);
  }

  bool SetInstallationField(const std::string& name, const std::string& value) {
    if (name == "Drive") {
      std::string drive = UpperCase(value);
      // Accepts c, C and C: alike as C. An empty value or a lone colon leaves nothing, which is
      // stored as a zero character for no drive.
      if (!drive.empty() && drive.back() == ':') drive.pop_back();
      if (drive.size() > 1 || (drive.size() == 1 && (drive[0] < 'A' || drive[0] > 'Z'))) {
        return Fail("Drive: not a drive letter");
      }
      installation_.drive = drive.empty() ? '\0' : drive[0];
    } else if (name == "NodeDirectory") {
      installation_.node_directory = value;
    } else {
      return Fail("no field " + name + " in [Installation]");
    }
    return true;
  }

  bool SetTextFileField(const std::string& name, const std::string& value) {
    // The list cannot be empty here, because this section is entered just after a text file was
    // added.
    TextFileDescription& file = installation_.text_files.back();
    if (name == "BuiltInTexts") {
      RecordField flag = BooleanField("BuiltInTexts", 0);
      std::uint8_t byte = 0;
      if (!SetField(ByteSpan(&byte, 1), flag, name, value)) return false;
      file.built_in_texts = byte != 0;
      return true;
    }
    RecordField number_field = WordField("TextCount", 0);
    RecordField attribute_field = ByteField("Attribute", 0);
    RecordField text_field = TextField("Text", 0, kShortStringCapacity);
    // Values pass through a scratch image so that they get the same checks and messages as fields
    // of record files. The three fields share offset 0, which works because one call sets just one
    // of them.
    std::array<std::uint8_t, 256> scratch{};
    if (name == "TextCount") {
      if (!SetField(scratch, number_field, name, value)) return false;
      file.text_count = GetWordField(scratch, number_field);
    } else if (std::optional<std::uint16_t> n = TextNumber(name, "Attribute.")) {
      if (!SetField(scratch, attribute_field, name, value)) return false;
      file.attributes[*n] = scratch[0];
    } else if (std::optional<std::uint16_t> n = TextNumber(name, "Text.")) {
      if (!SetField(scratch, text_field, name, value)) return false;
      file.characters[*n] = GetTextField(scratch, text_field);
    } else {
      return Fail("no field " + name + " in [" + section_name_ + "]");
    }
    return true;
  }

  bool SetDorInfoField(const std::string& name, const std::string& value) {
    DorInfoDescription& dor_info = installation_.dor_info;
    // The value is unescaped before the name is looked at, so a bad character is reported even for
    // an unknown field.
    ValueOrReason<std::string> text = UnescapeText(value);
    if (!text) return Fail(name + ": " + text.reason());
    if (name == "BbsName") {
      dor_info.bbs_name = *text;
    } else if (name == "SysopName") {
      dor_info.sysop_name = *text;
    } else if (name == "ComPortNumber") {
      if (text->size() != 1 || (*text)[0] < '0' || (*text)[0] > '9') {
        return Fail("ComPortNumber: not a digit");
      }
      dor_info.com_port_number = static_cast<std::uint8_t>((*text)[0] - '0');
    } else {
      return Fail("no field " + name + " in [DorInfo1.Def]");
    }
    return true;
  }

  Installation& installation_;
  std::string fault_;
  Section section_ = Section::kNone;
  std::string section_name_;
  // Set together with image_ at each record header, so the offsets in these fields fit the bytes
  // they are applied to.
  std::span<const RecordField> fields_;
  ByteSpan image_;
};

}  // namespace

// Later layers win: built-in texts first, then described characters, then attributes. An
// Attribute.n alone therefore recolours a built-in text and keeps its characters.
std::vector<RalText> TextFileDescription::Texts() const {
  std::map<std::uint16_t, RalText> all;
  if (built_in_texts) {
    for (std::uint16_t n : BuiltInTextNumbers()) all[n] = {0, std::string(BuiltInText(n))};
  }
  for (const auto& [n, text] : characters) all[n].characters = text;
  for (const auto& [n, attribute] : attributes) all[n].attribute = attribute;
  std::size_t count = text_count;
  // The list reaches at least the highest number used, whatever TextCount says. With TextCount = 5
  // and Attribute.2 = 3 it has 5 entries, the second with attribute 3; numbers without an entry
  // stay default texts.
  if (!all.empty()) count = std::max<std::size_t>(count, all.rbegin()->first);
  std::vector<RalText> list(count);
  for (const auto& [n, text] : all) list[n - 1] = text;
  return list;
}

ValueOrReason<Installation> ParseDescription(std::string_view description, std::string_view name) {
  Installation installation;
  DoneOrReason parsed = DescriptionParser(installation).Parse(description, name);
  // What was parsed before the faulty line is dropped with the local installation, so a caller
  // gets a full result or a reason.
  if (!parsed) return parsed.failure();
  return installation;
}

const RecordSection* FindRecordSection(std::string_view name) {
  for (const RecordSection& section : kRecordSections) {
    if (SameIgnoringCase(section.name, name)) return &section;
  }
  return nullptr;
}

std::span<const RecordSection> RecordSections() {
  return kRecordSections;
}

ValueOrReason<Installation> LoadDescription(Files& files, const std::string& path,
                                            std::string_view sample) {
  // An empty path chooses the sample; the file name given here serves just as the prefix of its
  // error messages.
  if (path.empty()) return ParseDescription(sample, "sample-bbs.txt");
  // 16 << 20 is 16,777,216 bytes, the limit passed on to ReadWholeFile.
  constexpr std::int64_t kLargestDescription = 16 << 20;  // no description comes near it
  ValueOrReason<std::string> text = ReadWholeFile(files, path, kLargestDescription);
  if (!text) return text.failure();
  return ParseDescription(*text, path);
}

}  // namespace kevo
