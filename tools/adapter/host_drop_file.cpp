/*
 * Parses the drop file a host writes for a call into a HostCall. Each layout is a table of rules,
 * one for each line that matters, and ParseDropFile hands ReadLines the table together with the
 * number of lines the file must have. ReadLines splits the text and runs the rules in ascending
 * order, stopping at the first line that cannot be taken. The order counts beyond the numbering,
 * since some readers add to or consult a field that an earlier line filled. What the file leaves
 * out keeps the default of HostCall.
 */
#include "tools/adapter/host_drop_file.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <vector>

#include "common/text.h"

namespace kevo {

namespace {

struct NamedKind {
  std::string_view name;
  DropFileKind kind;
};
// Serves both directions, kind to name and name to kind. The names must be in upper case, because
// DropFileKindOf compares them with an upper-cased file name.
constexpr std::array kKindNames{
    NamedKind{"DOOR32.SYS", DropFileKind::kDoor32Sys},
    NamedKind{"DOOR.SYS", DropFileKind::kDoorSys},
    NamedKind{"DORINFO.DEF", DropFileKind::kDorInfo},
};

// The lines of the file: CR LF or LF ends a line; a last line without an end counts too.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into the text, which must outlive them. Empty lines inside the file are kept,
  // so that positions still match line numbers, while a line end at the very end adds no extra
  // line: "a\r\n\r\nb\n" gives "a", "" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// One line of a drop file: its number (from 1), what it holds, and how it goes into the call. The
// reader gives the reason when the line cannot be taken.
struct LineRule {
  // Rules must stand in ascending order of this number, because ReadLines stops at the first one
  // beyond the end of the file.
  std::size_t number;
  std::string_view what;
  std::function<DoneOrReason(std::string_view, HostCall&)> read;
};

// The line as it stood, in quotes, and what is wrong with it.
Reason Quoted(std::string_view line, std::string_view fault) {
  std::string text = "\"";
  text.append(line);
  text += "\" ";
  text.append(fault);
  return {text};
}

// The range is tested on the 64-bit value before it is narrowed; otherwise 70000 would land in a
// 16-bit field as 4464. Number may also be an enumeration, and then the limits given by the rule
// keep the cast within its values. On failure the target is left as it was.
template <typename Number>
DoneOrReason ReadNumber(std::string_view line, std::int64_t lowest, std::int64_t highest,
                        Number& into) {
  std::optional<std::int64_t> value = DecimalNumber<std::int64_t>(Trim(line));
  if (!value) return Quoted(line, "is not a number");
  if (*value < lowest || *value > highest) {
    return Reason{std::to_string(*value) + " is outside " + std::to_string(lowest) + " to " +
                  std::to_string(highest)};
  }
  into = static_cast<Number>(*value);
  return Done();
}

template <typename Number>
LineRule NumberLine(std::size_t number, std::string_view what, std::int64_t lowest,
                    std::int64_t highest, Number HostCall::*field) {
  // Captured by copy, since the rule is kept long after the arguments of this call are gone.
  return {number, what, [=](std::string_view line, HostCall& call) {
            return ReadNumber(line, lowest, highest, call.*field);
          }};
}

// A text line cannot fail: a blank one simply leaves the field empty.
LineRule TextLine(std::size_t number, std::string_view what, std::string HostCall::*field) {
  return {number, what, [=](std::string_view line, HostCall& call) {
            call.*field = Trim(line);
            return Done();
          }};
}

// "COMn" or "COMn:", any case; n 0 is a local call.
DoneOrReason ReadComPort(std::string_view line, HostCall& call) {
  std::string port = UpperCase(Trim(line));
  // "com2:" becomes "COM2" and gives port 2. A bare "COM" has no digits after it and is refused
  // below.
  if (!port.empty() && port.back() == ':') port.pop_back();
  std::optional<std::uint8_t> number;
  if (port.size() > 3 && port.compare(0, 3, "COM") == 0) {
    number = DecimalNumber<std::uint8_t>(std::string_view(port).substr(3));
  }
  if (!number) return Quoted(line, "is not a port COMn");
  call.com_port = *number;
  // The port alone decides the kind of call here: COM0 sets local and kLocal, COM2 clears local
  // and sets kSerial.
  call.local = *number == 0;
  call.comm = call.local ? CommType::kLocal : CommType::kSerial;
  return Done();
}

// NG and 7E both give kAscii, and case does not matter. An empty line is refused like an unknown
// mode.
DoneOrReason ReadGraphicsMode(std::string_view line, HostCall& call) {
  std::string mode = UpperCase(Trim(line));
  if (mode == "GR") {
    call.emulation = Emulation::kAnsi;
  } else if (mode == "NG" || mode == "7E") {
    call.emulation = Emulation::kAscii;
  } else if (mode == "RIP") {
    call.emulation = Emulation::kRip;
  } else {
    return Quoted(line, "is none of GR, NG, 7E");
  }
  return Done();
}

DoneOrReason ReadScreenLength(std::string_view line, HostCall& call) {
  std::uint16_t length = 0;
  if (DoneOrReason read = ReadNumber(line, 0, 255, length); !read) return read;
  // A length of 0 keeps the default, which is why the number is read into a local first.
  if (length != 0) call.screen_length = length;
  return Done();
}

// The name in two lines, first and last; the last may be empty.
DoneOrReason ReadLastName(std::string_view line, HostCall& call) {
  std::string last = Trim(line);
  // Appends to the first name, so the rule for that line must run before this one. An empty last
  // name adds no trailing space.
  if (!last.empty()) call.real_name += " " + last;
  return Done();
}

// Hosts write the minutes as a signed 16-bit number; more than a day's worth is still a call.
constexpr std::int64_t kMostMinutes = 32767;
constexpr std::int64_t kMostLong = 2147483647;
constexpr std::int64_t kMostBaud = 4294967295;

DoneOrReason ReadNode(std::string_view line, HostCall& call) {
  if (DoneOrReason read = ReadNumber(line, 1, 255, call.node); !read) return read;
  // Set only after the number was accepted, so it tells a node the host gave from the default one.
  call.node_named = true;
  return Done();
}

// DOOR32.SYS's time left: minutes, except from WWIV, which writes seconds there.
DoneOrReason ReadDoor32TimeLeft(std::string_view line, HostCall& call) {
  if (!UpperCase(call.bbs_name).starts_with("WWIV")) {
    return ReadNumber(line, 0, kMostMinutes, call.minutes_left);
  }
  std::int64_t seconds = 0;
  if (DoneOrReason read = ReadNumber(line, 0, kMostLong, seconds); !read) return read;
  // Part minutes are dropped, so 5400 seconds give 90 and 59 give 0. The cap comes before the
  // cast: 2147483647 seconds would be 35791394 minutes, too many for 16 bits, and become 32767.
  call.minutes_left = static_cast<std::uint16_t>(std::min(seconds / 60, kMostMinutes));
  return Done();
}

// DORINFO1.DEF's graphics: 0 ASCII, 1 and 2 ANSI, 3 RIP.
DoneOrReason ReadDorInfoGraphics(std::string_view line, HostCall& call) {
  std::uint8_t graphics = 0;
  // The range also guards the index into the four entries below.
  if (DoneOrReason read = ReadNumber(line, 0, 3, graphics); !read) return read;
  constexpr Emulation kMeaning[] = {Emulation::kAscii, Emulation::kAnsi, Emulation::kAnsi,
                                    Emulation::kRip};
  call.emulation = kMeaning[graphics];
  return Done();
}

// The line up to which a file must reach: its minutes left.
constexpr std::size_t kDoor32Needed = 9, kDoorSysNeeded = 19, kDorInfoNeeded = 12;

const std::vector<LineRule>& Door32Rules() {
  static const std::vector<LineRule> rules = {
      NumberLine(1, "comm type", 0, 2, &HostCall::comm),
      NumberLine(2, "comm handle", -1, kMostLong, &HostCall::handle),
      NumberLine(3, "baud", 0, kMostBaud, &HostCall::baud),
      TextLine(4, "BBS name", &HostCall::bbs_name),
      NumberLine(5, "user record", -1, kMostLong, &HostCall::user_record),
      TextLine(6, "real name", &HostCall::real_name),
      TextLine(7, "alias", &HostCall::alias),
      NumberLine(8, "security level", 0, 65535, &HostCall::security_level),
      {9, "minutes left", ReadDoor32TimeLeft},
      NumberLine(10, "emulation", 0, 4, &HostCall::emulation),
      {11, "node", ReadNode},
  };
  return rules;
}

const std::vector<LineRule>& DoorSysRules() {
  static const std::vector<LineRule> rules = {
      {1, "port", ReadComPort},
      NumberLine(2, "baud", 0, kMostBaud, &HostCall::baud),
      {4, "node", ReadNode},
      TextLine(10, "user name", &HostCall::real_name),
      TextLine(11, "calling from", &HostCall::location),
      NumberLine(15, "security level", 0, 65535, &HostCall::security_level),
      NumberLine(19, "minutes left", 0, kMostMinutes, &HostCall::minutes_left),
      {20, "graphics mode", ReadGraphicsMode},
      {21, "page length", ReadScreenLength},
      NumberLine(26, "user record", -1, kMostLong, &HostCall::user_record),
      TextLine(35, "sysop name", &HostCall::sysop_name),
      TextLine(36, "alias", &HostCall::alias),
  };
  return rules;
}

// The names of sysop and user each take two lines, the second adding to the first, so these rules
// cannot be reordered. The last rule is also the last required line, so an accepted file has every
// line the table asks for.
const std::vector<LineRule>& DorInfoRules() {
  static const std::vector<LineRule> rules = {
      TextLine(1, "BBS name", &HostCall::bbs_name),
      TextLine(2, "sysop's first name", &HostCall::sysop_name),
      {3, "sysop's last name",
       [](std::string_view line, HostCall& call) {
         std::string last = Trim(line);
         if (!last.empty()) call.sysop_name += " " + last;
         return Done();
       }},
      {4, "port", ReadComPort},
      {5, "baud",
       [](std::string_view line, HostCall& call) {
         // Only the part before the first space is the number: "38400 BAUD,N,8,1" reads as 38400.
         // Without a space the whole line is taken.
         std::string_view text = line.substr(0, line.find(' '));
         return ReadNumber(text, 0, kMostBaud, call.baud);
       }},
      TextLine(7, "user's first name", &HostCall::real_name),
      {8, "user's last name", ReadLastName},
      TextLine(9, "location", &HostCall::location),
      {10, "graphics", ReadDorInfoGraphics},
      NumberLine(11, "security level", 0, 65535, &HostCall::security_level),
      NumberLine(12, "minutes left", 0, kMostMinutes, &HostCall::minutes_left),
  };
  return rules;
}

ValueOrReason<HostCall> ReadLines(std::span<const LineRule> rules, std::size_t needed,
                                  std::string_view text) {
  if (text.empty()) return Reason{"the file is empty"};
  std::vector<std::string_view> lines = SplitLines(text);
  if (lines.size() < needed) {
    return Reason{"the file ends after line " + std::to_string(lines.size()) + " of " +
                  std::to_string(needed)};
  }
  HostCall call;
  for (const LineRule& rule : rules) {
    if (rule.number > lines.size()) break;
    if (DoneOrReason read = rule.read(lines[rule.number - 1], call); !read) {
      return Reason{"line " + std::to_string(rule.number) + " (" + std::string(rule.what) +
                    "): " + read.reason()};
    }
  }
  return call;
}

}  // namespace

std::optional<DropFileKind> DropFileKindOf(std::string_view path) {
  // Without a '/' the search gives npos, and adding 1 wraps to 0, so a bare file name is taken
  // whole.
  std::string name = UpperCase(path.substr(path.find_last_of('/') + 1));
  // DORINFOn.DEF: the digit names the node or port; the layout is the same.
  if (name.size() == 12 && name.compare(0, 7, "DORINFO") == 0 && name.compare(8, 4, ".DEF") == 0) {
    // "DORINFO1.DEF" becomes "DORINFO.DEF", the name in the table. The character taken out is not
    // looked at.
    name.erase(7, 1);
  }
  for (const NamedKind& known : kKindNames) {
    if (name == known.name) return known.kind;
  }
  return std::nullopt;
}

std::string_view DropFileKindName(DropFileKind kind) {
  for (const NamedKind& known : kKindNames) {
    if (known.kind == kind) return known.name;
  }
  // A kind without a row in the table gets an empty name rather than a failure.
  return "";
}

ValueOrReason<HostCall> ParseDropFile(DropFileKind kind, std::string_view text) {
  switch (kind) {
    case DropFileKind::kDoor32Sys:
      return ReadLines(Door32Rules(), kDoor32Needed, text);
    case DropFileKind::kDoorSys:
      return ReadLines(DoorSysRules(), kDoorSysNeeded, text);
    case DropFileKind::kDorInfo:
      return ReadLines(DorInfoRules(), kDorInfoNeeded, text);
  }
  // Reached only by a value that is none of the kinds above.
  return Reason{"unknown drop file"};
}

}  // namespace kevo
