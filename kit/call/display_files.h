// Display files: prepared screens in the variant that suits the caller's terminal (".KVO" with
// macro codes, ".RIP", ".AVT", ".ANS", ".ASC"), looked for in the language's display directory,
// the program's directory, the current directory and the BBS's display directory, sent through
// the kit's output with an optional "more" prompt after each screenful, and broken off by stop
// keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kevo {

class File;
class Kit;

// Results of ShowDisplayFile besides a stop key character.
constexpr std::uint8_t kDisplayShown = 0;         // shown to its end (or a nested display stopped)
constexpr std::uint8_t kDisplayNotFound = 1;      // no such file
constexpr std::uint8_t kDisplayAnsweredStop = 2;  // the caller answered the "more" prompt with stop

// Where the caller's cursor stands on the page that a display's "more" prompt counts: the line,
// from 1, and the column, moved as a terminal moves it. A character that comes with the cursor in
// the last column counts as the wrap to the next line, in place of its own move; a form feed
// starts the count again at line 0.
class PageCounter {
 public:
  explicit PageCounter(int screen_length) : screen_length_(screen_length) {}

  // How many of the characters go on the page before it is full; the cursor moves over them.
  std::size_t Fit(std::string_view text);
  bool Full() const { return line_ == screen_length_; }
  // The caller asked for the next page.
  void NextPage() { line_ = 1; }

 private:
  void Move(char c);

  int screen_length_;
  int line_ = 1;
  int column_ = 1;
};

// The kit holds one as Kit::display_files.
class DisplayFiles {
 public:
  explicit DisplayFiles(Kit& kit) : kit_(kit) {}
  DisplayFiles(const DisplayFiles&) = delete;
  DisplayFiles& operator=(const DisplayFiles&) = delete;

  // Shows the display file of that name. Option 0 shows it without pauses; any other value pauses
  // after each screenful. Returns 0, 1, 2 or the stop key with which the caller broke off a
  // display that was not nested. A SAUCE record after the file's end-of-text mark is not shown.
  std::uint8_t ShowDisplayFile(std::string_view name, std::string_view stop_keys,
                               std::uint8_t option);

  // Sets the keys that stop output; on a remote call then waits until the modem has sent
  // everything.
  void SetStopKeys(std::string_view keys);
  // Waits for a stop key and returns it; unsent output to the caller is discarded.
  char WaitStopKey();

  bool Displaying = false;         // a display file is being shown
  std::uint8_t DisplayOption = 0;  // the option of the display in progress

 private:
  std::unique_ptr<File> FindDisplayFile(std::string_view name);
  std::uint8_t ShowOpenFile(File& file, std::string_view stop_keys, std::uint8_t option,
                            bool nested);
  bool MorePrompt(const std::string& prompt, PageCounter& page, std::uint8_t& option);
  void WaitForModem(std::string_view stop_keys);
  void EndOuterDisplay();

  Kit& kit_;
};

// The number of bytes of a display file that are shown: the whole file, or, when it ends in a
// SAUCE record (and its comment block), the bytes before that record and the end-of-text mark in
// front of it.
std::int64_t DisplayedLength(File& file);

}  // namespace kevo
