// The sysop's chat on Alt-C: the sysop and the caller type to each other, each in a colour of
// their own, until the sysop presses Alt-C again or either side presses ESC. The caller's time
// stands still meanwhile; the call stays watched (carrier, inactivity), the status-page keys and
// the sysop's other hotkeys act as they do outside the chat. When it ends, the door's screen is
// drawn again on both screens as it was, for a caller with ANSI or AVATAR; a caller with neither
// is told that the chat has ended.
//
// A RemoteAccess door kit lets Alt-C through to the door; a door gets the chat by installing it.
#pragma once

#include <cstdint>

namespace kevo {

class Kit;

constexpr std::uint8_t kScanAltC = 46;
// The colours of the two sides: yellow for the sysop, light cyan for the caller.
constexpr std::uint8_t kSysopChatAttribute = 14, kCallerChatAttribute = 11;

// Puts the chat into HotkeyTable under Alt-C.
void InstallChatHotkey(Kit& kit);

// The chat itself; runs as a hotkey, inside a key poll.
void SysopChat(Kit& kit);

}  // namespace kevo
