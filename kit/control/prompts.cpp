#include "kit/control/prompts.h"

#include "common/text.h"
#include "common/timers.h"
#include "kit/control/call_watch.h"
#include "kit/io/macro_codes.h"
#include "kit/kit.h"

namespace kevo {
namespace {

constexpr char kBackspaceKey = 8, kEnterKey = 13;

// The keys of one prompt, each within the timeout from the one before.
class TimedKeys {
 public:
  TimedKeys(Kit& kit, std::int32_t tenths) : kit_(kit), tenths_(tenths) {}
  std::optional<PcKey> Next() { return WaitKeyTimed(kit_, tenths_); }

 private:
  Kit& kit_;
  std::int32_t tenths_;
};

}  // namespace

// The time that a sysop's command or the DOS shell took, started from inside the key poll, does
// not count: the call clock stood still for it too, and the caller still gets the whole wait.
std::optional<PcKey> WaitKeyTimed(Kit& kit, std::int32_t tenths) {
  KeyInput& keys = kit.keys;
  if (tenths <= 0) return keys.ReadPcKey();
  TenthsTimer timer;
  StartTimer(kit.ports.clock, timer, tenths);
  std::int64_t frozen = kit.call_watch.FrozenMilliseconds;
  for (;;) {
    if (keys.KitKeyPressed()) return keys.ReadPcKey();
    if (const std::int64_t away = kit.call_watch.FrozenMilliseconds - frozen; away > 0) {
      ExtendTimer(timer, static_cast<std::int32_t>((away + 99) / 100));
      frozen = kit.call_watch.FrozenMilliseconds;
    }
    if (TimerExpired(kit.ports.clock, timer)) return std::nullopt;
    keys.ReleaseTimeSlice(MillisecondsLeft(kit.ports.clock, timer));
  }
}

std::optional<std::string> ReadLine(Kit& kit, const LineRequest& request) {
  TimedKeys keys(kit, request.timeout_tenths);
  std::string line;
  for (;;) {
    const std::optional<PcKey> pc_key = keys.Next();
    if (!pc_key) {
      kit.Write("\r\n");
      return std::nullopt;
    }
    if (pc_key->Extended()) continue;  // ignored, scan code and all
    const char key = pc_key->key;
    if (key == kBackspaceKey) {
      if (!line.empty()) {
        line.pop_back();
        kit.Write("\b \b");
      }
    } else if (key == kEnterKey) {
      kit.Write("\r\n");
      return line;
    } else if (static_cast<unsigned char>(key) >= ' ' && line.size() < request.max_length) {
      const char shown = request.mask != '\0' ? request.mask : key;
      kit.Write(shown == kBackquote ? std::string_view("``") : std::string_view(&shown, 1));
      line.push_back(key);
    }
  }
}

std::optional<char> ChooseKey(Kit& kit, std::string_view keys, std::int32_t timeout_tenths) {
  TimedKeys timed(kit, timeout_tenths);
  for (;;) {
    const std::optional<PcKey> pc_key = timed.Next();
    if (!pc_key) return std::nullopt;
    if (pc_key->Extended()) continue;
    for (char candidate : keys) {
      if (UpCaseChar(candidate) == UpCaseChar(pc_key->key)) return candidate;
    }
  }
}

}  // namespace kevo
