/*
 * WriteLogLine opens the file that LogFileName gives, writes the text LogLine builds from the
 * clock, the settings and the node number, and closes it, keeping nothing between calls.
 */
#include "kit/call/log.h"

#include "common/text.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/format_date.h"
#include "kit/control/language.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace kevo {

namespace {

constexpr std::uint8_t kDayAndMonthFormat = 4;  // DD-Mmm-YY

std::string LogLine(Kit& kit, std::string_view text) {
  Clock& clock = kit.ports.clock;
  bool short_lines = kit.config_ra.ShortLogLines();
  std::string line = "> ";
  // Six characters of a date such as 05-Jan-27 leave 05-Jan, without the year.
  if (!short_lines)
    line +=
        FormatDate(kit.language, kit.exit_info, TodayText(clock), kDayAndMonthFormat).substr(0, 6) +
        " ";
  line += TimeText(clock, true, false) + " ";
  // The time already ends in a blank, so a short line has two before its text.
  line += short_lines ? " " : "RA" + PadLeft(NumberToText(kit.state.NodeNumber), 2, '0') + " ";
  line += text;
  return line + "\r\n";
}

}  // namespace

std::string LogFileName(Kit& kit) {
  // Upper-casing comes first, so a "*n" in the setting is found too.
  std::string name = UpperCase(kit.config_ra.LogFilePath());
  std::size_t node = name.find("*N");
  if (node != std::string::npos) name.replace(node, 2, NumberToText(kit.state.NodeNumber));
  return name;
}

std::uint16_t WriteLogLine(Kit& kit, std::string_view text) {
  OpenResult opened = kit.ports.files.Open(
      LogFileName(kit), {Access::kWrite, Share::kCompatibility, Disposition::kOpenOrCreate, true});
  if (!opened.ok()) return static_cast<std::uint16_t>(opened.error);
  IoResult written = opened.file->WriteText(LogLine(kit, text));
  FileError closed = opened.file->Close();
  // The file is closed even after a failed write, whose error then outranks the close's.
  return static_cast<std::uint16_t>(written.ok() ? closed : written.error);
}

}  // namespace kevo
