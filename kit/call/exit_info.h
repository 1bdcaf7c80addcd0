// EXITINFO.BBS: the 2363-byte record that the BBS leaves for a door, with the caller's user record,
// the system's data and the state of the call. The kit keeps it in memory for the whole call and
// writes it back whole, so every byte that no field names is written back as it was read.
//
// Dates are "MM-DD-YY" texts of capacity 8, times "HH:MM" texts of capacity 5.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/call/record_field.h"

namespace kevo {

// Counts named fields and gaps alike: the last named field, kRipMode, lies at 2276, so the final
// 86 bytes have no accessor and travel only as part of the image. LoadExitInfo fills at most this
// many bytes from the file and SaveExitInfo writes all of them, which makes a change here a change
// of the file format.
constexpr std::size_t kExitInfoSize = 2363;

namespace exit_info_fields {
// Offsets count from 0 and follow no alignment: words and longs also lie at odd offsets, such as
// kMessagesPosted at 689. A plain struct with the usual padding would not match the file, so
// values are reached through these descriptions.
inline constexpr RecordField kBaudRate = WordField("BaudRate", 0);  // 0: a local call
inline constexpr RecordField kTotalSystemCalls = LongField("TotalSystemCalls", 2);
inline constexpr RecordField kLastCallerName = TextField("LastCallerName", 6, 35);
// The offsets leave a text one byte beyond its capacity: capacity 35 at 241 takes the 36 bytes up
// to 276, and kUserLocation starts at 277. Allow for that extra byte when adding a text.
inline constexpr RecordField kUserName = TextField("UserName", 241, 35);
inline constexpr RecordField kUserLocation = TextField("UserLocation", 277, 25);
inline constexpr RecordField kUserAddress1 = TextField("UserAddress1", 354, 50);
inline constexpr RecordField kUserAddress2 = TextField("UserAddress2", 405, 50);
inline constexpr RecordField kUserAddress3 = TextField("UserAddress3", 456, 50);
inline constexpr RecordField kUserHandle = TextField("UserHandle", 507, 35);
inline constexpr RecordField kUserComment = TextField("UserComment", 543, 80);
inline constexpr RecordField kDataPhone = TextField("DataPhone", 628, 15);
inline constexpr RecordField kVoicePhone = TextField("VoicePhone", 644, 15);
// From here the fields touch: 5 + 1 bytes of time lead to 666, and 8 + 1 bytes of date lead to
// 675, where the attribute bytes begin. A larger capacity for either would run into its neighbour.
inline constexpr RecordField kLastCallTime = TextField("LastCallTime", 660, 5);
inline constexpr RecordField kLastCallDate = TextField("LastCallDate", 666, 8);
// The bits of user_attributes below.
inline constexpr RecordField kUserAttributes = FlagsField("UserAttributes", 675);
// The bits of user_attributes2 below.
inline constexpr RecordField kUserAttributes2 = FlagsField("UserAttributes2", 676);
// The flag sets A, B, C and D, one byte each; bit 0 is flag 1 of its set.
inline constexpr RecordField kUserFlags = FlagsField("UserFlags", 677, 4);
// A long takes 4 bytes, so this one ends at 684, and no field names bytes 685 to 688. Each offset
// is absolute rather than summed up from the fields before it, so a gap needs no filler entry.
inline constexpr RecordField kNetmailCredit = LongField("NetmailCredit", 681);
inline constexpr RecordField kMessagesPosted = WordField("MessagesPosted", 689);
inline constexpr RecordField kSecurityLevel = WordField("SecurityLevel", 691);
inline constexpr RecordField kHighestRead = LongField("HighestRead", 693);
inline constexpr RecordField kTimesCalled = LongField("TimesCalled", 697);
inline constexpr RecordField kUploadCount = LongField("UploadCount", 701);
inline constexpr RecordField kDownloadCount = LongField("DownloadCount", 705);
inline constexpr RecordField kUploadKilobytes = LongField("UploadKilobytes", 709);
inline constexpr RecordField kDownloadKilobytes = LongField("DownloadKilobytes", 713);
// A signed word, unlike the time limit, so it can hold a negative count of minutes.
inline constexpr RecordField kElapsedMinutes = SignedWordField("ElapsedMinutes", 721);
inline constexpr RecordField kScreenLength = WordField("ScreenLength", 723);
inline constexpr RecordField kUserGroup = WordField("UserGroup", 726);
// The long jump from kUserGroup at 726 leaves the 400 bytes from 728 to 1127 without a name. They
// are still loaded and saved with the image.
inline constexpr RecordField kFirstCallDate = TextField("FirstCallDate", 1128, 8);
inline constexpr RecordField kBirthDate = TextField("BirthDate", 1137, 8);
inline constexpr RecordField kSubscriptionDate = TextField("SubscriptionDate", 1146, 8);
inline constexpr RecordField kLanguageNumber = ByteField("LanguageNumber", 1156);  // 1-based
inline constexpr RecordField kDateFormat = ByteField("DateFormat", 1157);
inline constexpr RecordField kForwardTo = TextField("ForwardTo", 1158, 35);
inline constexpr RecordField kMessageArea = WordField("MessageArea", 1194);
inline constexpr RecordField kFileArea = WordField("FileArea", 1196);
inline constexpr RecordField kDefaultProtocol = CharField("DefaultProtocol", 1198);
inline constexpr RecordField kFileGroup = WordField("FileGroup", 1199);
inline constexpr RecordField kSex = ByteField("Sex", 1202);
inline constexpr RecordField kMessageGroup = WordField("MessageGroup", 1207);
inline constexpr RecordField kEventStatus = ByteField("EventStatus", 1257);  // 1: enabled
// Capacity 5 plus one byte ends this text at 1263, directly before the error level at 1264.
inline constexpr RecordField kEventStartTime = TextField("EventStartTime", 1258, 5);
inline constexpr RecordField kEventErrorLevel = ByteField("EventErrorLevel", 1264);
// LoadExitInfo raises a 0 found here to 1, so the door does not begin with no time left, and the
// raised value is what a later save writes back.
inline constexpr RecordField kTimeLimit = WordField("TimeLimit", 1293);  // minutes left
inline constexpr RecordField kUserRecordNumber = SignedWordField("UserRecordNumber", 1299);
inline constexpr RecordField kNumberOfPages = WordField("NumberOfPages", 1303);
inline constexpr RecordField kDownloadLimit = WordField("DownloadLimit", 1305);  // kilobytes
// SaveExitInfo overwrites this with the current time just before writing, so a value set earlier
// in the call does not reach the file.
inline constexpr RecordField kTimeOfCreation = TextField("TimeOfCreation", 1307, 5);
inline constexpr RecordField kWantsChat = BooleanField("WantsChat", 1317);
// This and the next two flags lie at 1971, 1972 and 1973, so a Boolean takes a single byte.
inline constexpr RecordField kErrorFreeConnect = BooleanField("ErrorFreeConnect", 1971);
inline constexpr RecordField kSysopNext = BooleanField("SysopNext", 1972);
inline constexpr RecordField kEmsiSession = BooleanField("EmsiSession", 1973);
inline constexpr RecordField kEmsiRequests = TextField("EmsiRequests", 2097, 40);
inline constexpr RecordField kEmsiSoftware = TextField("EmsiSoftware", 2138, 40);
// 1 to 9: the status page shown; 10: no status line.
inline constexpr RecordField kStatusLinePage = ByteField("StatusLinePage", 2263);
inline constexpr RecordField kRipMode = BooleanField("RipMode", 2276);

// The list exists for the compile-time check below. A field that is declared but not added here
// still works through its accessors, but a clash with another field would go unnoticed.
inline constexpr std::array kAll{
    kBaudRate,          kTotalSystemCalls, kLastCallerName,  kUserName,        kUserLocation,
    kUserAddress1,      kUserAddress2,     kUserAddress3,    kUserHandle,      kUserComment,
    kDataPhone,         kVoicePhone,       kLastCallTime,    kLastCallDate,    kUserAttributes,
    kUserAttributes2,   kUserFlags,        kNetmailCredit,   kMessagesPosted,  kSecurityLevel,
    kHighestRead,       kTimesCalled,      kUploadCount,     kDownloadCount,   kUploadKilobytes,
    kDownloadKilobytes, kElapsedMinutes,   kScreenLength,    kUserGroup,       kFirstCallDate,
    kBirthDate,         kSubscriptionDate, kLanguageNumber,  kDateFormat,      kForwardTo,
    kMessageArea,       kFileArea,         kDefaultProtocol, kFileGroup,       kSex,
    kMessageGroup,      kEventStatus,      kEventStartTime,  kEventErrorLevel, kTimeLimit,
    kUserRecordNumber,  kNumberOfPages,    kDownloadLimit,   kTimeOfCreation,  kWantsChat,
    kErrorFreeConnect,  kSysopNext,        kEmsiSession,     kEmsiRequests,    kEmsiSoftware,
    kStatusLinePage,    kRipMode,
};
}  // namespace exit_info_fields
// Stops the build when a field leaves the record or shares bytes with another. For example, a
// capacity of 36 for kUserHandle at 507 would take bytes 507 to 543 and collide with kUserComment,
// which starts at 543.
static_assert(FieldsFitWithoutOverlap(exit_info_fields::kAll, kExitInfoSize));

// The caller's terminal in UserAttributes; the text macros show further bits by their number.
namespace user_attributes {
// These are masks, not bit numbers: test one with & and combine several with |. A caller with the
// pause and ANSI both on has 0x04 | 0x08 = 0x0C.
inline constexpr std::uint8_t kClearScreen = 1 << 1;  // screen-clearing codes may be sent
inline constexpr std::uint8_t kMorePrompt = 1 << 2;   // a pause at every screenful
// TakeTerminalFlags tests this mask to set UseAnsi. On a UTF-8 link UseAnsi can also be true
// without this bit, when the caller has AVATAR.
inline constexpr std::uint8_t kAnsi = 1 << 3;         // ANSI graphics
}  // namespace user_attributes
// And in UserAttributes2.
namespace user_attributes2 {
// Has the value 0x02, the same as kClearScreen, but belongs to the other byte. Testing it against
// UserAttributes would read the screen-clearing flag instead.
inline constexpr std::uint8_t kAvatar = 1 << 1;  // AVATAR graphics
}  // namespace user_attributes2

// The record. Setters of texts cut to the field's capacity.
class ExitInfo : public RecordImage<kExitInfoSize> {
 public:
  std::uint16_t BaudRate() const { return Word(exit_info_fields::kBaudRate); }
  // The field holds 16 bits, so rates above 65535 do not fit: 115200 would arrive as 115200 -
  // 65536 = 49664. A value of 0 marks the call as local, so do not use it for an unknown rate.
  void SetBaudRate(std::uint16_t value) { SetWord(exit_info_fields::kBaudRate, value); }
  std::int32_t TotalSystemCalls() const { return Long(exit_info_fields::kTotalSystemCalls); }
  void SetTotalSystemCalls(std::int32_t value) {
    SetLong(exit_info_fields::kTotalSystemCalls, value);
  }
  std::string LastCallerName() const { return Text(exit_info_fields::kLastCallerName); }
  void SetLastCallerName(std::string_view value) {
    SetText(exit_info_fields::kLastCallerName, value);
  }
  // Returns a string of its own, as the other text getters do, so a result kept by the caller does
  // not follow a later SetUserName. The name may be empty; code that uses it has to allow for
  // that.
  std::string UserName() const { return Text(exit_info_fields::kUserName); }
  void SetUserName(std::string_view value) { SetText(exit_info_fields::kUserName, value); }
  std::string UserLocation() const { return Text(exit_info_fields::kUserLocation); }
  void SetUserLocation(std::string_view value) { SetText(exit_info_fields::kUserLocation, value); }
  std::string UserAddress1() const { return Text(exit_info_fields::kUserAddress1); }
  void SetUserAddress1(std::string_view value) { SetText(exit_info_fields::kUserAddress1, value); }
  std::string UserAddress2() const { return Text(exit_info_fields::kUserAddress2); }
  void SetUserAddress2(std::string_view value) { SetText(exit_info_fields::kUserAddress2, value); }
  std::string UserAddress3() const { return Text(exit_info_fields::kUserAddress3); }
  void SetUserAddress3(std::string_view value) { SetText(exit_info_fields::kUserAddress3, value); }
  std::string UserHandle() const { return Text(exit_info_fields::kUserHandle); }
  // A handle of 40 characters is cut to 35, with no error reported. Compare with the getter
  // afterwards if the loss matters.
  void SetUserHandle(std::string_view value) { SetText(exit_info_fields::kUserHandle, value); }
  std::string UserComment() const { return Text(exit_info_fields::kUserComment); }
  void SetUserComment(std::string_view value) { SetText(exit_info_fields::kUserComment, value); }
  std::string DataPhone() const { return Text(exit_info_fields::kDataPhone); }
  void SetDataPhone(std::string_view value) { SetText(exit_info_fields::kDataPhone, value); }
  std::string VoicePhone() const { return Text(exit_info_fields::kVoicePhone); }
  void SetVoicePhone(std::string_view value) { SetText(exit_info_fields::kVoicePhone, value); }
  std::string LastCallTime() const { return Text(exit_info_fields::kLastCallTime); }
  void SetLastCallTime(std::string_view value) { SetText(exit_info_fields::kLastCallTime, value); }
  std::string LastCallDate() const { return Text(exit_info_fields::kLastCallDate); }
  // Capacity 8 has room for a two-digit year only: "12-31-1999" has 10 characters and would be
  // cut.
  void SetLastCallDate(std::string_view value) { SetText(exit_info_fields::kLastCallDate, value); }
  // Gives the raw byte with all eight bits, including ones that have no name in user_attributes.
  // For what is really sent to the caller use UseAnsi and UseAvatar in CallState, which also take
  // the link's character set into account.
  std::uint8_t UserAttributes() const { return Byte(exit_info_fields::kUserAttributes); }
  // Replaces the whole byte. To change one flag, read the byte, alter that bit and set the result,
  // or the other flags are lost. UseAnsi does not change until TakeTerminalFlags runs again.
  void SetUserAttributes(std::uint8_t value) { SetByte(exit_info_fields::kUserAttributes, value); }
  std::uint8_t UserAttributes2() const { return Byte(exit_info_fields::kUserAttributes2); }
  void SetUserAttributes2(std::uint8_t value) {
    SetByte(exit_info_fields::kUserAttributes2, value);
  }
  // Flag set 0 (A) to 3 (D).
  std::uint8_t UserFlags(std::size_t set) const {
    // At(set) picks one byte of the four: set 2 (C) is the byte at 677 + 2 = 679. Flag n of that
    // set is then bit n - 1, so flag 3 is tested with 1 << 2.
    return Byte(exit_info_fields::kUserFlags.At(set));
  }
  void SetUserFlags(std::size_t set, std::uint8_t value) {
    // Writes all eight flags of one set and leaves the other three sets alone. The set must be 0
    // to 3, as the field is four bytes wide and kNetmailCredit begins right behind it at 681.
    SetByte(exit_info_fields::kUserFlags.At(set), value);
  }
  std::int32_t NetmailCredit() const { return Long(exit_info_fields::kNetmailCredit); }
  void SetNetmailCredit(std::int32_t value) { SetLong(exit_info_fields::kNetmailCredit, value); }
  std::uint16_t MessagesPosted() const { return Word(exit_info_fields::kMessagesPosted); }
  void SetMessagesPosted(std::uint16_t value) { SetWord(exit_info_fields::kMessagesPosted, value); }
  std::uint16_t SecurityLevel() const { return Word(exit_info_fields::kSecurityLevel); }
  // Unsigned 16 bits: a negative level would wrap, -1 becoming 65535, so check the result of a
  // subtraction before passing it on.
  void SetSecurityLevel(std::uint16_t value) { SetWord(exit_info_fields::kSecurityLevel, value); }
  std::int32_t HighestRead() const { return Long(exit_info_fields::kHighestRead); }
  void SetHighestRead(std::int32_t value) { SetLong(exit_info_fields::kHighestRead, value); }
  std::int32_t TimesCalled() const { return Long(exit_info_fields::kTimesCalled); }
  void SetTimesCalled(std::int32_t value) { SetLong(exit_info_fields::kTimesCalled, value); }
  std::int32_t UploadCount() const { return Long(exit_info_fields::kUploadCount); }
  void SetUploadCount(std::int32_t value) { SetLong(exit_info_fields::kUploadCount, value); }
  std::int32_t DownloadCount() const { return Long(exit_info_fields::kDownloadCount); }
  void SetDownloadCount(std::int32_t value) { SetLong(exit_info_fields::kDownloadCount, value); }
  std::int32_t UploadKilobytes() const { return Long(exit_info_fields::kUploadKilobytes); }
  // Counts kilobytes, not bytes, as does the download total: a transfer of 10240 bytes adds 10.
  // Read the old total and add to it, because the setter replaces the value.
  void SetUploadKilobytes(std::int32_t value) {
    SetLong(exit_info_fields::kUploadKilobytes, value);
  }
  std::int32_t DownloadKilobytes() const { return Long(exit_info_fields::kDownloadKilobytes); }
  void SetDownloadKilobytes(std::int32_t value) {
    SetLong(exit_info_fields::kDownloadKilobytes, value);
  }
  std::int16_t ElapsedMinutes() const { return SignedWord(exit_info_fields::kElapsedMinutes); }
  // The range is -32768 to 32767, so a larger int is narrowed on the way in.
  void SetElapsedMinutes(std::int16_t value) {
    SetSignedWord(exit_info_fields::kElapsedMinutes, value);
  }
  std::uint16_t ScreenLength() const { return Word(exit_info_fields::kScreenLength); }
  void SetScreenLength(std::uint16_t value) { SetWord(exit_info_fields::kScreenLength, value); }
  std::uint16_t UserGroup() const { return Word(exit_info_fields::kUserGroup); }
  void SetUserGroup(std::uint16_t value) { SetWord(exit_info_fields::kUserGroup, value); }
  std::string FirstCallDate() const { return Text(exit_info_fields::kFirstCallDate); }
  void SetFirstCallDate(std::string_view value) {
    SetText(exit_info_fields::kFirstCallDate, value);
  }
  std::string BirthDate() const { return Text(exit_info_fields::kBirthDate); }
  void SetBirthDate(std::string_view value) { SetText(exit_info_fields::kBirthDate, value); }
  std::string SubscriptionDate() const { return Text(exit_info_fields::kSubscriptionDate); }
  void SetSubscriptionDate(std::string_view value) {
    SetText(exit_info_fields::kSubscriptionDate, value);
  }
  std::uint8_t LanguageNumber() const { return Byte(exit_info_fields::kLanguageNumber); }
  // Numbers start at 1, so subtract 1 before using one as an index into a zero-based table.
  void SetLanguageNumber(std::uint8_t value) { SetByte(exit_info_fields::kLanguageNumber, value); }
  std::uint8_t DateFormat() const { return Byte(exit_info_fields::kDateFormat); }
  void SetDateFormat(std::uint8_t value) { SetByte(exit_info_fields::kDateFormat, value); }
  std::string ForwardTo() const { return Text(exit_info_fields::kForwardTo); }
  void SetForwardTo(std::string_view value) { SetText(exit_info_fields::kForwardTo, value); }
  std::uint16_t MessageArea() const { return Word(exit_info_fields::kMessageArea); }
  void SetMessageArea(std::uint16_t value) { SetWord(exit_info_fields::kMessageArea, value); }
  std::uint16_t FileArea() const { return Word(exit_info_fields::kFileArea); }
  void SetFileArea(std::uint16_t value) { SetWord(exit_info_fields::kFileArea, value); }
  char DefaultProtocol() const { return Char(exit_info_fields::kDefaultProtocol); }
  // Stores the protocol as one character in a single byte, so it is a key such as a letter and not
  // a name or an index.
  void SetDefaultProtocol(char value) { SetChar(exit_info_fields::kDefaultProtocol, value); }
  std::uint16_t FileGroup() const { return Word(exit_info_fields::kFileGroup); }
  void SetFileGroup(std::uint16_t value) { SetWord(exit_info_fields::kFileGroup, value); }
  std::uint8_t Sex() const { return Byte(exit_info_fields::kSex); }
  void SetSex(std::uint8_t value) { SetByte(exit_info_fields::kSex, value); }
  std::uint16_t MessageGroup() const { return Word(exit_info_fields::kMessageGroup); }
  void SetMessageGroup(std::uint16_t value) { SetWord(exit_info_fields::kMessageGroup, value); }
  // A byte rather than a Boolean: compare it with 1 for an enabled event instead of testing for
  // anything other than 0.
  std::uint8_t EventStatus() const { return Byte(exit_info_fields::kEventStatus); }
  void SetEventStatus(std::uint8_t value) { SetByte(exit_info_fields::kEventStatus, value); }
  std::string EventStartTime() const { return Text(exit_info_fields::kEventStartTime); }
  // Takes "HH:MM" with its leading zero, exactly 5 characters; a text with seconds such as
  // "23:30:00" would be cut.
  void SetEventStartTime(std::string_view value) {
    SetText(exit_info_fields::kEventStartTime, value);
  }
  std::uint8_t EventErrorLevel() const { return Byte(exit_info_fields::kEventErrorLevel); }
  void SetEventErrorLevel(std::uint8_t value) {
    SetByte(exit_info_fields::kEventErrorLevel, value);
  }
  std::uint16_t TimeLimit() const { return Word(exit_info_fields::kTimeLimit); }
  // The parameter is unsigned, so taking minutes off below zero wraps round: 5 - 10 = -5 arrives
  // as 65531 minutes. Limit the result at 0 first. The value set last is what SaveExitInfo writes
  // back for the BBS.
  void SetTimeLimit(std::uint16_t value) { SetWord(exit_info_fields::kTimeLimit, value); }
  std::int16_t UserRecordNumber() const { return SignedWord(exit_info_fields::kUserRecordNumber); }
  void SetUserRecordNumber(std::int16_t value) {
    SetSignedWord(exit_info_fields::kUserRecordNumber, value);
  }
  std::uint16_t NumberOfPages() const { return Word(exit_info_fields::kNumberOfPages); }
  void SetNumberOfPages(std::uint16_t value) { SetWord(exit_info_fields::kNumberOfPages, value); }
  std::uint16_t DownloadLimit() const { return Word(exit_info_fields::kDownloadLimit); }
  void SetDownloadLimit(std::uint16_t value) { SetWord(exit_info_fields::kDownloadLimit, value); }
  std::string TimeOfCreation() const { return Text(exit_info_fields::kTimeOfCreation); }
  // SaveExitInfo calls this after the file has opened and before it writes, so a failed open
  // leaves the old stamp in memory.
  void SetTimeOfCreation(std::string_view value) {
    SetText(exit_info_fields::kTimeOfCreation, value);
  }
  bool WantsChat() const { return Boolean(exit_info_fields::kWantsChat); }
  void SetWantsChat(bool value) { SetBoolean(exit_info_fields::kWantsChat, value); }
  bool ErrorFreeConnect() const { return Boolean(exit_info_fields::kErrorFreeConnect); }
  void SetErrorFreeConnect(bool value) { SetBoolean(exit_info_fields::kErrorFreeConnect, value); }
  bool SysopNext() const { return Boolean(exit_info_fields::kSysopNext); }
  void SetSysopNext(bool value) { SetBoolean(exit_info_fields::kSysopNext, value); }
  bool EmsiSession() const { return Boolean(exit_info_fields::kEmsiSession); }
  void SetEmsiSession(bool value) { SetBoolean(exit_info_fields::kEmsiSession, value); }
  std::string EmsiRequests() const { return Text(exit_info_fields::kEmsiRequests); }
  void SetEmsiRequests(std::string_view value) { SetText(exit_info_fields::kEmsiRequests, value); }
  std::string EmsiSoftware() const { return Text(exit_info_fields::kEmsiSoftware); }
  void SetEmsiSoftware(std::string_view value) { SetText(exit_info_fields::kEmsiSoftware, value); }
  std::uint8_t StatusLinePage() const { return Byte(exit_info_fields::kStatusLinePage); }
  // No range is checked here: the caller keeps the value within 1 to 10, where 10 hides the status
  // line. The page goes back to the BBS with the record, so a page changed just for the door's own
  // drawing has to be restored before the save.
  void SetStatusLinePage(std::uint8_t value) { SetByte(exit_info_fields::kStatusLinePage, value); }
  // Independent of the ANSI and AVATAR bits: TakeTerminalFlags does not look at it, so setting it
  // changes neither UseAnsi nor UseAvatar.
  bool RipMode() const { return Boolean(exit_info_fields::kRipMode); }
  void SetRipMode(bool value) { SetBoolean(exit_info_fields::kRipMode, value); }
};

}  // namespace kevo
