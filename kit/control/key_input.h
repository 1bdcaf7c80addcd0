// Key input: every key the door reads, from the sysop's keyboard or from the caller, passes through
// KitKeyPressed and KitReadKey. Each poll is also the kit's heartbeat: it runs the call monitor,
// takes keys from both sides into two buffers, turns the caller's terminal sequences into PC
// extended keys, runs the sysop's hotkeys and status-page keys before the door sees them, and ends
// the call after four minutes without a key.
//
// Keys follow the PC keyboard convention in both buffers: an ordinary key is one character, an
// extended key is #0 followed by the key's scan code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kit/io/line_wait.h"
#include "platform/multitasker.h"

namespace kevo {

class Kit;

// One minute of call time and of inactivity, in BIOS timer ticks (18.2 a second).
constexpr std::uint16_t kTicksPerMinute = 1092;

// A key buffer holds at most this many characters...
constexpr std::size_t kKeyBufferCapacity = 255;
// ...and takes a key from its side only while it holds fewer than this many. One translated key
// adds at most three characters, so a buffer never holds more than 252.
constexpr std::size_t kKeyBufferTakeLimit = 250;

// Scan codes 0 to 150 may carry a hotkey.
constexpr std::size_t kHotkeySlots = 151;

using HotkeyProcedure = std::function<void()>;

// A key in the PC convention: a character, or #0 and the scan code of an extended key.
struct PcKey {
  char key = 0;
  std::uint8_t scan_code = 0;  // an extended key's; 0 for a character
  bool Extended() const { return key == '\0'; }
};

// The kit holds one as Kit::keys, and gives it to Fossil as the line's wait.
class KeyInput final : public LineWait {
 public:
  explicit KeyInput(Kit& kit) : kit_(kit) {}
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  // One poll: true when a key waits in either buffer. Before the kit has started, the local
  // console's own key test. May end the program (carrier lost, time used up, inactivity).
  bool KitKeyPressed();
  // While output flows the call is watched by time: true at most once a millisecond of the
  // clock, when the output's next key poll is due; the first time at once.
  bool OutputPollDue();
  // Waits for a key and returns the next character; an extended key takes two calls (#0, then the
  // scan code). The sysop's keys come before the caller's, but the two halves of a caller's
  // extended key are never split by a local key.
  char KitReadKey();
  // Waits for a key and returns it whole: a character, or #0 with the extended key's scan code.
  PcKey ReadPcKey();
  // Gives the processor back, after what was written has reached the caller and the local
  // screen, until input arrives, the call monitor or the inactivity watch has something due, or
  // longest_milliseconds have passed. Every wait of the kit and the door goes through here.
  void ReleaseTimeSlice(std::uint32_t longest_milliseconds = kLongestWaitMilliseconds);
  // One key poll and a released time slice of no more time: the call goes on while output waits
  // for the caller's line.
  void BetweenSlices() override;
  // The BIOS ticks until the call monitor or the inactivity watch next has something to do.
  std::uint32_t TicksUntilDue() const;
  // Discards every waiting key: what waits in both buffers and in the caller's link when it
  // starts, what the polls take in meanwhile, and what waits when it ends. At most one poll for
  // each key a buffer holds, so that keys arriving without end cannot keep the door here.
  void KitFlushKeys();
  // Reads keys until one of `keys` (exact, case-sensitive) and returns it. An extended key counts
  // as #0; its scan code is read and dropped.
  char WaitForKeyIn(std::string_view keys);

  // The default hooks: the warnings at 3, 2 and 1 minutes left and the time-exceeded text at 0;
  // the inactivity warning after 3 silent minutes and the disconnect text after 4 (true: hang up).
  void WarnTimeLeft(std::uint16_t minutes_left);
  bool WarnInactivity(std::uint16_t minutes);
  // Puts WarnTimeLeft and WarnInactivity into the two hooks (kit start-up).
  void InstallWarningHooks();

  // A key counts as activity: InactivityTicks and InactivityMark back to 0. Also after an external
  // program has run.
  void ResetInactivity();

  // Puts a key character back in front of the buffer it came from (LastKeyLocal), cut to capacity.
  void PutKeyBack(char key);

  std::string LocalKeyBuffer;   // typed on the local keyboard, not yet read
  std::string RemoteKeyBuffer;  // received from the caller, translated, not yet read
  // The last character taken from RemoteKeyBuffer was the #0 of a key whose scan code still waits
  // there.
  bool ExtendedPending = false;
  // The last character returned by KitReadKey came from LocalKeyBuffer.
  bool LastKeyLocal = false;

  // Sysop hotkeys by scan code; an empty slot lets the key through to the door. Filled at kit
  // initialisation. Hotkeys are disabled while one runs, so they never nest.
  std::array<HotkeyProcedure, kHotkeySlots> HotkeyTable{};
  bool HotkeysEnabled = true;

  // Ticks since the last key (the call monitor adds to it) and its value at the last call of the
  // inactivity hook.
  std::uint16_t InactivityTicks = 0;
  std::uint16_t InactivityMark = 0;
  // Called with the whole minutes without a key; true ends the call.
  std::function<bool(std::uint16_t minutes)> InactivityHook;
  // Called by the call monitor after each minute of call time with the minutes left.
  std::function<void(std::uint16_t minutes_left)> TimeLeftHook;

 private:
  void TakeLocalKey();
  void RunHotkeyOrPass(std::uint8_t scan_code);
  void TakeCallerKey();
  void TranslateCallerChar(std::uint8_t received);
  void TranslateEscape();
  void TranslateCursorSequence();
  void TranslateCursorFinal(char final_byte);
  void DiscardWaitingKeys();
  void CheckInactivity();
  [[noreturn]] void DisconnectInactive();
  char TakeRemoteKey();
  char TakeLocalBufferedKey();

  Kit& kit_;
  std::int64_t output_polled_at_ = -1;  // the clock's milliseconds at the last output poll
};

}  // namespace kevo
