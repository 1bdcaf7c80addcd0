// EXITINFO.BBS in the older 903-byte QuickBBS 2.x layout, which some hosts still write beside
// DORINFO1.DEF and read back after the door. Its first 241 bytes (baud, system and time-log data)
// lie as in the 2363-byte record the kit reads; then come the 158-byte user record of that BBS's
// USERS.BBS, the event record, the log-on data and the state of the call. Its fields are converted
// to and from the kit's record by name, through the table below; bytes that no field names are
// kept as the host wrote them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "kit/call/exit_info.h"
#include "kit/call/record_field.h"

namespace kevo {

constexpr std::size_t kQuickExitInfoSize = 903;

namespace quick_exit_info_fields {
inline constexpr RecordField kBaudRate = WordField("BaudRate", 0);
inline constexpr RecordField kCallCount = LongField("CallCount", 2);
inline constexpr RecordField kLastCaller = TextField("LastCaller", 6, 35);
// The user record.
inline constexpr RecordField kName = TextField("Name", 241, 35);
inline constexpr RecordField kCity = TextField("City", 277, 25);
inline constexpr RecordField kDataPhone = TextField("DataPhone", 319, 12);
inline constexpr RecordField kHomePhone = TextField("HomePhone", 332, 12);
inline constexpr RecordField kLastTime = TextField("LastTime", 345, 5);
inline constexpr RecordField kLastDate = TextField("LastDate", 351, 8);
// Bit 1: screen-clearing codes; bit 2: more prompt; bit 3: ANSI (as in the kit's record).
inline constexpr RecordField kAttrib = FlagsField("Attrib", 360);
inline constexpr RecordField kFlags = FlagsField("Flags", 361, 4);
inline constexpr RecordField kTimesPosted = WordField("TimesPosted", 369);
inline constexpr RecordField kHighMsgRead = WordField("HighMsgRead", 371);
inline constexpr RecordField kSecLvl = WordField("SecLvl", 373);
inline constexpr RecordField kTimes = WordField("Times", 375);
inline constexpr RecordField kUps = WordField("Ups", 377);
inline constexpr RecordField kDowns = WordField("Downs", 379);
inline constexpr RecordField kUpK = WordField("UpK", 381);
inline constexpr RecordField kDownK = WordField("DownK", 383);
inline constexpr RecordField kElapsed = SignedWordField("Elapsed", 387);
inline constexpr RecordField kLen = WordField("Len", 389);
// The event record.
inline constexpr RecordField kEventStatus = ByteField("EventStatus", 399);
inline constexpr RecordField kEventRunTime = TextField("EventRunTime", 400, 5);
inline constexpr RecordField kEventErrorLevel = ByteField("EventErrorLevel", 406);
// The call.
inline constexpr RecordField kTmLimit = WordField("TmLimit", 435);
inline constexpr RecordField kUserRecNum = SignedWordField("UserRecNum", 445);
inline constexpr RecordField kNumberPages = WordField("NumberPages", 449);
inline constexpr RecordField kDownloadLimit = WordField("DownloadLimit", 451);
inline constexpr RecordField kTimeOfCreation = TextField("TimeOfCreation", 453, 5);
inline constexpr RecordField kWantChat = BooleanField("WantChat", 463);

inline constexpr std::array kAll{
    kBaudRate,    kCallCount,  kLastCaller,  kName,          kCity,           kDataPhone,
    kHomePhone,   kLastTime,   kLastDate,    kAttrib,        kFlags,          kTimesPosted,
    kHighMsgRead, kSecLvl,     kTimes,       kUps,           kDowns,          kUpK,
    kDownK,       kElapsed,    kLen,         kEventStatus,   kEventRunTime,   kEventErrorLevel,
    kTmLimit,     kUserRecNum, kNumberPages, kDownloadLimit, kTimeOfCreation, kWantChat,
};
}  // namespace quick_exit_info_fields
static_assert(FieldsFitWithoutOverlap(quick_exit_info_fields::kAll, kQuickExitInfoSize));

using QuickExitInfo = RecordImage<kQuickExitInfoSize>;

// The kit's record with every field that the older record has; the rest zero.
ExitInfo FromQuickExitInfo(const QuickExitInfo& host);

// Writes into the host's record the fields that differ between the kit's record as it was handed
// to the door and as the door left it (the time, the security level, ...); the host's other bytes
// stay as they were. True when anything changed.
bool UpdateQuickExitInfo(const ExitInfo& before, const ExitInfo& after, QuickExitInfo& host);

}  // namespace kevo
