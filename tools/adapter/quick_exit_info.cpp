/*
 * Converts between the two record layouts by walking one table of field pairs in either direction.
 * FromQuickExitInfo fills a new kit record from the host's before the door runs.
 * UpdateQuickExitInfo then compares that record with the one the door left and carries only the
 * differences back. A field without a pair in the table crosses in neither direction.
 */
#include "tools/adapter/quick_exit_info.h"

#include <cstdint>

namespace kevo {

namespace {

namespace quick = quick_exit_info_fields;
namespace kit = exit_info_fields;

// A field of the older record and the kit's field that holds the same thing.
struct FieldPair {
  RecordField host;
  RecordField kit;
};

// Both fields of a pair must be of the same sort, text or number, though their offsets and widths
// may differ. Flags go one byte to a pair.
constexpr std::array kPairs{
    FieldPair{quick::kBaudRate, kit::kBaudRate},
    FieldPair{quick::kCallCount, kit::kTotalSystemCalls},
    FieldPair{quick::kLastCallerName, kit::kLastCallerName},
    FieldPair{quick::kName, kit::kUserName},
    FieldPair{quick::kLocation, kit::kUserLocation},
    FieldPair{quick::kHighMsgRead, kit::kHighestRead},
    FieldPair{quick::kAttrib2, kit::kUserAttributes2},
    FieldPair{quick::kDataPhone, kit::kDataPhone},
    FieldPair{quick::kHomePhone, kit::kVoicePhone},
    FieldPair{quick::kLastTime, kit::kLastCallTime},
    FieldPair{quick::kLastDate, kit::kLastCallDate},
    FieldPair{quick::kAttrib, kit::kUserAttributes},
    FieldPair{quick::kFlags.At(0), kit::kUserFlags.At(0)},
    FieldPair{quick::kFlags.At(1), kit::kUserFlags.At(1)},
    FieldPair{quick::kFlags.At(2), kit::kUserFlags.At(2)},
    FieldPair{quick::kFlags.At(3), kit::kUserFlags.At(3)},
    FieldPair{quick::kCredit, kit::kNetmailCredit},
    FieldPair{quick::kTimesPosted, kit::kMessagesPosted},
    FieldPair{quick::kSecLvl, kit::kSecurityLevel},
    FieldPair{quick::kTimes, kit::kTimesCalled},
    FieldPair{quick::kUps, kit::kUploadCount},
    FieldPair{quick::kDowns, kit::kDownloadCount},
    FieldPair{quick::kUpK, kit::kUploadKilobytes},
    FieldPair{quick::kDownK, kit::kDownloadKilobytes},
    FieldPair{quick::kElapsed, kit::kElapsedMinutes},
    FieldPair{quick::kScreenLength, kit::kScreenLength},
    FieldPair{quick::kTimeLimit, kit::kTimeLimit},
    FieldPair{quick::kUserRecNum, kit::kUserRecordNumber},
    FieldPair{quick::kPageTimes, kit::kNumberOfPages},
    FieldPair{quick::kDownLimit, kit::kDownloadLimit},
    FieldPair{quick::kWantChat, kit::kWantsChat},
    FieldPair{quick::kMnpConnect, kit::kErrorFreeConnect},
    FieldPair{quick::kRipActive, kit::kRipMode},
};

void CopyField(ByteView from, const RecordField& from_field, ByteSpan to,
               const RecordField& to_field) {
  // The source field's kind alone picks the accessors for both sides.
  if (from_field.kind == FieldKind::kText) {
    PutTextField(to, to_field, GetTextField(from, from_field));
  } else {
    PutNumberField(to, to_field, GetNumberField(from, from_field));
  }
}

bool SameField(ByteView a, ByteView b, const RecordField& field) {
  if (field.kind == FieldKind::kText) return GetTextField(a, field) == GetTextField(b, field);
  return GetNumberField(a, field) == GetNumberField(b, field);
}

}  // namespace

ExitInfo FromQuickExitInfo(const QuickExitInfo& host) {
  ExitInfo record;
  for (const FieldPair& pair : kPairs) CopyField(host.Bytes(), pair.host, record.Bytes(), pair.kit);
  return record;
}

bool UpdateQuickExitInfo(const ExitInfo& before, const ExitInfo& after, QuickExitInfo& host) {
  bool changed = false;
  for (const FieldPair& pair : kPairs) {
    // Compares the two kit records, not the kit's with the host's, so a value that converting
    // altered does not pass for a change by the door. If the time limit goes from 60 to 45 and
    // nothing else differs, only TimeLimit at offset 435 is rewritten and the result is true.
    if (SameField(before.Bytes(), after.Bytes(), pair.kit)) continue;
    CopyField(after.Bytes(), pair.kit, host.Bytes(), pair.host);
    changed = true;
  }
  // False means that the host's record was not touched.
  return changed;
}

}  // namespace kevo
