#include "kit/io/avatar_filter.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "kit/io/fossil.h"
#include "kit/io/output_sink.h"
#include "kit/io/screen.h"
#include "platform/byte_set.h"

namespace kevo {
namespace {

// The command bytes that may follow ^V.
bool IsVideoCommand(std::uint8_t command) {
  return (command >= 1 && command <= 14) || command == kAvatarRepeat;
}

std::uint8_t Byte(const std::string& command, std::size_t i) {
  return static_cast<std::uint8_t>(command[i]);
}

}  // namespace

std::string AvatarFilterStage::AvatarFilter(std::uint8_t ch) {
  if (sequence_.empty() && ch != kAvatarClear && ch != kAvatarCommand && ch != kAvatarRepeat) {
    return std::string(1, static_cast<char>(ch));
  }
  sequence_.push_back(static_cast<char>(ch));
  if (Abandoned()) return std::exchange(sequence_, std::string());
  if (sequence_.size() != CompleteLength()) return {};
  std::string command;
  command.swap(sequence_);
  Perform(command);
  return {};
}

static_assert(AvatarFilterStage::kCommandStarts.Has(kAvatarClear) &&
              AvatarFilterStage::kCommandStarts.Has(kAvatarCommand) &&
              AvatarFilterStage::kCommandStarts.Has(kAvatarRepeat));

std::size_t AvatarFilterStage::CompleteLength() const {
  switch (Byte(sequence_, 0)) {
    case kAvatarClear:
      return 1;
    case kAvatarRepeat:
      return 3;
  }
  if (sequence_.size() < 2) return 0;
  switch (Byte(sequence_, 1)) {
    case 1:
      return 3;
    case 8:
      return 4;
    case 10:
    case 11:
      return 7;
    case 12:
      return 5;
    case 13:
      return 6;
    case kAvatarRepeat:
      return sequence_.size() < 3 ? 0 : Byte(sequence_, 2) + 4;
    default:
      return 2;
  }
}

// ^V and a byte that is no command go on as two characters of text; a ^V^Y whose pattern is
// too long to collect is given up as soon as its length byte shows it.
bool AvatarFilterStage::Abandoned() const {
  if (Byte(sequence_, 0) != kAvatarCommand) return false;
  if (sequence_.size() == 2) return !IsVideoCommand(Byte(sequence_, 1));
  return sequence_.size() == 3 && Byte(sequence_, 1) == kAvatarRepeat &&
         Byte(sequence_, 2) > kLongestPattern;
}

void AvatarFilterStage::Perform(const std::string& command) {
  switch (Byte(command, 0)) {
    case kAvatarClear:  // ^L: clear the screen in cyan
      screen_.CurrentAttribute = screen_.RemoteAttribute = kClearScreenAttribute;
      screen_.LocalClear();
      screen_.AvatarInsertMode = false;
      fossil_.SendString(std::string{static_cast<char>(kAvatarCommand), 1,
                                     static_cast<char>(kClearScreenAttribute)});
      fossil_.SendString(command);
      return;
    case kAvatarRepeat:  // ^Y ch n: the character n times
      for (int n = Byte(command, 2); n > 0; --n) screen_.LocalWrite(Byte(command, 1));
      fossil_.SendString(command);
      return;
  }
  if (Byte(command, 1) == kAvatarRepeat) {
    RepeatPattern(command);
    return;
  }
  PerformVideoCommand(command);
  fossil_.SendString(command);
}

void AvatarFilterStage::PerformVideoCommand(const std::string& command) {
  screen_.AvatarInsertMode = false;
  switch (Byte(command, 1)) {
    case 1:  // ^V^A a: set the attribute, without blink
      screen_.CurrentAttribute = screen_.RemoteAttribute = Byte(command, 2) & ~kBlinkBit;
      break;
    case 2:  // ^V^B: blink on
      screen_.CurrentAttribute |= kBlinkBit;
      screen_.RemoteAttribute = screen_.CurrentAttribute;
      break;
    case 3:  // ^V^C: cursor up
      screen_.LocalMoveCursor(0, -1);
      break;
    case 4:  // ^V^D: cursor down
      screen_.LocalMoveCursor(0, 1);
      break;
    case 5:  // ^V^E: cursor left
      screen_.LocalMoveCursor(-1, 0);
      break;
    case 6:  // ^V^F: cursor right
      screen_.LocalMoveCursor(1, 0);
      break;
    case 7:  // ^V^G: clear to the end of the line
      screen_.LocalClearToEndOfLine();
      break;
    case 8:  // ^V^H row column: cursor position
      screen_.LocalGotoXY(Byte(command, 3), Byte(command, 2));
      break;
    case 9:  // ^V^I: insert mode on
      screen_.AvatarInsertMode = true;
      break;
    case 10:  // ^V^J n top left bottom right: scroll an area up
    case 11:  // ^V^K n top left bottom right: scroll an area down
      ScrollArea(command);
      break;
    case 12:  // ^V^L a rows columns: clear an area
      FillArea(Byte(command, 2) & ~kBlinkBit, ' ', Byte(command, 3), Byte(command, 4));
      break;
    case 13:  // ^V^M a ch rows columns: fill an area
      FillArea(Byte(command, 2), Byte(command, 3), Byte(command, 4), Byte(command, 5));
      break;
    case 14:  // ^V^N: delete the character under the cursor
      DeleteCharacter();
      break;
  }
}

// The area is taken as the text window for the scroll; an area that is no rectangle leaves the
// whole window in use. The window and cursor come back as they were.
void AvatarFilterStage::ScrollArea(const std::string& command) {
  const int last_row = screen_.LastDoorRow();
  auto column_of = [&](std::size_t i) { return std::clamp<int>(Byte(command, i), 1, 80); };
  auto row_of = [&](std::size_t i) { return std::clamp<int>(Byte(command, i), 1, last_row); };
  const int lines = Byte(command, 2);
  const bool up = Byte(command, 1) == 10;

  const TextWindow window = screen_.Local().Window();
  const ScreenPosition cursor = screen_.Local().Cursor();
  screen_.SetTextWindow(column_of(4), row_of(3), column_of(6), row_of(5));
  if (lines == 0) {
    screen_.LocalClear();
  } else if (up) {
    screen_.LocalGotoXY(1, screen_.Local().Window().Height());
    for (int n = 0; n < lines; ++n) screen_.LocalWrite("\r\n");
  } else {
    screen_.LocalGotoXY(1, 1);
    for (int n = 0; n < lines; ++n) screen_.LocalInsertLine();
  }
  screen_.Local().RestoreWindow(window, cursor);
}

// The area starts at the cursor and is cut at column 80 and at the last row of the door's screen_.
void AvatarFilterStage::FillArea(std::uint8_t attribute, std::uint8_t ch, int rows, int columns) {
  screen_.CurrentAttribute = screen_.RemoteAttribute = attribute;
  const ScreenPosition from = screen_.Local().Cursor();
  const int last_column = std::min(from.column + columns - 1, kScreenColumns);
  const int last_row = std::min(from.row + rows - 1, screen_.LastDoorRow());
  for (int row = from.row; row <= last_row; ++row) {
    for (int column = from.column; column <= last_column; ++column) {
      screen_.Local().Cells().At(column, row) = Cell{ch, attribute};
    }
  }
}

void AvatarFilterStage::DeleteCharacter() {
  screen_.Local().DeleteCharacter(Cell{' ', screen_.RemoteAttribute});
}

// ^V^Y n pattern k: the pattern k times through the text device, to both screens. A ^V^Y that a
// pattern brings along is dropped, since a pattern may spell its own command again and repeat it
// without end.
void AvatarFilterStage::RepeatPattern(const std::string& command) {
  if (repeating_) return;
  const std::size_t length = Byte(command, 2);
  const std::string_view pattern = std::string_view(command).substr(3, length);
  const int count = Byte(command, 3 + length);
  if (pattern.empty()) return;
  repeating_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{repeating_};
  for (int n = 0; n < count; ++n) chain_->Write(pattern);
}

}  // namespace kevo
