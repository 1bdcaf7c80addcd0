// kevo-snoop's view of one node: connects to the door's socket (as tools/snoop/door_sockets.h
// trusts it), draws the door's local screen in the sysop's terminal with the door's own ncurses
// console and sends the sysop's keys, read by the same PC key decoder as at the door's console,
// until the sysop detaches (kDetachKey) or the door ends. How to detach is said before the screen
// is drawn and, on a terminal taller than the door's 25 lines, under it.
#pragma once

#include <cstdint>
#include <string>

namespace kevo {

class Clock;
class Environment;

// The node to attach to, and the BBS installation it belongs to when the sysop names one (needed
// only when the doors of more than one BBS run on that node).
struct NodeTarget {
  std::string installation;
  int node = 0;
};

// Ctrl-], as telnet clients use it to get out of a session.
inline constexpr std::uint8_t kDetachKey = 0x1D;

// Attaches to the door on the node; a watching viewer sends no keys. Returns the exit code: 0 when
// the sysop detached or the call ended, 1 when no door could be attached (the message says why:
// no door runs there, the run directory or the listener is refused, the door refused the viewer).
int AttachToNode(const Environment& environment, Clock& clock, const NodeTarget& target,
                 bool watch);

}  // namespace kevo
