// The sysop's hotkeys: Alt and cursor keys on the local keyboard that act on the call before the
// door sees anything. Each is a procedure in the key input's HotkeyTable, indexed by scan code:
//   Alt-Q 16 quit            Alt-O 24 paging mode        Alt-S 31 security level
//   Alt-G 34 line noise      Alt-H 35 hang up            Alt-J 36 DOS shell
//   Alt-L 38 lock out        Alt-N 49 sysop next         Up 72 / Down 80 a minute more / less
//   Alt-F1 to Alt-F10 104 to 113: the BBS's sysop commands 1 to 10
// Alt-C and Alt-E, named by the hotkey help page, have no procedure here and reach the door; a
// door on the public API puts the sysop's chat under Alt-C (kit/control/chat.h). The
// procedures run inside a key poll with hotkeys disabled and the door's stop keys set aside; the
// two prompts read the sysop's answer from the local console directly.
#pragma once

#include <cstdint>
#include <functional>

namespace kevo {

class Kit;

// Scan codes of the keys with a hotkey.
constexpr std::uint8_t kScanAltQ = 16, kScanAltO = 24, kScanAltS = 31, kScanAltG = 34,
                       kScanAltH = 35, kScanAltJ = 36, kScanAltL = 38, kScanAltN = 49, kScanUp = 72,
                       kScanDown = 80, kScanAltF1 = 104;
constexpr int kSysopCommands = 10;

// Empties HotkeyTable and fills it with the procedures below.
void InstallSysopHotkeys(Kit& kit);

// Ends the program, back to the BBS.
[[noreturn]] void QuitHotkey(Kit& kit);
// On a local call ends the program; otherwise lowers DTR, and the call monitor ends the call once
// the carrier is gone.
void HangUpHotkey(Kit& kit);
// Security level 0, the "LockOut" display file (or language text 37), the log line, all time taken
// away, DTR lowered and the program ended.
[[noreturn]] void LockOutHotkey(Kit& kit);
// Turns the caller's sysop-next flag over and redraws status page 1.
void SysopNextHotkey(Kit& kit);
// A minute more, or a minute less through the call monitor (which ends the call at 0).
void MoreTimeHotkey(Kit& kit);
void LessTimeHotkey(Kit& kit);
// The paging prompt: H paging hours, O off, N on, ESC leaves the paging file alone.
void PagingHotkey(Kit& kit);
// The security prompt: digits, backspace, Enter applies the level with its LIMITS.RA limits,
// ESC changes nothing.
void SecurityHotkey(Kit& kit);

// A draw from 0 to 254.
using NoiseDraw = std::function<std::uint8_t()>;
// 51 random characters to the caller and the local screen, control characters often among them
// but none that starts a code of the kit's output or is flow control.
void LineNoiseHotkey(Kit& kit, const NoiseDraw& draw);

// The command interpreter named by COMSPEC, the local screen saved around it.
void DosShellHotkey(Kit& kit);
// Runs CONFIG.RA's sysop command k (1 to 10): nothing when it is empty or starts with '?', the
// display file named after a '#', otherwise the command line.
void SysopCommandHotkey(Kit& kit, int k);

}  // namespace kevo
