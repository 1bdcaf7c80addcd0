// The RemoteAccess configuration files that the kit reads: CONFIG.RA and MODEM.RA, loaded whole
// into images of their first bytes, and LIMITS.RA, a file of 80-byte records, one per security
// level. The kit only reads these files; the fields below are those it uses, every other byte is
// loaded and ignored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/call/record_field.h"

namespace kevo {

constexpr std::size_t kConfigRaSize = 6331;
constexpr std::size_t kModemRaSize = 1159;
constexpr std::size_t kLimitsRecordSize = 80;

// The oldest version word of CONFIG.RA that the kit accepts.
constexpr std::uint16_t kLowestConfigVersion = 512;

namespace config_ra_fields {
inline constexpr RecordField kVersion = WordField("Version", 0);
// Sysop paging hours "HH:MM" for each day of the week, Sunday first.
inline constexpr RecordField kPagingStart = TextField("PagingStart", 595, 5, 7);
inline constexpr RecordField kPagingEnd = TextField("PagingEnd", 637, 5, 7);
// The display files' directory that is searched last.
inline constexpr RecordField kDisplayPath = TextField("DisplayPath", 812, 60);
inline constexpr RecordField kMessageBasePath = TextField("MessageBasePath", 995, 60);
inline constexpr RecordField kSystemPath = TextField("SystemPath", 1056, 60);
// The BBS's log; "*N" in the name stands for the node number.
inline constexpr RecordField kLogFilePath = TextField("LogFilePath", 1410, 60);
inline constexpr RecordField kDirectVideo = BooleanField("DirectVideo", 1475);
inline constexpr RecordField kSnowCheck = BooleanField("SnowCheck", 1476);
// Texts may start external programs through their macro code.
inline constexpr RecordField kAllowExecMacro = BooleanField("AllowExecMacro", 1496);
inline constexpr RecordField kStatusLineForeground = ByteField("StatusLineForeground", 1524);
inline constexpr RecordField kStatusLineBackground = ByteField("StatusLineBackground", 1525);
inline constexpr RecordField kChatMarkerForeground = ByteField("ChatMarkerForeground", 1528);
inline constexpr RecordField kChatMarkerBackground = ByteField("ChatMarkerBackground", 1529);
// The BBS runs several nodes, each in a directory of its own.
inline constexpr RecordField kMultiLine = BooleanField("MultiLine", 1538);
// Log lines without date and node tag.
inline constexpr RecordField kShortLogLines = BooleanField("ShortLogLines", 1547);
// The sysop's commands for Alt-F1 to Alt-F10.
inline constexpr RecordField kSysopCommand = TextField("SysopCommand", 1552, 60, 10);
// Directory of the node status files; empty means the system directory. Only the length byte
// and the characters it counts are read.
inline constexpr RecordField kNodeFilesPath = TextField("NodeFilesPath", 3027, 255);

inline constexpr std::array kAll{
    kVersion,
    kPagingStart,
    kPagingEnd,
    kDisplayPath,
    kMessageBasePath,
    kSystemPath,
    kLogFilePath,
    kDirectVideo,
    kSnowCheck,
    kAllowExecMacro,
    kStatusLineForeground,
    kStatusLineBackground,
    kChatMarkerForeground,
    kChatMarkerBackground,
    kMultiLine,
    kShortLogLines,
    kSysopCommand,
    kNodeFilesPath,
};
}  // namespace config_ra_fields
static_assert(FieldsFitWithoutOverlap(config_ra_fields::kAll, kConfigRaSize));

namespace modem_ra_fields {
// Send a break to the modem after discarding unsent output.
inline constexpr RecordField kBreakAfterPurge = BooleanField("BreakAfterPurge", 10);
// Added after the connection speed on the status line for an error-corrected connection. Only
// the length byte and the characters it counts are read.
inline constexpr RecordField kErrorCorrectedText = TextField("ErrorCorrectedText", 843, 255);

inline constexpr std::array kAll{kBreakAfterPurge, kErrorCorrectedText};
}  // namespace modem_ra_fields
static_assert(FieldsFitWithoutOverlap(modem_ra_fields::kAll, kModemRaSize));

namespace limits_ra_fields {
inline constexpr RecordField kSecurityLevel = WordField("SecurityLevel", 0);
inline constexpr RecordField kDailyMinutes = WordField("DailyMinutes", 2);
// Download limits in kilobytes, by connection speed.
inline constexpr RecordField kDownload300 = WordField("Download300", 4);
inline constexpr RecordField kDownload1200 = WordField("Download1200", 6);
inline constexpr RecordField kDownload2400 = WordField("Download2400", 8);
inline constexpr RecordField kDownload4800 = WordField("Download4800", 10);
inline constexpr RecordField kDownload7200 = WordField("Download7200", 12);
inline constexpr RecordField kDownload9600 = WordField("Download9600", 14);
inline constexpr RecordField kDownload12000 = WordField("Download12000", 16);
inline constexpr RecordField kDownload14400 = WordField("Download14400", 18);
inline constexpr RecordField kDownload16800 = WordField("Download16800", 20);
inline constexpr RecordField kDownload19200 = WordField("Download19200", 22);
inline constexpr RecordField kDownloadOther = WordField("DownloadOther", 24);  // any other speed
inline constexpr RecordField kDownloadLocal = WordField("DownloadLocal", 26);  // speed 0

inline constexpr std::array kAll{
    kSecurityLevel, kDailyMinutes,  kDownload300,   kDownload1200,  kDownload2400,
    kDownload4800,  kDownload7200,  kDownload9600,  kDownload12000, kDownload14400,
    kDownload16800, kDownload19200, kDownloadOther, kDownloadLocal,
};
}  // namespace limits_ra_fields
static_assert(FieldsFitWithoutOverlap(limits_ra_fields::kAll, kLimitsRecordSize));

// The CONFIG.RA image. Indexes of repeated fields are 0-based.
class ConfigRa : public RecordImage<kConfigRaSize> {
 public:
  std::uint16_t Version() const { return Word(config_ra_fields::kVersion); }
  void SetVersion(std::uint16_t value) { SetWord(config_ra_fields::kVersion, value); }
  // Day 0 is Sunday.
  std::string PagingStart(std::size_t day) const {
    return Text(config_ra_fields::kPagingStart.At(day));
  }
  void SetPagingStart(std::size_t day, std::string_view value) {
    SetText(config_ra_fields::kPagingStart.At(day), value);
  }
  std::string PagingEnd(std::size_t day) const {
    return Text(config_ra_fields::kPagingEnd.At(day));
  }
  void SetPagingEnd(std::size_t day, std::string_view value) {
    SetText(config_ra_fields::kPagingEnd.At(day), value);
  }
  std::string DisplayPath() const { return Text(config_ra_fields::kDisplayPath); }
  void SetDisplayPath(std::string_view value) { SetText(config_ra_fields::kDisplayPath, value); }
  std::string MessageBasePath() const { return Text(config_ra_fields::kMessageBasePath); }
  void SetMessageBasePath(std::string_view value) {
    SetText(config_ra_fields::kMessageBasePath, value);
  }
  std::string SystemPath() const { return Text(config_ra_fields::kSystemPath); }
  void SetSystemPath(std::string_view value) { SetText(config_ra_fields::kSystemPath, value); }
  std::string LogFilePath() const { return Text(config_ra_fields::kLogFilePath); }
  void SetLogFilePath(std::string_view value) { SetText(config_ra_fields::kLogFilePath, value); }
  bool DirectVideo() const { return Boolean(config_ra_fields::kDirectVideo); }
  void SetDirectVideo(bool value) { SetBoolean(config_ra_fields::kDirectVideo, value); }
  bool SnowCheck() const { return Boolean(config_ra_fields::kSnowCheck); }
  void SetSnowCheck(bool value) { SetBoolean(config_ra_fields::kSnowCheck, value); }
  bool AllowExecMacro() const { return Boolean(config_ra_fields::kAllowExecMacro); }
  void SetAllowExecMacro(bool value) { SetBoolean(config_ra_fields::kAllowExecMacro, value); }
  std::uint8_t StatusLineForeground() const {
    return Byte(config_ra_fields::kStatusLineForeground);
  }
  void SetStatusLineForeground(std::uint8_t value) {
    SetByte(config_ra_fields::kStatusLineForeground, value);
  }
  std::uint8_t StatusLineBackground() const {
    return Byte(config_ra_fields::kStatusLineBackground);
  }
  void SetStatusLineBackground(std::uint8_t value) {
    SetByte(config_ra_fields::kStatusLineBackground, value);
  }
  std::uint8_t ChatMarkerForeground() const {
    return Byte(config_ra_fields::kChatMarkerForeground);
  }
  void SetChatMarkerForeground(std::uint8_t value) {
    SetByte(config_ra_fields::kChatMarkerForeground, value);
  }
  std::uint8_t ChatMarkerBackground() const {
    return Byte(config_ra_fields::kChatMarkerBackground);
  }
  void SetChatMarkerBackground(std::uint8_t value) {
    SetByte(config_ra_fields::kChatMarkerBackground, value);
  }
  bool MultiLine() const { return Boolean(config_ra_fields::kMultiLine); }
  void SetMultiLine(bool value) { SetBoolean(config_ra_fields::kMultiLine, value); }
  bool ShortLogLines() const { return Boolean(config_ra_fields::kShortLogLines); }
  void SetShortLogLines(bool value) { SetBoolean(config_ra_fields::kShortLogLines, value); }
  // Command 0 is Alt-F1's.
  std::string SysopCommand(std::size_t index) const {
    return Text(config_ra_fields::kSysopCommand.At(index));
  }
  void SetSysopCommand(std::size_t index, std::string_view value) {
    SetText(config_ra_fields::kSysopCommand.At(index), value);
  }
  std::string NodeFilesPath() const { return Text(config_ra_fields::kNodeFilesPath); }
  void SetNodeFilesPath(std::string_view value) {
    SetText(config_ra_fields::kNodeFilesPath, value);
  }
};

// The MODEM.RA image.
class ModemRa : public RecordImage<kModemRaSize> {
 public:
  bool BreakAfterPurge() const { return Boolean(modem_ra_fields::kBreakAfterPurge); }
  void SetBreakAfterPurge(bool value) { SetBoolean(modem_ra_fields::kBreakAfterPurge, value); }
  std::string ErrorCorrectedText() const { return Text(modem_ra_fields::kErrorCorrectedText); }
  void SetErrorCorrectedText(std::string_view value) {
    SetText(modem_ra_fields::kErrorCorrectedText, value);
  }
};

// One record of LIMITS.RA.
class LimitsRecord : public RecordImage<kLimitsRecordSize> {
 public:
  std::uint16_t SecurityLevel() const { return Word(limits_ra_fields::kSecurityLevel); }
  void SetSecurityLevel(std::uint16_t value) { SetWord(limits_ra_fields::kSecurityLevel, value); }
  std::uint16_t DailyMinutes() const { return Word(limits_ra_fields::kDailyMinutes); }
  void SetDailyMinutes(std::uint16_t value) { SetWord(limits_ra_fields::kDailyMinutes, value); }
  // The download limit for a connection speed: 0 is a local call, a speed without a field of its
  // own takes the limit for any other speed.
  std::uint16_t DownloadLimitAt(std::uint16_t baud_rate) const {
    return Word(DownloadField(baud_rate));
  }
  void SetDownloadLimitAt(std::uint16_t baud_rate, std::uint16_t value) {
    SetWord(DownloadField(baud_rate), value);
  }

  static const RecordField& DownloadField(std::uint16_t baud_rate);
};

}  // namespace kevo
