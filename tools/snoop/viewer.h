// kevo-snoop's view of one node: connects to the door's socket, draws the door's local screen in
// the sysop's terminal with the door's own ncurses console and sends the sysop's keys, read by the
// same PC key decoder as at the door's console, until the sysop detaches (kDetachKey) or the door
// ends. How to detach is said before the screen is drawn and, on a terminal taller than the
// door's 25 lines, under it.
#pragma once

#include <cstdint>

namespace kevo {

class Environment;

// Ctrl-], as telnet clients use it to get out of a session.
inline constexpr std::uint8_t kDetachKey = 0x1D;

// Attaches to the door on the node; a watching viewer sends no keys. Returns the exit code: 0 when
// the sysop detached or the call ended, 1 when no door could be attached (the message says why).
int AttachToNode(const Environment& environment, int node, bool watch);

}  // namespace kevo
