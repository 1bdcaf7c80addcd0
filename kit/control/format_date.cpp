#include "kit/control/format_date.h"

#include "common/text.h"
#include "kit/kit.h"

namespace kevo {

namespace {

constexpr std::uint16_t kMonthNameTexts = 383;  // + month: "Jan" is 384

// Characters first to last (1-based) of the date, as far as it reaches.
std::string_view Characters(std::string_view date, std::size_t first, std::size_t last) {
  if (first > date.size()) return {};
  return date.substr(first - 1, last - first + 1);
}

}  // namespace

std::string FormatDate(Kit& kit, std::string_view date, std::uint8_t format) {
  date = date.substr(0, 8);
  std::int32_t month = TextToNumber(Characters(date, 1, 2));
  std::int32_t day = TextToNumber(Characters(date, 4, 5));
  std::int32_t year = TextToNumber(Characters(date, 7, 8));
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 99) {
    return std::string(kInvalidDate);
  }
  if (format == 0) format = kit.exit_info.DateFormat();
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
      return std::string(Characters(date, 4, 6)) +
             kit.language.GetText(static_cast<std::uint16_t>(kMonthNameTexts + month)) +
             std::string(Characters(date, 6, 8));
  }
}

}  // namespace kevo
