// EXITINFO.BBS in the older 903-byte QuickBBS 2.x layout, which some hosts still write beside
// DORINFO1.DEF and read back after the door. Its first 241 bytes (baud, system and time-log data)
// lie as in the 2363-byte record the kit reads; then come the 158-byte user record of that BBS's
// USERS.BBS (241 to 398), the event record (399), the log-on data (418 to 434) and the state of
// the call (435 to 902). Its fields are converted to and from the kit's record by name, through
// the table below. Bytes that no field names are kept as the host wrote them: among them the last
// caller's alias (42), the password data (305), the log-on time and date (420), the GOSUB stack
// and menu (454 to 643), the session's own screen settings (644 to 649) and the host's extensions
// (704 on). The record holds no time of its writing, so the kit's TimeOfCreation stays out of it.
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
inline constexpr RecordField kLastCallerName = TextField("LastCallerName", 6, 35);
// The user record.
inline constexpr RecordField kName = TextField("Name", 241, 35);
inline constexpr RecordField kLocation = TextField("Location", 277, 25);
inline constexpr RecordField kHighMsgRead = LongField("HighMsgRead", 313);
// Bit 1: AVATAR (as in the kit's record).
inline constexpr RecordField kAttrib2 = FlagsField("Attrib2", 317);
inline constexpr RecordField kDataPhone = TextField("DataPhone", 319, 12);
inline constexpr RecordField kHomePhone = TextField("HomePhone", 332, 12);
inline constexpr RecordField kLastTime = TextField("LastTime", 345, 5);
inline constexpr RecordField kLastDate = TextField("LastDate", 351, 8);
// Bit 1: screen-clearing codes; bit 2: more prompt; bit 3: ANSI (as in the kit's record).
inline constexpr RecordField kAttrib = FlagsField("Attrib", 360);
inline constexpr RecordField kFlags = FlagsField("Flags", 361, 4);
inline constexpr RecordField kCredit = WordField("Credit", 365);  // netmail credit
inline constexpr RecordField kTimesPosted = WordField("TimesPosted", 369);
inline constexpr RecordField kSecLvl = WordField("SecLvl", 373);
inline constexpr RecordField kTimes = WordField("Times", 375);
inline constexpr RecordField kUps = WordField("Ups", 377);
inline constexpr RecordField kDowns = WordField("Downs", 379);
inline constexpr RecordField kUpK = WordField("UpK", 381);
inline constexpr RecordField kDownK = WordField("DownK", 383);
inline constexpr RecordField kElapsed = SignedWordField("Elapsed", 387);
inline constexpr RecordField kScreenLength = SignedWordField("ScreenLength", 389);
// The call.
inline constexpr RecordField kTimeLimit = SignedWordField("TimeLimit", 435);
inline constexpr RecordField kUserRecNum = SignedWordField("UserRecNum", 445);
inline constexpr RecordField kPageTimes = SignedWordField("PageTimes", 449);
inline constexpr RecordField kDownLimit = SignedWordField("DownLimit", 451);
inline constexpr RecordField kWantChat = BooleanField("WantChat", 453);
inline constexpr RecordField kMnpConnect = BooleanField("MNP_Connect", 650);
inline constexpr RecordField kRipActive = BooleanField("RIP_Active", 703);

inline constexpr std::array kAll{
    kBaudRate,   kCallCount, kLastCallerName, kName,     kLocation,     kHighMsgRead,
    kAttrib2,    kDataPhone, kHomePhone,      kLastTime, kLastDate,     kAttrib,
    kFlags,      kCredit,    kTimesPosted,    kSecLvl,   kTimes,        kUps,
    kDowns,      kUpK,       kDownK,          kElapsed,  kScreenLength, kTimeLimit,
    kUserRecNum, kPageTimes, kDownLimit,      kWantChat, kMnpConnect,   kRipActive,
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
