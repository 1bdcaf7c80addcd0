// Scan codes of the PC keyboard that the kit names: the second character of an extended key
// (#0 followed by the scan code).
#pragma once

#include <cstdint>
#include <string>

namespace kevo::scan {

constexpr std::uint8_t kF1 = 59;  // F1 to F10: 59 to 68
constexpr std::uint8_t kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68;
constexpr std::uint8_t kShiftF1 = 84;  // Shift-F1 to F10: 84 to 93
constexpr std::uint8_t kCtrlF1 = 94;   // Ctrl-F1 to F10: 94 to 103
constexpr std::uint8_t kAltF1 = 104;   // Alt-F1 to F10: 104 to 113

constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79;
constexpr std::uint8_t kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
constexpr std::uint8_t kCtrlLeft = 115, kCtrlRight = 116;

}  // namespace kevo::scan

namespace kevo {

// An extended key in the PC convention: #0, then the scan code.
inline std::string ExtendedKey(std::uint8_t scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}

}  // namespace kevo
