// Small routines on short strings: number and text conversion, filling, centring, trimming,
// upper-casing, hexadecimal digits, date and time texts, flag sets, and file-name routines.
// Texts are cp437 bytes; each result is cut to its capacity (255 unless stated).
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kevo {

class Clock;
class Environment;
class Files;

constexpr std::size_t kShortStringCapacity = 255;

// The text cut to the capacity, as assigning it to a short string of that capacity does.
std::string CutTo(std::string_view text, std::size_t capacity);

// Numbers and digits.
std::string NumberToText(std::int32_t value);      // "0" for 0 and below; capacity 10
std::int32_t TextToNumber(std::string_view text);  // decimal or $hex, signed; 0 when not a number
int HexDigitValue(char c);  // 0 to 15 for a hexadecimal digit of either case; -1 otherwise
std::string HexByte(std::uint8_t value);  // two upper-case digits
std::uint8_t HexToByte(std::string_view text);
// The whole text as a decimal number, a '-' allowed before the digits; nothing when it is not one
// or the number does not fit the type.
template <typename Number>
std::optional<Number> DecimalNumber(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::in_range<Number>(value)) {
    return std::nullopt;
  }
  return static_cast<Number>(value);
}

// Filling and centring.
std::string CharString(char c, std::uint8_t count);
std::string PadLeft(std::string_view text, std::uint8_t width, char fill);
std::string PadLeftSpaces(std::string_view text, std::uint8_t width);
std::string PadRight(std::string_view text, std::uint8_t width, char fill);
std::string PadRightSpaces(std::string_view text, std::uint8_t width);
std::string CentreText(std::string_view text, std::uint8_t width, char fill, bool right_fill);
std::string CentreSpaces(std::string_view text, std::uint8_t width, bool right_fill);

// Trimming and case. Blanks are NUL, tab, space and character 255.
bool IsBlank(char c);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);
char LastChar(std::string_view text);  // NUL for an empty text

// The trimmed text with '\' appended, unless it is empty or already ends in ':' or a separator
// ('\' or, for a directory the kit built on this system, '/').
std::string DirWithBackslash(std::string_view directory);
char UpCaseChar(char c);  // ASCII letters and the cp437 accented letters that have capitals
std::string UpperCase(std::string_view text);

// Date, time and flags.
std::string TodayText(Clock& clock);                                          // "MM-DD-YY"
std::string TimeText(Clock& clock, bool with_seconds, bool with_hundredths);  // "HH:MM:SS.hh"
std::string FlagsText(std::uint8_t flags);  // 'X' or '-' for bits 0 to 7

// Paths and files.
// The directory made absolute against the current directory, ending in '/' (or in the '\' or
// ':' it already ends in).
std::string ExpandDirectory(Files& files, std::string_view directory);
// The variable's value, or when it is unset or empty the directory of the program file; made
// absolute by ExpandDirectory and cut to 79 characters.
std::string HomeDirectory(const Environment& environment, Files& files, std::string_view variable,
                          std::string_view program_file);
// True when a directory search for the name finds any entry (wildcards allowed); capacity 127.
bool FileExists(Files& files, std::string_view name);
// The name and extension of the path, without drive and directory.
std::string FileNamePart(std::string_view path);

}  // namespace kevo
