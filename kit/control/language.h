// The kit's numbered texts, in the caller's language. Language.Ra lists the languages (one
// 466-byte record each, record 1 first); the caller's record names one, and that language's .RAL
// text file stays open for the whole call. A text the file lacks comes from the built-in English
// table, or is empty.
//
// A .RAL file: the number of texts (16 bits), then one position word per text from offset 2, then
// the texts. A position word w stands for byte offset (high byte) * 255 + (low byte). Text n runs
// from its position up to the next text's position (the last one to the end of the file): an
// attribute byte (0 for none), then the characters; trailing #0 and #255 are not part of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/call/record_field.h"
#include "platform/files.h"

namespace kevo {

class Kit;

constexpr std::size_t kLanguageRecordSize = 466;

namespace language_ra_fields {
inline constexpr RecordField kLanguageName = TextField("LanguageName", 0, 20);
inline constexpr RecordField kRalPath = TextField("RalPath", 22, 60);
// The language's directory of display files, searched first.
inline constexpr RecordField kLanguageTextPath = TextField("LanguageTextPath", 144, 60);

inline constexpr std::array kAll{kLanguageName, kRalPath, kLanguageTextPath};
}  // namespace language_ra_fields
static_assert(FieldsFitWithoutOverlap(language_ra_fields::kAll, kLanguageRecordSize));

class LanguageRecord : public RecordImage<kLanguageRecordSize> {
 public:
  std::string LanguageName() const { return Text(language_ra_fields::kLanguageName); }
  void SetLanguageName(std::string_view value) {
    SetText(language_ra_fields::kLanguageName, value);
  }
  std::string RalPath() const { return Text(language_ra_fields::kRalPath); }
  void SetRalPath(std::string_view value) { SetText(language_ra_fields::kRalPath, value); }
  std::string LanguageTextPath() const { return Text(language_ra_fields::kLanguageTextPath); }
  void SetLanguageTextPath(std::string_view value) {
    SetText(language_ra_fields::kLanguageTextPath, value);
  }
};

// The byte offset that a .RAL position word stands for, and the word for an offset (offsets up
// to 65279 can be written).
constexpr std::uint32_t RalPosition(std::uint16_t word) {
  return word - (word >> 8);
}
constexpr std::uint16_t RalPositionWord(std::uint32_t position) {
  return static_cast<std::uint16_t>((position / 255) << 8 | position % 255);
}
constexpr std::uint32_t kLargestRalPosition = 255 * 255 + 254;

// One text of a .RAL file as stored: the attribute byte and the characters.
struct RalText {
  std::uint8_t attribute = 0;
  std::string characters;
};

// The built-in English text for the number; empty for a number without one.
std::string_view BuiltInText(std::uint16_t n);
// Every number that has a built-in text, in ascending order.
std::span<const std::uint16_t> BuiltInTextNumbers();

// The kit holds one as Kit::language.
class Language {
 public:
  explicit Language(Kit& kit) : kit_(kit) {}
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;

  // Opens the caller's language, else language 1, else ENGLISH.RAL in the current directory;
  // without any of them every text is the built-in one (a warning goes to the screen and the log).
  void SelectLanguage();
  // Loads record n of Language.Ra; true when its .RAL file can be opened.
  bool OpenLanguage(std::uint8_t n);
  // Text n, with its colour as a macro code. Never fails: the worst result is an empty text.
  std::string GetText(std::uint16_t n);
  void CloseLanguage();

  // The selected language's directory of display files.
  std::string LanguageTextPath() const { return Record.LanguageTextPath(); }

  LanguageRecord Record;     // the language record last loaded
  std::string LanguageName;  // capacity 20: the selected language, or "Default"
  std::string RalPath;       // capacity 60: its .RAL file
  std::unique_ptr<File> LanguageFile;
  std::uint16_t TextCount = 0;  // 0 while no text file is open

 private:
  bool OpenTextFile();

  Kit& kit_;
};

// Text n (1 to text_count) of an open .RAL file as stored; nothing when a read fails or comes up
// short.
std::optional<RalText> ReadRalText(File& file, std::uint16_t n, std::uint16_t text_count);

// A whole .RAL file holding texts 1 to texts.size(), the last one ending at the end of the file.
// Nothing when a text would start beyond the largest position a word can hold.
std::optional<std::string> BuildRalFile(std::span<const RalText> texts);

}  // namespace kevo
