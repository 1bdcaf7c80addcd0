#include "kit/control/key_input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/log.h"
#include "kit/control/call_watch.h"
#include "kit/control/language.h"
#include "kit/control/status_line.h"
#include "kit/io/fossil.h"
#include "kit/io/local_screen.h"
#include "kit/io/text_device.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/console/pc_scan_codes.h"
#include "platform/multitasker.h"

namespace kevo {
namespace {

constexpr char kNul = '\0';
constexpr char kEscape = 27;

// A caller's lone #0 must be followed by the scan code within this many polls.
constexpr int kExtendedKeyPolls = 256;
// After ESC the caller has about 100 ms for the rest of a sequence.
constexpr int kEscapePolls = 10;
constexpr std::uint32_t kEscapePollMilliseconds = 10;

// Control characters of the caller's terminal that stand for PC editing keys.
struct CallerControlKey {
  char received;
  std::uint8_t scan_code;
};
constexpr std::array<CallerControlKey, 7> kCallerControlKeys{{
    {1, scan::kCtrlLeft},   // Ctrl-A
    {3, scan::kPgDn},       // Ctrl-C
    {6, scan::kCtrlRight},  // Ctrl-F
    {7, scan::kDel},        // Ctrl-G
    {18, scan::kPgUp},      // Ctrl-R
    {22, scan::kIns},       // Ctrl-V
    {127, scan::kDel},      // DEL
}};

// ESC [ d: the ANSI cursor keys.
struct CursorKey {
  char final_byte;
  std::uint8_t scan_code;
};
constexpr std::array<CursorKey, 6> kCursorKeys{{
    {'A', scan::kUp},
    {'B', scan::kDown},
    {'C', scan::kRight},
    {'D', scan::kLeft},
    {'H', scan::kHome},
    {'K', scan::kEnd},
}};

constexpr std::string_view kInactivityLogLine = "Keyboard inactivity timeout. User disconnected.";

// Language texts of the warnings.
constexpr int kTextTimeExceeded = 64;
constexpr int kTextTimeLeft = 65;
constexpr int kTextInactivityDisconnect = 66;
constexpr int kTextInactivityWarning = 67;
constexpr int kTextMinutes = 40;

void Append(std::string& buffer, std::string_view keys) {
  buffer += keys;
  if (buffer.size() > kKeyBufferCapacity) buffer.resize(kKeyBufferCapacity);
}

bool IsStatusPageKey(std::uint8_t scan_code) {
  return scan_code >= scan::kF1 && scan_code <= scan::kF10;
}

// Hotkeys set aside the door's output stop keys and are disabled while they run, so that they
// never nest; both come back however the procedure returns.
class HotkeyScope {
 public:
  HotkeyScope(bool& enabled, KitTextDevice& device)
      : enabled_(enabled), device_(device), saved_(device.SetStopKeysAside()) {
    enabled_ = false;
  }
  ~HotkeyScope() {
    device_.PutStopKeysBack(std::move(saved_));
    enabled_ = true;
  }
  HotkeyScope(const HotkeyScope&) = delete;
  HotkeyScope& operator=(const HotkeyScope&) = delete;

 private:
  bool& enabled_;
  KitTextDevice& device_;
  KitTextDevice::SavedStopKeys saved_;
};

}  // namespace

bool KeyInput::KitKeyPressed() {
  if (!kit_.state.KitStarted) return kit_.ports.console.KeyWaiting();
  kit_.call_watch.CallMonitor();
  TakeLocalKey();
  TakeCallerKey();
  bool waiting = !LocalKeyBuffer.empty() || !RemoteKeyBuffer.empty();
  if (waiting) ResetInactivity();
  CheckInactivity();
  return waiting;
}

bool KeyInput::OutputPollDue() {
  const std::int64_t now = kit_.ports.clock.MonotonicMilliseconds();
  if (now == output_polled_at_) return false;
  output_polled_at_ = now;
  return true;
}

char KeyInput::KitReadKey() {
  if (!kit_.state.KitStarted) return char(kit_.ports.console.ReadKey());
  while (!KitKeyPressed()) ReleaseTimeSlice();
  if ((ExtendedPending && !RemoteKeyBuffer.empty()) || LocalKeyBuffer.empty()) {
    return TakeRemoteKey();
  }
  return TakeLocalBufferedKey();
}

void KeyInput::ReleaseTimeSlice(std::uint32_t longest_milliseconds) {
  kit_.text_device.FlushWritten();
  std::uint32_t wait = std::min(longest_milliseconds, kLongestWaitMilliseconds);
  if (kit_.state.KitStarted) wait = std::min(wait, MillisecondsOfTicks(TicksUntilDue()));
  kit_.ports.multitasker.ReleaseTimeSlice(wait);
}

// The kit's own time-slice wait also shows the sysop what the door has written so far.
void KeyInput::BetweenSlices() {
  KitKeyPressed();
  ReleaseTimeSlice(0);
}

// The inactivity hook is called once more than a minute has passed since its last call.
std::uint32_t KeyInput::TicksUntilDue() const {
  const std::uint32_t silent = std::uint16_t(InactivityTicks - InactivityMark);
  const std::uint32_t inactivity = silent > kTicksPerMinute ? 0 : kTicksPerMinute + 1 - silent;
  return std::min(inactivity, kit_.call_watch.TicksUntilDue());
}

void KeyInput::KitFlushKeys() {
  DiscardWaitingKeys();
  for (std::size_t poll = 0; poll < kKeyBufferCapacity && KitKeyPressed(); ++poll) {
    DiscardWaitingKeys();
  }
  DiscardWaitingKeys();
}

void KeyInput::DiscardWaitingKeys() {
  LocalKeyBuffer.clear();
  RemoteKeyBuffer.clear();
  ExtendedPending = false;
  if (!kit_.state.LocalCall) kit_.fossil.PurgeInput();
}

PcKey KeyInput::ReadPcKey() {
  PcKey key{KitReadKey()};
  if (key.Extended()) key.scan_code = static_cast<std::uint8_t>(KitReadKey());
  return key;
}

char KeyInput::WaitForKeyIn(std::string_view keys) {
  for (;;) {
    const char key = ReadPcKey().key;
    if (keys.find(key) != std::string_view::npos) return key;
  }
}

void KeyInput::WarnTimeLeft(std::uint16_t minutes_left) {
  if (minutes_left >= 1 && minutes_left <= 3) {
    kit_.WriteLine(kit_.language.GetText(kTextTimeLeft) + " " + NumberToText(minutes_left) + " " +
                   kit_.language.GetText(kTextMinutes) + "!" + char(kBell));
  } else if (minutes_left == 0) {
    kit_.WriteLine(kit_.language.GetText(kTextTimeExceeded));
    kit_.fossil.DrainOutput();
  }
}

bool KeyInput::WarnInactivity(std::uint16_t minutes) {
  if (minutes == 3) {
    kit_.WriteLine(kit_.language.GetText(kTextInactivityWarning) + char(kBell));
  } else if (minutes == 4) {
    kit_.WriteLine(kit_.language.GetText(kTextInactivityDisconnect) + char(kBell));
    kit_.fossil.DrainOutput();
    return true;
  }
  return false;
}

void KeyInput::InstallWarningHooks() {
  TimeLeftHook = [this](std::uint16_t minutes_left) { WarnTimeLeft(minutes_left); };
  InactivityHook = [this](std::uint16_t minutes) { return WarnInactivity(minutes); };
}

void KeyInput::ResetInactivity() {
  InactivityTicks = 0;
  InactivityMark = 0;
}

void KeyInput::PutKeyBack(char key) {
  std::string& buffer = LastKeyLocal ? LocalKeyBuffer : RemoteKeyBuffer;
  buffer.insert(buffer.begin(), key);
  if (buffer.size() > kKeyBufferCapacity) buffer.resize(kKeyBufferCapacity);
}

void KeyInput::TakeLocalKey() {
  Console& console = kit_.ports.console;
  if (LocalKeyBuffer.size() >= kKeyBufferTakeLimit || !console.KeyWaiting()) return;
  char key = char(console.ReadKey());
  if (key != kNul) {
    Append(LocalKeyBuffer, std::string_view(&key, 1));
    return;
  }
  std::uint8_t scan_code = console.ReadKey();
  if (scan_code < scan::kF1 || (scan_code > scan::kF7 && scan_code != scan::kF10)) {
    RunHotkeyOrPass(scan_code);
  }
  if (IsStatusPageKey(scan_code)) {
    kit_.status_line.ShowStatusPage(std::uint8_t(scan_code - scan::kF1 + 1 + kRedrawStatusPage));
  }
}

// Keys above the table's last scan code (enhanced-keyboard keys) have no hotkey and reach the
// door like any other.
void KeyInput::RunHotkeyOrPass(std::uint8_t scan_code) {
  if (scan_code < kHotkeySlots && HotkeyTable[scan_code] && HotkeysEnabled) {
    HotkeyScope scope(HotkeysEnabled, kit_.text_device);
    HotkeyTable[scan_code]();
  } else if (scan_code != scan::kF8 && scan_code != scan::kF9) {
    Append(LocalKeyBuffer, ExtendedKey(scan_code));
  }
}

void KeyInput::TakeCallerKey() {
  if (kit_.state.LocalCall || RemoteKeyBuffer.size() >= kKeyBufferTakeLimit) return;
  if (!kit_.fossil.CharWaiting()) return;
  TranslateCallerChar(kit_.fossil.ReceiveChar());
}

void KeyInput::TranslateCallerChar(std::uint8_t received) {
  char ch = char(received);
  if (ch == kNul) {
    // A terminal that speaks the PC convention sends #0 and the scan code together.
    for (int poll = 0; poll < kExtendedKeyPolls; ++poll) {
      if (kit_.fossil.CharWaiting()) {
        Append(RemoteKeyBuffer, ExtendedKey(kit_.fossil.ReceiveChar()));
        return;
      }
    }
    return;
  }
  if (ch == kEscape) {
    TranslateEscape();
    return;
  }
  for (const CallerControlKey& control : kCallerControlKeys) {
    if (control.received == ch) {
      Append(RemoteKeyBuffer, ExtendedKey(control.scan_code));
      return;
    }
  }
  Append(RemoteKeyBuffer, std::string_view(&ch, 1));
}

void KeyInput::TranslateEscape() {
  for (int poll = 0; poll < kEscapePolls; ++poll) {
    if (kit_.fossil.CharWaiting()) {
      char next = char(kit_.fossil.ReceiveChar());
      if (next == '[') {
        TranslateCursorSequence();
      } else {
        Append(RemoteKeyBuffer, std::string{kEscape, next});
      }
      return;
    }
    kit_.ports.clock.Sleep(kEscapePollMilliseconds);
  }
  Append(RemoteKeyBuffer, std::string_view(&kEscape, 1));
}

// The final byte of ESC [ has as long to come as the byte after ESC; the call stays watched
// meanwhile (a lost carrier or the end of the caller's time still ends the call) and the sysop's
// keys act. A caller who stops after ESC [ has typed those two keys.
void KeyInput::TranslateCursorSequence() {
  for (int poll = 0; poll < kEscapePolls; ++poll) {
    if (kit_.fossil.CharWaiting()) {
      TranslateCursorFinal(char(kit_.fossil.ReceiveChar()));
      return;
    }
    kit_.call_watch.CallMonitor();
    TakeLocalKey();
    kit_.ports.clock.Sleep(kEscapePollMilliseconds);
  }
  Append(RemoteKeyBuffer, std::string{kEscape, '['});
}

void KeyInput::TranslateCursorFinal(char final_byte) {
  for (const CursorKey& cursor : kCursorKeys) {
    if (cursor.final_byte == final_byte) {
      Append(RemoteKeyBuffer, ExtendedKey(cursor.scan_code));
      return;
    }
  }
  Append(RemoteKeyBuffer, std::string{kEscape, '[', final_byte});
}

void KeyInput::CheckInactivity() {
  if (std::uint16_t(InactivityTicks - InactivityMark) <= kTicksPerMinute) return;
  InactivityMark = InactivityTicks;
  if (InactivityHook && InactivityHook(InactivityTicks / kTicksPerMinute)) DisconnectInactive();
}

void KeyInput::DisconnectInactive() {
  WriteLogLine(kit_, kInactivityLogLine);
  kit_.fossil.SetDtr(false);
  EndProgram(0);
}

char KeyInput::TakeRemoteKey() {
  char key = RemoteKeyBuffer.front();
  ExtendedPending = key == kNul && RemoteKeyBuffer.size() > 1;
  RemoteKeyBuffer.erase(0, 1);
  LastKeyLocal = false;
  return key;
}

char KeyInput::TakeLocalBufferedKey() {
  char key = LocalKeyBuffer.front();
  LocalKeyBuffer.erase(0, 1);
  LastKeyLocal = true;
  return key;
}

}  // namespace kevo
