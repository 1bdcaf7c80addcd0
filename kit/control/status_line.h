// The sysop's status line: screen lines 24 and 25 show one of ten pages of facts about the caller
// and the system while the door runs, and the door's own output keeps to lines 1 to 23. The caller
// never sees it: the pages are written straight into the local screen's cells, not sent.
//
// StatusLinePage of the caller's record is the page shown: 1 to 9 a page, 10 no status line (the
// door's window all 25 lines). F1 to F10 choose the page; the BBS gets the sysop's last choice back
// with the record. What the door had drawn on lines 24 and 25 is kept while the sysop's pages and
// prompts cover them, and comes back when the status line goes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/console.h"

namespace kevo {

class Kit;

// ShowStatusPage(p + kRedrawStatusPage) draws page p again even when it is shown already.
constexpr std::uint8_t kRedrawStatusPage = 10;

// The screen lines of the status line's two lines.
constexpr int kStatusLineRowA = 24, kStatusLineRowB = 25;

// Page 4's clock stands on line 24 from this column.
constexpr int kStatusClockColumn = 68;

// The two texts of a page, before they are filled to the screen's width.
struct StatusPageLines {
  std::string a;  // screen line 24
  std::string b;  // screen line 25
};

// The kit holds one as Kit::status_line.
class StatusLine {
 public:
  explicit StatusLine(Kit& kit) : kit_(kit) {}
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // p of 1 to 10 shows page p unless it is the page shown; p of 11 to 20 draws page p - 10 even
  // when it is shown; any other p does nothing. The door's text window follows: lines 1 to 23
  // with a page, 1 to 25 without, the cursor kept where it was (moved up to line 23 when the
  // window shrinks under it). Nothing is sent to the caller.
  void ShowStatusPage(std::uint8_t p);

  // Writes the text from column x of line y of the local screen (1-based, as the cursor's), each
  // character in the attribute, cut to what is left of the row. The cursor and CurrentAttribute
  // stay as they are, and nothing is sent to the caller. The first write on line 24 or 25 keeps
  // what the door had drawn there.
  void ScreenWriteAt(int x, int y, std::string_view text, std::uint8_t attribute);

  // The cell of the local screen as the door drew it: on lines 24 and 25 while the status line
  // covers them, the one kept under it.
  Cell DoorCell(int column, int row);

  // The caller's age in whole years from the record's birth date "MM-DD-YY" and today's date;
  // 0 when the birth date is not a date.
  std::uint8_t CallerAge();

  // Pages 1 to 9 are drawn in the BBS's status colour; the marker for a caller who wants to chat
  // in its chat-marker colour, blinking.
  std::uint8_t StatusColour() const;
  std::uint8_t ChatMarkerColour() const;

  // "[WANTS CHAT]" over page 1, on line 25 from column 57, in ChatMarkerColour().
  void WriteChatMarker();

  // Page 4's clock as it reads now: "[Time:HH:MM]".
  std::string ClockField();

 private:
  // The lines of page p (1 to 10) as the record, the configuration and the clock stand now.
  StatusPageLines BuildPage(std::uint8_t p);
  StatusPageLines CallerPage();
  StatusPageLines ContactPage();
  StatusPageLines TransferPage();
  StatusPageLines SystemPage();
  StatusPageLines MessagePage();
  StatusPageLines EmsiPage();
  void FitWindowToPage(std::uint8_t p);
  void KeepDoorRows();
  void GiveBackDoorRows();

  Kit& kit_;
  // Lines 24 and 25 as the door drew them, while `covering_` (a page or a prompt is on them).
  std::array<Cell, 2 * kScreenColumns> door_rows_{};
  bool covering_ = false;
};

// A stored scrambled text into its wording. The stored form is a short string with a plain
// length byte; each character is scrambled with the (scrambled) one before it and its position.
std::string Unscramble(std::string_view stored);

}  // namespace kevo
