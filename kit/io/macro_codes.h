// Text macro codes: the second stage of the text device's output chain. Every character that
// leaves the AVATAR stage passes ExpandMacroChar, which keeps what belongs to a code, performs or
// replaces the code once it is complete and returns the text that goes on to the caller and the
// local screen. Two families of codes are recognised:
//   - backquote codes: a backquote, a code letter, optional arguments and a colon ("`G1,1:" homes
//     the cursor, "`A31:" sets the colour, "`S:" clears the screen);
//   - control codes: single control characters (^A wait for Enter, ^G bell, ^W one second's
//     pause, ^X run a command) and ^F or ^K followed by a letter or sign, replaced by data about
//     the caller (^F) or the system (^K).
// The text that a code produces is not scanned for codes again. All collectors live from one call
// to the next, so a code may be split over several writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/byte_set.h"

namespace kevo {

class Kit;

constexpr char kBackquote = '`';
constexpr char kCallerDataPrefix = '\x06';  // ^F
constexpr char kSystemDataPrefix = '\x0b';  // ^K

// Text that others typed, shown as it stands: each backquote doubled (the macro stage shows two as
// one), and every control character but CR and LF dropped, so that no code of the output chain
// (backquote, ^F and ^K codes, ^A, ^X, AVATAR commands) and no terminal sequence starts in it.
std::string PlainText(std::string_view text);

// The backquote code collector. Collect takes one character of the backquote path and says what
// to show in its place and, once the closing colon has come, the completed code.
class BackquoteCollector {
 public:
  static constexpr std::size_t kCapacity = 10;

  struct Step {
    std::string shown;  // the characters of an abandoned code, shown as ordinary text
    std::string code;   // a completed code: its letter and arguments, without backquote and colon
  };

  // True while a code is being collected: the next character belongs to the backquote path.
  bool Collecting() const { return !MacroBuffer.empty(); }
  Step Collect(char ch);

  std::string MacroBuffer;  // the code so far, starting with the backquote
};

// One number argument of a backquote code; relative when it starts with '+' or '-'.
struct CodeArgument {
  std::int32_t value = 0;
  bool relative = false;
};

// A completed backquote code: the letter in upper case and up to two arguments. A code without a
// comma has its one number as the first argument and an absolute 0 as the second.
struct BackquoteCode {
  char letter = 0;
  CodeArgument first;
  CodeArgument second;
};

BackquoteCode ParseBackquoteCode(std::string_view code);

// The kit holds one as Kit::macros.
class MacroCodes {
 public:
  explicit MacroCodes(Kit& kit) : kit_(kit) {}
  MacroCodes(const MacroCodes&) = delete;
  MacroCodes& operator=(const MacroCodes&) = delete;

  // The text to send and show in place of ch; empty while a code is being collected, when a code
  // has been performed, or when ch is dropped.
  std::string ExpandMacroChar(char ch);
  // The bytes that start or are a code; while no code is being collected (PassesOthers) every
  // other byte goes on unchanged.
  static constexpr ByteSet kCodeStarts{"`\x01\x06\x07\x0b\x17\x18\x1a"};
  bool PassesOthers() const;

  // Collector capacities; each collector but the backquote one starts with a marker character
  // while it collects, so that a non-empty value means collecting is under way.
  static constexpr std::size_t kColourDigitsCapacity = 3;
  static constexpr std::size_t kTextNumberDigitsCapacity = 4;
  static constexpr std::size_t kNameCapacity = 81;
  // Display files that display-file codes show one inside another, at most this many: a file
  // that names itself, or two that name each other, would otherwise nest until the stack is gone.
  static constexpr int kMaxDisplayNesting = 8;

  // Runs an external program for ^X; filled at start-up by the kit's external-program family.
  // While it is empty a command code is collected and dropped, and the screen is left alone.
  std::function<void(std::string_view command_line)> RunExternal;

  // Set while a text that another caller wrote is shown (node messages): the codes that open a
  // file or run a program (^K! and ^X) are then dropped and what follows them is plain text,
  // whatever CONFIG.RA allows. Colours, cursor codes and ^A stay live.
  bool UntrustedText = false;

  BackquoteCollector backquote;
  bool CallerDataPrefix = false;  // a ^F was seen; the next character selects caller data
  bool SystemDataPrefix = false;  // a ^K was seen; the next character selects system data
  std::string ColourDigits;       // the two hexadecimal digits after ^K[
  std::string TextNumberDigits;   // the three decimal digits after ^K]
  std::string DisplayFileName;    // the name after ^K!, up to '|'
  std::string CommandText;        // the command after ^X, up to '|'

 private:
  std::string ControlPath(char ch);
  bool CollectUpToBar(std::string& collector, char ch, void (MacroCodes::*end)());
  std::string SingleControlChar(char ch);
  void PerformBackquoteCode(const BackquoteCode& code);
  void MoveCursor(const BackquoteCode& code);
  void EndDisplayFileName();
  void EndCommandText();
  void EndColourDigits();
  std::string EndTextNumberDigits();
  std::string SystemData(char code, bool perform);

  Kit& kit_;
  int display_nesting_ = 0;  // display files being shown by display-file codes
};

}  // namespace kevo
