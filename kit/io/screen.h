// The two screens kept in step: the local screen that the sysop watches and the caller's terminal.
// Every operation here changes the local screen at once and sends the caller the matching code:
// AVATAR for an AVATAR caller (AVATAR wins when the caller has both), ANSI for an ANSI caller, and
// for a caller with neither, nothing or the same effect made of plain characters written through
// the text device. While the kit has not started, the operations act on the local screen only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/io/local_screen.h"

namespace kevo {

class Kit;

// PC colour number <-> ANSI colour number; the table is its own inverse.
constexpr std::uint8_t ColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Attribute bits.
constexpr std::uint8_t kForegroundBits = 0x07, kIntensityBit = 0x08, kBackgroundBits = 0x70,
                       kBlinkBit = 0x80;

// The attribute that start-up and a clear screen leave: 7 white on black, 3 cyan on black.
constexpr std::uint8_t kDefaultAttribute = 7, kClearScreenAttribute = 3;

// StatusLinePage of the caller's record when no status line is shown.
constexpr std::uint8_t kNoStatusLinePage = 10;

// AVATAR control codes.
constexpr std::uint8_t kAvatarCommand = 22;  // ^V, followed by the command byte
constexpr std::uint8_t kAvatarClear = 12;    // ^L
constexpr std::uint8_t kAvatarRepeat = 25;   // ^Y ch n

// A screen area saved around a sysop's shell or command; never sent, never stored.
struct ScreenSaveBlock {
  std::uint8_t left = 1;
  std::uint8_t top = 1;
  std::uint8_t cursor_column = 1;
  std::uint8_t cursor_row = 1;
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::uint8_t attribute = kDefaultAttribute;  // RemoteAttribute when saved
  std::uint8_t status_line_page = 0;
  std::vector<Cell> cells;  // height rows of width cells, top row and left cell first
};

// What the caller's terminal understands; AVATAR wins over ANSI.
enum class CallerTerminal { kAvatar, kAnsi, kPlain };

// The kit holds one as Kit::screen.
class Screen {
 public:
  explicit Screen(Kit& kit) : kit_(kit) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  std::uint8_t CurrentAttribute = kDefaultAttribute;  // colour of local output
  std::uint8_t RemoteAttribute = kDefaultAttribute;   // colour the caller's terminal has
  bool AvatarInsertMode = false;  // AVATAR ^V^I: shown characters push the line right

  CallerTerminal Terminal() const;
  // The status line holds rows 24 and 25, so the door's screen ends at row 23.
  bool StatusLineShown() const;
  int LastDoorRow() const { return StatusLineShown() ? kScreenRows - 2 : kScreenRows; }

  // The local screen alone, in CurrentAttribute. LocalWrite beeps for BEL.
  void LocalWrite(std::uint8_t ch);
  void LocalWrite(std::string_view text);
  void LocalGotoXY(int x, int y) { local_.GotoXY(x, y); }
  void LocalMoveCursor(int columns, int rows) { local_.MoveCursor(columns, rows); }
  void LocalClear() { local_.Clear(CurrentAttribute); }
  void LocalClearToEndOfLine() { local_.ClearToEndOfLine(CurrentAttribute); }
  void LocalInsertLine() { local_.InsertLine(CurrentAttribute); }
  void LocalDeleteLine() { local_.DeleteLine(CurrentAttribute); }
  void SetTextWindow(int left, int top, int right, int bottom) {
    local_.SetTextWindow(left, top, right, bottom);
  }
  int CurrentColumn() const { return local_.CurrentColumn(); }
  int CurrentRow() const { return local_.CurrentRow(); }
  LocalScreen& Local() { return local_; }
  const LocalScreen& Local() const { return local_; }

  // Tells the sysop's console that the local screen changed; it reads the screen when it draws.
  void Present();

  // Colour setters: CurrentAttribute changes, then SendAttribute once the kit has started and
  // the caller has ANSI or AVATAR.
  void SetForeground(std::uint8_t colour);  // colour AND 15; above 15 blinks
  void SetBackground(std::uint8_t colour);  // colour AND 7
  void LowIntensity();
  void HighIntensity();
  // Sends the caller what changes RemoteAttribute into CurrentAttribute, as few bytes as it takes.
  void SendAttribute();

  void GotoXY(int x, int y);
  void ClearScreen();
  void ClearToEndOfLine();
  void RepeatChar(std::uint8_t ch, std::uint8_t count);

  ScreenSaveBlock SaveScreenArea(std::uint8_t left, std::uint8_t top, std::uint8_t width,
                                 std::uint8_t height);
  void RestoreScreenArea(ScreenSaveBlock block);

 private:
  void Send(std::string_view bytes);
  void AfterColourChange();
  void SendAvatarGotoXY(int x, int y);
  void WritePlainGotoXY(int x, int y);
  template <typename Distance>
  void WriteWhileCloser(std::string_view step, Distance distance);

  Kit& kit_;
  LocalScreen local_;
};

}  // namespace kevo
