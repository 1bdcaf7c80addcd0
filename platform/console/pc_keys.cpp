#include "platform/console/pc_keys.h"

#include <curses.h>
#include <term.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/console/pc_scan_codes.h"
#include "platform/cp437.h"

namespace kevo {
namespace {

constexpr char kEscape = 27;

// PC scan codes of the extended keys.
constexpr std::uint8_t kScanAltDigit1 = 120;  // Alt-1 to Alt-9: 120 to 128, Alt-0: 129

struct KeyScan {
  std::uint32_t key;
  std::uint8_t scan_code;
};

// F11 and F12 with their modifiers, as terminfo numbers them: F1-F12 plain, F13-F24 with Shift,
// F25-F36 with Ctrl, F49-F60 with Alt.
constexpr std::array<KeyScan, 8> kFunctionKeys11And12{{
    {11, 133},
    {12, 134},  // F11, F12
    {23, 135},
    {24, 136},  // Shift-F11, Shift-F12
    {35, 137},
    {36, 138},  // Ctrl-F11, Ctrl-F12
    {59, 139},
    {60, 140},  // Alt-F11, Alt-F12
}};

constexpr std::array<KeyScan, 17> kEditingKeys{{
    {KEY_HOME, scan::kHome},
    {KEY_UP, scan::kUp},
    {KEY_PPAGE, scan::kPgUp},
    {KEY_LEFT, scan::kLeft},
    {KEY_RIGHT, scan::kRight},
    {KEY_END, scan::kEnd},
    {KEY_DOWN, scan::kDown},
    {KEY_NPAGE, scan::kPgDn},
    {KEY_IC, scan::kIns},
    {KEY_DC, scan::kDel},
    {KEY_BTAB, 15},
    {KEY_A1, scan::kHome},
    {KEY_A3, scan::kPgUp},
    {KEY_B2, 76},
    {KEY_C1, scan::kEnd},
    {KEY_C3, scan::kPgDn},
    {KEY_SHOME, scan::kHome},
}};

// The same keys with Alt held, as an enhanced PC keyboard reports them.
constexpr std::array<KeyScan, 10> kAltEditingKeys{{
    {KEY_HOME, 151},
    {KEY_UP, 152},
    {KEY_PPAGE, 153},
    {KEY_LEFT, 155},
    {KEY_RIGHT, 157},
    {KEY_END, 159},
    {KEY_DOWN, 160},
    {KEY_NPAGE, 161},
    {KEY_IC, 162},
    {KEY_DC, 163},
}};

// Scan codes of the character keys, for Alt and a key.
constexpr std::array<KeyScan, 40> kAltCharacterKeys{{
    {'q', 16},  {'w', 17}, {'e', 18}, {'r', 19},  {'t', 20},  {'y', 21},  {'u', 22},  {'i', 23},
    {'o', 24},  {'p', 25}, {'[', 26}, {']', 27},  {'a', 30},  {'s', 31},  {'d', 32},  {'f', 33},
    {'g', 34},  {'h', 35}, {'j', 36}, {'k', 37},  {'l', 38},  {';', 39},  {'\'', 40}, {'`', 41},
    {'\\', 43}, {'z', 44}, {'x', 45}, {'c', 46},  {'v', 47},  {'b', 48},  {'n', 49},  {'m', 50},
    {',', 51},  {'.', 52}, {'/', 53}, {'-', 130}, {'=', 131}, {'\b', 14}, {'\r', 28}, {'\t', 165},
}};

// The terminal's names (terminfo extended capabilities) of the cursor keys with Ctrl or Alt.
struct ModifiedKeyName {
  const char* capability;
  std::uint8_t scan_code;
};
constexpr std::array<ModifiedKeyName, 20> kModifiedKeyNames{{
    {"kUP5", 141},
    {"kDN5", 145},
    {"kLFT5", scan::kCtrlLeft},
    {"kRIT5", scan::kCtrlRight},
    {"kHOM5", 119},
    {"kEND5", 117},
    {"kPRV5", 132},
    {"kNXT5", 118},
    {"kIC5", 146},
    {"kDC5", 147},
    {"kUP3", 152},
    {"kDN3", 160},
    {"kLFT3", 155},
    {"kRIT3", 157},
    {"kHOM3", 151},
    {"kEND3", 159},
    {"kPRV3", 153},
    {"kNXT3", 161},
    {"kIC3", 162},
    {"kDC3", 163},
}};

template <std::size_t N>
std::optional<std::uint8_t> Find(const std::array<KeyScan, N>& table, std::uint32_t key) {
  for (const KeyScan& entry : table) {
    if (entry.key == key) return entry.scan_code;
  }
  return std::nullopt;
}

// F1 to F10 come in four groups of ten scan codes; F11 and F12 lie elsewhere.
std::optional<std::uint8_t> FunctionKeyScanCode(std::uint32_t function_number) {
  struct Group {
    std::uint32_t first_function;
    std::uint8_t first_scan;
  };
  constexpr std::array<Group, 4> kGroups{
      {{1, scan::kF1}, {13, scan::kShiftF1}, {25, scan::kCtrlF1}, {49, scan::kAltF1}}};
  for (const Group& group : kGroups) {
    if (function_number >= group.first_function && function_number < group.first_function + 10) {
      return static_cast<std::uint8_t>(group.first_scan + (function_number - group.first_function));
    }
  }
  return Find(kFunctionKeys11And12, function_number);
}

bool IsFunctionKey(std::uint32_t code) {
  return code >= KEY_F(1) && code <= KEY_F(63);
}

// The cp437 byte that shows a character typed beyond ASCII, if the code page has it.
std::optional<std::uint8_t> Cp437Byte(std::uint32_t code_point) {
  const auto& glyphs = Cp437Glyphs();
  for (int byte = 128; byte < 256; ++byte) {
    if (glyphs[byte] == code_point) return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

// A typed character as the PC keyboard gives it. Terminals send DEL (127) for Backspace and LF or
// CR for Enter; the PC gives 8 and 13.
std::string CharacterKey(std::uint32_t ch) {
  if (ch == 127 || ch == '\b') return "\b";
  if (ch == '\n' || ch == '\r') return "\r";
  if (ch == 0) return ExtendedKey(3);  // Ctrl-@ is the PC's #0 3
  if (ch < 128) return std::string(1, char(ch));
  if (auto byte = Cp437Byte(ch)) return std::string(1, char(*byte));
  return {};
}

std::string KeyCode(std::uint32_t code) {
  if (code == KEY_ENTER) return "\r";
  if (code == KEY_BACKSPACE) return "\b";
  if (IsFunctionKey(code)) {
    if (auto scan = FunctionKeyScanCode(code - KEY_F0)) return ExtendedKey(*scan);
    return {};
  }
  if (auto scan = Find(kEditingKeys, code)) return ExtendedKey(*scan);
  return {};
}

std::uint32_t LowerAscii(std::uint32_t ch) {
  return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch;
}

}  // namespace

std::string PcKeyCharacters(TerminalKey key) {
  return key.is_key_code ? KeyCode(key.value) : CharacterKey(key.value);
}

std::string PcAltKeyCharacters(TerminalKey key) {
  if (key.is_key_code) {
    if (IsFunctionKey(key.value)) {
      std::uint32_t number = key.value - KEY_F0;
      if (number >= 1 && number <= 10) return ExtendedKey(scan::kAltF1 + (number - 1));
      if (number == 11 || number == 12)
        return ExtendedKey(*Find(kFunctionKeys11And12, number + 48));
    }
    if (auto scan = Find(kAltEditingKeys, key.value)) return ExtendedKey(*scan);
    if (key.value == KEY_BACKSPACE) return ExtendedKey(14);
    if (key.value == KEY_ENTER) return ExtendedKey(28);
    return std::string(1, kEscape) + KeyCode(key.value);
  }
  std::uint32_t ch = key.value;
  if (ch >= '1' && ch <= '9') return ExtendedKey(kScanAltDigit1 + (ch - '1'));
  if (ch == '0') return ExtendedKey(kScanAltDigit1 + 9);
  if (ch == kEscape) return ExtendedKey(1);
  std::string typed = CharacterKey(ch);
  if (typed.size() == 1) {
    if (auto scan = Find(kAltCharacterKeys, LowerAscii(std::uint8_t(typed[0])))) {
      return ExtendedKey(*scan);
    }
  }
  return std::string(1, kEscape) + typed;
}

CursesKeyboard::CursesKeyboard(WINDOW* window, std::function<void()> on_resize)
    : window_(window), on_resize_(std::move(on_resize)) {
  keypad(window_, TRUE);
  // A lone ESC should reach the door at once, not after ncurses' default second.
  set_escdelay(50);
  for (const ModifiedKeyName& name : kModifiedKeyNames) {
    const char* sequence = tigetstr(name.capability);
    if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1)) continue;
    int code = key_defined(sequence);
    if (code > 0) modified_keys_.push_back({code, name.scan_code});
  }
}

bool CursesKeyboard::KeyWaiting() {
  while (waiting_.empty() && ReadTerminalKey(0)) {
  }
  return !waiting_.empty();
}

std::uint8_t CursesKeyboard::ReadKey() {
  while (waiting_.empty()) {
    // A read without a time limit fails only when the terminal is gone (or a signal cut it short):
    // answer ESC, which every prompt takes as leaving it, instead of asking a dead terminal again
    // and again.
    if (!ReadTerminalKey(-1)) return kEscape;
  }
  std::uint8_t next = waiting_.front();
  waiting_.erase(0, 1);
  return next;
}

bool CursesKeyboard::ReadTerminalKey(int timeout_ms) {
  wtimeout(window_, timeout_ms);
  wint_t value = 0;
  int kind = wget_wch(window_, &value);
  if (kind == ERR) return false;
  TerminalKey key{kind == KEY_CODE_YES, static_cast<std::uint32_t>(value)};
  if (key.is_key_code && key.value == KEY_RESIZE) {
    if (on_resize_) on_resize_();
    return true;
  }
  if (!key.is_key_code && key.value == std::uint32_t(kEscape)) {
    // ncurses has already waited for the rest of a key sequence; a key that is there now came
    // with the ESC, as the terminal's Alt prefix.
    wtimeout(window_, 0);
    kind = wget_wch(window_, &value);
    if (kind == ERR) {
      waiting_ += kEscape;
      return true;
    }
    waiting_ += DecodeAfterEscape({kind == KEY_CODE_YES, static_cast<std::uint32_t>(value)});
    return true;
  }
  waiting_ += Decode(key);
  return true;
}

std::string CursesKeyboard::Decode(TerminalKey key) const {
  if (key.is_key_code) {
    for (const ModifiedKey& modified : modified_keys_) {
      if (std::uint32_t(modified.code) == key.value) return ExtendedKey(modified.scan_code);
    }
  }
  return PcKeyCharacters(key);
}

std::string CursesKeyboard::DecodeAfterEscape(TerminalKey key) const {
  if (key.is_key_code) {
    for (const ModifiedKey& modified : modified_keys_) {
      if (std::uint32_t(modified.code) == key.value) {
        return std::string(1, kEscape) + ExtendedKey(modified.scan_code);
      }
    }
  }
  return PcAltKeyCharacters(key);
}

}  // namespace kevo
