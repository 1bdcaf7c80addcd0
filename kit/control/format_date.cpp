#include "kit/control/format_date.h"

#include "common/text.h"
#include "kit/call/exit_info.h"
#include "kit/control/language.h"

namespace kevo {

namespace {

constexpr std::uint16_t kMonthNameTexts = 383;  // + month: "Jan" is 384

// Characters first to last (1-based) of the date, as far as it reaches.
std::string_view Characters(std::string_view date, std::size_t first, std::size_t last) {
  if (first > date.size()) return {};
  return date.substr(first - 1, last - first + 1);
}

// The number in the characters, or -1 when they are not a number. TextToNumber gives 0 for both
// "00" and text that does not parse, and a year 00 is a good one.
std::int32_t DateField(std::string_view characters) {
  std::int32_t value = TextToNumber(characters);
  if (value != 0) return value;
  std::string digits = Trim(characters);
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.erase(0, 1);
  if (!digits.empty() && digits.front() == '$') digits.erase(0, 1);
  bool zero = !digits.empty() && digits.find_first_not_of('0') == std::string::npos;
  return zero ? 0 : -1;
}

}  // namespace

std::string FormatDate(Language& language, const ExitInfo& caller, std::string_view date,
                       std::uint8_t format) {
  date = date.substr(0, 8);
  std::int32_t month = DateField(Characters(date, 1, 2));
  std::int32_t day = DateField(Characters(date, 4, 5));
  std::int32_t year = DateField(Characters(date, 7, 8));
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 99) {
    return std::string(kInvalidDate);
  }
  if (format == 0) format = caller.DateFormat();
  std::string mm(Characters(date, 1, 2));
  std::string dd(Characters(date, 4, 5));
  std::string yy(Characters(date, 7, 8));
  switch (format) {
    case 1:
      return dd + "-" + mm + "-" + yy + " ";
    case 2:
      return mm + "-" + dd + "-" + yy + " ";
    case 3:
      return yy + "-" + mm + "-" + dd + " ";
    default:
      // A language's month names may be of any length up to a whole short string.
      return CutTo(std::string(Characters(date, 4, 6)) +
                       language.GetText(static_cast<std::uint16_t>(kMonthNameTexts + month)) +
                       std::string(Characters(date, 6, 8)),
                   kShortStringCapacity);
  }
}

}  // namespace kevo
