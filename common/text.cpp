/*
 * Turns numbers, bytes, dates and flags into text and back, and shapes texts by cutting, filling,
 * trimming and upper-casing. No state is kept between calls: texts come in as views and leave as
 * new strings, and the clock, the environment and the file system are passed in by the caller. The
 * routines build on one another, so a change low down spreads: CutTo sets the length limit for
 * filling, trimming and paths, and UpCaseChar feeds HexDigitValue, on which all number reading
 * rests.
 */
#include "common/text.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace kevo {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The remainder keeps the last two digits, so a full year can be passed: 2007 gives 7 and then
// "07", and 2000 gives 0 and then "00".
std::string TwoDigits(unsigned value) {
  return PadLeft(NumberToText(value % 100), 2, '0');
}

// Must hold before DigitsValue is called, which would take the -1 of a non-digit for a huge
// unsigned number. An empty text fails, so a lone "$" or "-" is no number.
bool AllDigits(std::string_view text, int base) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [base](char c) {
    int digit = HexDigitValue(c);
    return digit >= 0 && digit < base;
  });
}

// The value of the digits, or nothing above the limit.
std::optional<std::uint32_t> DigitsValue(std::string_view digits, int base, std::uint32_t limit) {
  // 64 bits are enough for any length of input: the value is at most the 32-bit limit before each
  // step, so times 16 plus 15 cannot overflow. Leading zeros keep it at 0 and cost nothing.
  std::uint64_t value = 0;
  for (char c : digits) {
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(HexDigitValue(c));
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Lower-case cp437 letters that have a capital in the code page, and their capitals.
constexpr std::array<std::pair<unsigned char, unsigned char>, 8> kAccentedCapitals = {{
    {129, 154},
    {130, 144},
    {132, 142},
    {134, 143},
    {135, 128},
    {145, 146},
    {148, 153},
    {164, 165},
}};

}  // namespace

std::string CutTo(std::string_view text, std::size_t capacity) {
  return std::string(text.substr(0, std::min(text.size(), capacity)));
}

std::string NumberToText(std::int32_t value) {
  if (value <= 0) return "0";
  return std::to_string(value);
}

std::int32_t TextToNumber(std::string_view text) {
  // The trimmed copy needs a name of its own because rest is a view into it and is read until the
  // end.
  std::string trimmed = Trim(text);
  std::string_view rest = trimmed;
  bool negative = false;
  // One sign is taken, and only in front of the '$': "-$10" is read, "$-10" is not.
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  std::optional<std::uint32_t> value;
  if (!rest.empty() && rest.front() == '$') {
    rest.remove_prefix(1);
    // Hexadecimal may fill all 32 bits, so "$FFFFFFFF" comes out as -1; decimal stops at the
    // largest positive value.
    if (AllDigits(rest, 16)) value = DigitsValue(rest, 16, 0xFFFFFFFFu);
  } else if (AllDigits(rest, 10)) {
    value = DigitsValue(rest, 10, 2147483647u);
  }
  if (!value) return 0;
  // Negating the unsigned value wraps instead of overflowing, even for $80000000. For "-$10", 0 -
  // 16 is 0xFFFFFFF0, which converts to -16.
  std::uint32_t bits = negative ? 0u - *value : *value;
  return static_cast<std::int32_t>(bits);
}

int HexDigitValue(char c) {
  // Upper-casing first lets one table serve both cases; the position found is the value, so 'f'
  // gives 15.
  std::size_t at = kHexDigits.find(UpCaseChar(c));
  return at == kHexDigits.npos ? -1 : static_cast<int>(at);
}

std::string HexByte(std::uint8_t value) {
  return {kHexDigits[value >> 4], kHexDigits[value & 0x0F]};
}

std::uint8_t HexToByte(std::string_view text) {
  unsigned value = 0;
  for (char c : text) {
    int digit = HexDigitValue(c);
    // Characters that are not digits are skipped, and the remainder keeps the last two digits:
    // "123" runs 1, 18, 291 and ends as 35.
    if (digit >= 0) value = (value * 16 + static_cast<unsigned>(digit)) % 256;
  }
  return static_cast<std::uint8_t>(value);
}

std::string CharString(char c, std::uint8_t count) {
  return std::string(count, c);
}

std::string PadLeft(std::string_view text, std::uint8_t width, char fill) {
  std::string result = CutTo(text, kShortStringCapacity);
  // A text longer than the width stays whole. The width is at most 255, so filling cannot exceed
  // the capacity.
  if (result.size() < width) result.insert(0, width - result.size(), fill);
  return result;
}

std::string PadLeftSpaces(std::string_view text, std::uint8_t width) {
  return PadLeft(text, width, ' ');
}

std::string PadRight(std::string_view text, std::uint8_t width, char fill) {
  std::string result = CutTo(text, kShortStringCapacity);
  if (result.size() < width) result.append(width - result.size(), fill);
  return result;
}

std::string PadRightSpaces(std::string_view text, std::uint8_t width) {
  return PadRight(text, width, ' ');
}

std::string CentreText(std::string_view text, std::uint8_t width, char fill, bool right_fill) {
  std::string result = CutTo(text, kShortStringCapacity);
  if (result.size() < width) {
    // The division rounds down, so an odd place goes to the right: "abc" in 6 gets one fill
    // character on the left.
    std::size_t left = (width - result.size()) / 2;
    result = PadLeft(result, static_cast<std::uint8_t>(result.size() + left), fill);
  }
  // Appending a full width of fill and cutting gives exactly the width, which also shortens a text
  // that was longer.
  if (right_fill) result = CutTo(result + CharString(fill, width), width);
  return result;
}

std::string CentreSpaces(std::string_view text, std::uint8_t width, bool right_fill) {
  return CentreText(text, width, ' ', right_fill);
}

bool IsBlank(char c) {
  // The cast matters where char is signed, since character 255 would then compare as -1.
  return c == '\0' || c == '\t' || c == ' ' || static_cast<unsigned char>(c) == 255;
}

std::string TrimLeft(std::string_view text) {
  auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
  return CutTo(std::string_view(first, text.end()), kShortStringCapacity);
}

std::string TrimRight(std::string_view text) {
  auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank);
  // The base of the reverse iterator lies just after the last character that is not blank; a text
  // of blanks gives the start and so an empty result.
  return CutTo(std::string_view(text.begin(), last.base()), kShortStringCapacity);
}

std::string Trim(std::string_view text) {
  return TrimLeft(TrimRight(text));
}

char LastChar(std::string_view text) {
  return text.empty() ? '\0' : text.back();
}

std::string DirWithBackslash(std::string_view directory) {
  std::string result = Trim(directory);
  char last = LastChar(result);
  if (result.empty() || last == ':' || last == '\\' || last == '/') return result;
  return CutTo(result + '\\', kShortStringCapacity);
}

char UpCaseChar(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  for (auto [lower, upper] : kAccentedCapitals) {
    // Compared as unsigned because these codes lie above 127 and would be negative in a signed
    // char.
    if (static_cast<unsigned char>(c) == lower) return static_cast<char>(upper);
  }
  return c;
}

std::string UpperCase(std::string_view text) {
  std::string result = CutTo(text, kShortStringCapacity);
  std::transform(result.begin(), result.end(), result.begin(), UpCaseChar);
  return result;
}

std::string TodayText(Clock& clock) {
  Date today = clock.Today();
  std::string text = TwoDigits(today.month);
  text.append(1, '-').append(TwoDigits(today.day));
  text.append(1, '-').append(TwoDigits(today.year));
  return text;
}

std::string TimeText(Clock& clock, bool with_seconds, bool with_hundredths) {
  // One reading serves all parts, so they belong to the same moment.
  TimeOfDay now = clock.Now();
  std::string text = TwoDigits(now.hour);
  text.append(1, ':').append(TwoDigits(now.minute));
  if (with_seconds) text.append(1, ':').append(TwoDigits(now.second));
  if (with_hundredths) text.append(1, '.').append(TwoDigits(now.hundredths));
  return text;
}

std::string FlagsText(std::uint8_t flags) {
  std::string text;
  for (int bit = 0; bit < 8; ++bit) text += (flags & (1u << bit)) != 0 ? 'X' : '-';
  return text;
}

std::string ExpandDirectory(Files& files, std::string_view directory) {
  std::string expanded = files.FullPath(Trim(directory));
  char last = LastChar(expanded);
  if (last != '/' && last != '\\' && last != ':') expanded += '/';
  return CutTo(expanded, kShortStringCapacity);
}

std::string HomeDirectory(const Environment& environment, Files& files, std::string_view variable,
                          std::string_view program_file) {
  std::optional<std::string> value = environment.Get(variable);
  std::string directory;
  if (value && !value->empty()) {
    directory = *value;
  } else {
    std::size_t cut = program_file.find_last_of("/\\:");
    // The separator is kept, so "/bmuffin" gives "/" and not an empty text. A bare file name
    // leaves the directory empty, which ends up as the current directory.
    if (cut != program_file.npos) directory = std::string(program_file.substr(0, cut + 1));
  }
  return CutTo(ExpandDirectory(files, directory), 79);
}

bool FileExists(Files& files, std::string_view name) {
  if (name.empty()) return false;
  return !files.Find(CutTo(name, 127), kAnyFile).empty();
}

std::string FileNamePart(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\:");
  // A separator at the very end gives an empty name.
  return CutTo(cut == path.npos ? path : path.substr(cut + 1), kShortStringCapacity);
}

}  // namespace kevo
