/*
 * Finds the numbered texts of a call and returns them with their colour as a macro code.
 * SelectLanguage tries its sources in turn: OpenLanguage loads a language record and sets RalPath,
 * then OpenTextFile opens that path and keeps the file and its text count. GetText reads from that
 * open file at each request, through ReadRalText for the stored bytes and WithColourCode for the
 * result, and turns to the built-in table when nothing is stored. CloseLanguage resets file and
 * count together, which sends GetText to the table. BuildRalFile writes the layout that
 * ReadRalText reads.
 */
#include "kit/control/language.h"

#include <algorithm>
#include <utility>

#include "common/bytes.h"
#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/bbs_file.h"
#include "kit/call/exit_info.h"
#include "kit/call/log.h"
#include "kit/kit.h"
#include "platform/clock.h"

namespace kevo {

namespace {

constexpr std::size_t kLanguageNameCapacity = 20;
constexpr std::size_t kRalPathCapacity = 60;
// Slept after the first notice and after the final warning but not after the second notice, so a
// selection that finds no file at all takes 2000 ms.
constexpr std::uint32_t kMessagePauseMilliseconds = 1000;
constexpr char kKeepFirstWordMark = '\xFF';

struct BuiltIn {
  std::uint16_t number;
  std::string_view text;
};

// The kit's English texts, by number.
constexpr BuiltIn kBuiltInTexts[] = {
    {1, "Y Yes"},
    {2, "N No"},
    {37, "Sorry, but your access to this system has been suspended by the sysop."},
    {40, "minutes"},
    {64, "Sorry, daily time limit exceeded -- call back tomorrow."},
    {65, "WARNING -- Time remaining:"},
    {66, "* User Inactivity Timeout, Disconnecting *"},
    {67, "You are about to be disconnected for inactivity!"},
    {68, "YN= Continue? [Yes/no/=]"},
    {69, "Sysop breaking in for a chat:"},
    {71, "Sysop chat mode ended"},
    {98, "Choose a user (enter the line number): "},
    {99, "Sorry, there isn't anyone on that line"},
    {100, "doesn't wish to be disturbed."},
    {102, "Message to"},
    {104, "Aborted."},
    {105, "Processing..."},
    {106, "Message sent"},
    {117, "ON "},
    {118, "OFF"},
    {168, "Callers On-Line to"},
    {169, "Name                         Line   BaudRate   Status     Location"},
    {170, "Browsing"},
    {171, "File Xfer"},
    {172, "Messages"},
    {173, "Door"},
    {174, "Sysop Chat"},
    {175, "Quest'naire"},
    {251, "Sunday"},
    {252, "Monday"},
    {253, "Tuesday"},
    {254, "Wednesday"},
    {255, "Thursday"},
    {256, "Friday"},
    {257, "Saturday"},
    {258, "Press (Enter) to continue:"},
    {272, "There is no message text!"},
    {273, "Delete starting at line #"},
    {274, "Delete ending   at line #"},
    {275, "Enter line # to edit"},
    {276, "Maximum length exceeded!"},
    {283, "Begin your message now. Words are wrapped automaticaly."},
    {284, "Maximum of"},
    {285, "lines"},
    {286, "characters per line"},
    {287, "Functions available:"},
    {288, "lines in text"},
    {289, "D Delete"},
    {290, "E Edit line"},
    {291, "R Replace"},
    {292, "I Insert"},
    {293, "H Help"},
    {294, "C Continue"},
    {295, "L List text"},
    {296, "S Save"},
    {297, "Q Quit"},
    {298, "Select:"},
    {299, "Are you sure"},
    {301, "Saving message to disk ..."},
    {302, "Subject :"},
    {303, "Enter the name to use :"},
    {304, "Verifying user ..."},
    {305, "You can't use another user's name!"},
    {306, "You can't use that name, try another"},
    {307, "To      :"},
    {322, "From    :"},
    {332, "Private"},
    {384, "Jan"},
    {385, "Feb"},
    {386, "Mar"},
    {387, "Apr"},
    {388, "May"},
    {389, "Jun"},
    {390, "Jul"},
    {391, "Aug"},
    {392, "Sep"},
    {393, "Oct"},
    {394, "Nov"},
    {395, "Dec"},
    {477, "DD-MM-YY"},
    {478, "MM-DD-YY"},
    {479, "YY-MM-DD"},
    {480, "DD-Mmm-YY"},
    {489, "Nobody"},
    {651, "Unknown"},
    {652, "Male"},
    {653, "Female"},
};

// The numbers alone, gathered at compile time. BuiltInTextNumbers returns a span of this array,
// which stays valid because the array has static storage.
constexpr auto kBuiltInNumbers = [] {
  std::array<std::uint16_t, std::size(kBuiltInTexts)> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = kBuiltInTexts[i].number;
  return numbers;
}();
// BuiltInText does a binary search, so an entry out of order could hide other texts; this stops
// the build instead. Equal neighbours would pass, and the search would then find the first of
// them.
static_assert(std::is_sorted(kBuiltInNumbers.begin(), kBuiltInNumbers.end()));

// An attribute of 255 is no colour, like 0: as a colour it would be blinking white on white.
bool HasColour(std::uint8_t attribute) {
  return attribute != 0 && attribute != 255;
}

// `A<attribute>: sets the colour when the text is written.
std::string ColourCode(std::uint8_t attribute) {
  return "`A" + std::to_string(attribute) + ":";
}

// The stored text as GetText returns it: trailing #0 and #255 removed, the colour as a macro code
// in front, or after the first word when the text holds a #255 (a word of answer keys that must
// stay apart from the code).
std::string WithColourCode(const RalText& stored) {
  std::string text = stored.characters;
  // The mark must be looked for before the trim below, which removes it from the end. With
  // attribute 14, "Y Yes" and a #255 is trimmed to "Y Yes", the space is found at 1 and the code
  // goes in at 2, between "Y " and "Yes".
  bool keep_first_word = text.find(kKeepFirstWordMark) != std::string::npos;
  std::size_t end = text.find_last_not_of(std::string_view("\0\xFF", 2));
  // An empty text, or one of nothing but these two bytes, has no last character to keep and is
  // erased whole.
  text.erase(end == std::string::npos ? 0 : end + 1);
  if (!HasColour(stored.attribute)) return text;
  std::size_t space = keep_first_word ? text.find(' ') : std::string::npos;
  std::size_t at = space == std::string::npos ? 0 : space + 1;
  text.insert(at, ColourCode(stored.attribute));
  // The code makes the text longer, so the cut comes last: a text already at the capacity loses
  // characters from its end to make room.
  return CutTo(text, kShortStringCapacity);
}

// A read of one byte counts as a failure, so half a word is never taken for a position or a
// length.
std::optional<std::uint16_t> ReadWord(File& file, std::uint32_t offset) {
  std::array<std::uint8_t, 2> bytes{};
  if (file.Seek(offset) != 0) return std::nullopt;
  IoResult read = file.Read(bytes);
  if (!read.ok() || read.count != bytes.size()) return std::nullopt;
  return GetU16(bytes, 0);
}

}  // namespace

std::string_view BuiltInText(std::uint16_t n) {
  const BuiltIn* found =
      std::lower_bound(std::begin(kBuiltInTexts), std::end(kBuiltInTexts), n,
                       [](const BuiltIn& b, std::uint16_t v) { return b.number < v; });
  if (found == std::end(kBuiltInTexts) || found->number != n) return {};
  return found->text;
}

std::span<const std::uint16_t> BuiltInTextNumbers() {
  return kBuiltInNumbers;
}

// The count fills bytes 0 and 1, so the word of text n is at offset 2 * n. n must be at least 1,
// since 0 would take the count for a position; GetText checks the range before it calls.
std::optional<RalText> ReadRalText(File& file, std::uint16_t n, std::uint16_t text_count) {
  std::optional<std::uint16_t> word = ReadWord(file, 2u * n);
  if (!word) return std::nullopt;
  std::int64_t position = RalPosition(*word);
  std::int64_t next;
  // The last text has no word after its own: the bytes there already belong to the texts, so its
  // end comes from the file size.
  if (n < text_count) {
    std::optional<std::uint16_t> next_word = ReadWord(file, 2u * n + 2);
    if (!next_word) return std::nullopt;
    next = RalPosition(*next_word);
  } else {
    SizeResult size = file.Size();
    if (!size.ok()) return std::nullopt;
    next = size.size;
  }
  // The 1 is the attribute byte: positions 10 and 16 give a length of 5. The cast keeps the length
  // modulo 256, so at most 255 characters are asked for, and positions out of order give a wrapped
  // length, not a negative one.
  auto length = static_cast<std::uint8_t>(next - position - 1);
  std::string stored;
  if (file.Seek(position) != 0) return std::nullopt;
  IoResult read = file.ReadText(stored, std::size_t{1} + length);
  // At least the attribute byte was asked for, so stored[0] exists once this check has passed.
  if (!read.ok() || read.count != std::size_t{1} + length) return std::nullopt;
  return RalText{static_cast<std::uint8_t>(stored[0]), stored.substr(1)};
}

std::optional<std::string> BuildRalFile(std::span<const RalText> texts) {
  if (texts.size() > 0xFFFF) return std::nullopt;
  std::string file(2 + 2 * texts.size(), '\0');
  ByteSpan header(reinterpret_cast<std::uint8_t*>(file.data()), file.size());
  PutU16(header, 0, static_cast<std::uint16_t>(texts.size()));
  // The texts are gathered apart from the header because the span above points into the buffer of
  // file, which must not move while the words are written.
  std::string body;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // file.size() is still the header alone. With two texts, the first of 5 characters, the header
    // takes 6 bytes and the texts start at 6 and 12.
    std::size_t position = file.size() + body.size();
    // Only the start has to fit in a word, so the last text may run past this limit.
    if (position > kLargestRalPosition) return std::nullopt;
    PutU16(header, 2 + 2 * i, RalPositionWord(static_cast<std::uint32_t>(position)));
    body += static_cast<char>(texts[i].attribute);
    body += CutTo(texts[i].characters, kShortStringCapacity);
  }
  return file + body;
}

void Language::SelectLanguage() {
  ExitInfo& record = kit_.exit_info;
  if (record.LanguageNumber() == 0) record.SetLanguageNumber(1);
  if (OpenLanguage(record.LanguageNumber()) && OpenTextFile()) return;
  kit_.WriteLine("Unable to use requested .RAL file. Trying language 1.");
  kit_.ports.clock.Sleep(kMessagePauseMilliseconds);
  // The record keeps the number that was asked for, although language 1 now serves. If that number
  // was 1 already, the same file is tried a second time.
  if (OpenLanguage(1) && OpenTextFile()) return;
  kit_.WriteLine("Unable to use language 1. Trying ENGLISH.RAL");
  // A later SelectLanguage turns this 0 back into 1 and so begins with language 1 again.
  record.SetLanguageNumber(0);
  LanguageName = "Default";
  RalPath = "ENGLISH.RAL";
  if (OpenTextFile()) return;
  constexpr std::string_view kWarning =
      "WARNING: Unable to open any .RAL file. Some text may be suppressed!";
  kit_.WriteLine(kWarning);
  kit_.ports.clock.Sleep(kMessagePauseMilliseconds);
  WriteLogLine(kit_, kWarning);
}

bool Language::OpenLanguage(std::uint8_t n) {
  const CallState& state = kit_.state;
  std::unique_ptr<File> list =
      OpenSharedForReading(kit_.ports.files, state.StartDirectory + "Language.Ra",
                           state.SystemDirectory + "Language.Ra");
  if (list == nullptr) return false;
  SizeResult size = list->Size();
  // Only whole records count: a list of 932 bytes holds two, and n = 3 is refused. This return
  // comes before the record is touched; once the size promises the record, a failed seek or read
  // is fatal.
  if (n == 0 || !size.ok() || size.size / kLanguageRecordSize < n) return false;
  if (list->Seek(static_cast<std::int64_t>(n - 1) * kLanguageRecordSize) != 0) {
    RaiseFatal(RunError::kReadError, KEVO_HERE);
  }
  // Reads straight into Record, so Record, LanguageName and RalPath describe language n even when
  // its text file then turns out to be missing.
  if (ReadIntoImage(*list, Record.Bytes()) != kLanguageRecordSize) {
    RaiseFatal(RunError::kReadError, KEVO_HERE);
  }
  list->Close();
  LanguageName = CutTo(Record.LanguageName(), kLanguageNameCapacity);
  RalPath = CutTo(Record.RalPath(), kRalPathCapacity);
  // Opened only to see that it can be; the file is dropped at once, and OpenTextFile opens it
  // again to keep.
  return OpenSharedForReading(kit_.ports.files, RalPath) != nullptr;
}

// Opens RalPath as the text file of the call and reads its number of texts. A file too short for
// that number is a fatal read error.
bool Language::OpenTextFile() {
  // Closing first means that a failed open leaves no file and a count of 0, not the texts of an
  // earlier language.
  CloseLanguage();
  LanguageFile = OpenSharedForReading(kit_.ports.files, RalPath);
  if (LanguageFile == nullptr) return false;
  std::array<std::uint8_t, 2> count{};
  if (ReadIntoImage(*LanguageFile, count) != count.size()) {
    RaiseFatal(RunError::kReadError, KEVO_HERE);
  }
  TextCount = GetU16(count, 0);
  return true;
}

std::string Language::GetText(std::uint16_t n) {
  std::string text;
  if (n >= 1 && n <= TextCount && LanguageFile != nullptr) {
    std::optional<RalText> stored = ReadRalText(*LanguageFile, n, TextCount);
    // A failed read ends here with an empty text; the built-in one is not used in its place.
    if (!stored) return {};
    text = WithColourCode(*stored);
  }
  // Reached with an empty text when n is out of range, no file is open, or the stored text has
  // neither characters nor colour. A colour without characters is not empty, so it hides the
  // built-in text.
  if (text.empty()) text = BuiltInText(n);
  return text;
}

// May be called with no file open. Record, LanguageName and RalPath keep their values.
void Language::CloseLanguage() {
  if (LanguageFile != nullptr) LanguageFile->Close();
  LanguageFile.reset();
  TextCount = 0;
}

}  // namespace kevo
