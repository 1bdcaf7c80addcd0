// The drop files that BBS hosts of today write for a door, read into one description of the call:
//
//   DOOR32.SYS    11 lines: comm type (0 local, 1 serial, 2 telnet), comm or socket handle, baud,
//                 BBS name and version, user record, real name, alias, security level, minutes
//                 left, emulation (0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 full graphics), node
//   DOOR.SYS      the 52-line GAP file (hosts also write 31 lines): 1 port "COM0:" local or
//                 "COMn:", 2 baud, 4 node, 10 user name, 11 calling from, 15 security level,
//                 18 seconds and 19 minutes left, 20 graphics "GR", "NG" or "7E", 21 page length,
//                 26 user record, 35 sysop name, 36 alias
//   DORINFOn.DEF  12 lines: BBS name, sysop first and last name, "COMn", baud line, 0, user first
//                 and last name, location, graphics, security level, minutes left
//
// Some lines mean what the host that wrote them means:
//   - WWIV writes the time left of DOOR32.SYS in seconds (its BBS name line starts "WWIV").
//   - DORINFO1.DEF's graphics line is 0 for ASCII and 1 or 2 for ANSI: hosts write 2 for ANSI
//     colour, as RBBS meant it, so AVATAR never comes from that line (only from a record of the
//     host's that says so); 3 is RIP.
//
// Lines end in CR LF or LF alone. The lines up to the minutes left must be there; later ones that
// are missing take their defaults. A number that cannot be read or lies outside its range is an
// error that names the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/value_or_reason.h"

namespace kevo {

enum class DropFileKind { kDoor32Sys, kDoorSys, kDorInfo };

// The kind of drop file by its name (the last part of the path, case-blind); nothing for a name
// that is none of them.
std::optional<DropFileKind> DropFileKindOf(std::string_view path);
std::string_view DropFileKindName(DropFileKind kind);

enum class CommType : std::uint8_t { kLocal = 0, kSerial = 1, kTelnet = 2 };
enum class Emulation : std::uint8_t { kAscii = 0, kAnsi = 1, kAvatar = 2, kRip = 3, kFull = 4 };

struct HostCall {
  CommType comm = CommType::kLocal;
  int handle = -1;            // DOOR32.SYS: the descriptor the host hands down; -1 for none
  std::uint8_t com_port = 0;  // DOOR.SYS and DORINFO: the n of COMn
  bool local = false;         // port COM0: the sysop at the BBS's own keyboard, no caller link
  std::uint32_t baud = 0;
  std::string bbs_name;
  std::string sysop_name;
  std::int32_t user_record = 0;
  std::string real_name;
  std::string alias;
  std::string location;
  std::uint16_t security_level = 0;
  std::uint16_t minutes_left = 0;
  Emulation emulation = Emulation::kAnsi;
  std::uint8_t node = 1;
  bool node_named = false;  // the file names the node (DOOR32.SYS line 11, DOOR.SYS line 4)
  std::optional<std::uint16_t> screen_length;
};

// The call, or the first fault in the file as one line ("line 9 (minutes left): ...").
ValueOrReason<HostCall> ParseDropFile(DropFileKind kind, std::string_view text);

}  // namespace kevo
