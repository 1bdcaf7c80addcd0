// Random bytes as each kind of host drop file, and as the older EXITINFO.BBS beside DORINFO1.DEF:
// the parser either names the faulty line or gives a call whose numbers lie in their ranges, and
// the record built from it converts to the older layout and back without touching other bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tools/adapter/adapter.h"
#include "tools/adapter/quick_exit_info.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void FuzzDropFile(kevo::DropFileKind kind, std::string_view text) {
  kevo::ValueOrReason<kevo::HostCall> parsed = kevo::ParseDropFile(kind, text);
  if (!parsed) {
    Check(!parsed.reason().empty());
    return;
  }
  const kevo::HostCall& call = *parsed;
  Check(call.node >= 1 && call.minutes_left <= 32767);
  Check(call.emulation <= kevo::Emulation::kFull && call.comm <= kevo::CommType::kTelnet);
  kevo::ExitInfo defaults;
  kevo::ExitInfo record = kevo::CallerRecord({kind, call, std::nullopt}, defaults);
  Check(record.TimeLimit() == call.minutes_left);
  Check(record.SecurityLevel() == call.security_level);
}

void FuzzQuickRecord(const std::uint8_t* data, std::size_t size) {
  kevo::QuickExitInfo host;
  std::memcpy(host.Bytes().data(), data, std::min(size, kevo::kQuickExitInfoSize));
  const kevo::QuickExitInfo original = host;
  kevo::ExitInfo before = kevo::FromQuickExitInfo(host);
  // Unchanged, the record gives the host nothing back.
  Check(!kevo::UpdateQuickExitInfo(before, before, host));
  Check(std::memcmp(host.Bytes().data(), original.Bytes().data(), kevo::kQuickExitInfoSize) == 0);
  kevo::ExitInfo after = before;
  after.SetTimeLimit(static_cast<std::uint16_t>(before.TimeLimit() / 2));
  after.SetSecurityLevel(static_cast<std::uint16_t>(before.SecurityLevel() ^ 1));
  Check(kevo::UpdateQuickExitInfo(before, after, host));
  Check(kevo::FromQuickExitInfo(host).TimeLimit() == after.TimeLimit());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      FuzzDropFile(kevo::DropFileKind::kDoor32Sys, text);
      break;
    case 1:
      FuzzDropFile(kevo::DropFileKind::kDoorSys, text);
      break;
    case 2:
      FuzzDropFile(kevo::DropFileKind::kDorInfo, text);
      break;
    default:
      FuzzQuickRecord(data + 1, size - 1);
  }
  return 0;
}
