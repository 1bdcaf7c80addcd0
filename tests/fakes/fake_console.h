// A console for tests: it keeps the last grid and cursor presented (and the grid shown when the
// last key was read), feeds local keys from a script and records beeps, suspends and restores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace kevo {

class FakeConsole : public Console {
 public:
  void Show(std::span<const int> caller_descriptors) override {
    shown = true;
    shown_with.assign(caller_descriptors.begin(), caller_descriptors.end());
  }
  // Reads the screen at once, as a console that draws after every delivery would; one that does
  // not draw never reads it.
  void Present(const ScreenSource& screen) override {
    ++presents;
    if (!draws) return;
    grid = screen.Cells();
    cursor = screen.Cursor();
  }
  void BeforeWait() override { ++waits; }
  bool KeyWaiting() override { return !keys.empty(); }
  std::uint8_t ReadKey() override {
    if (keys.empty()) return 0;
    grid_at_last_key = grid;
    auto key = static_cast<std::uint8_t>(keys.front());
    keys.erase(0, 1);
    return key;
  }
  void Beep() override { ++beeps; }
  void Suspend() override { suspended = true; }
  void Resume() override { suspended = false; }
  void Restore() override { ++restores; }
  int InputDescriptor() const override { return -1; }

  // The sysop types these bytes.
  void Feed(std::string_view typed) { keys += typed; }

  // The text of one row of the last grid presented, column 1 first.
  std::string RowText(int row) const { return TextOf(grid, row); }
  // The same when the last key was read: a prompt as the sysop answered it.
  std::string RowTextAtLastKey(int row) const { return TextOf(grid_at_last_key, row); }

  ScreenGrid grid;
  ScreenGrid grid_at_last_key;
  ScreenPosition cursor;
  std::string keys;
  bool draws = true;
  bool shown = false;
  std::vector<int> shown_with;
  bool suspended = false;
  int presents = 0;
  int waits = 0;  // times the door said it was about to wait
  int beeps = 0;
  int restores = 0;

 private:
  static std::string TextOf(const ScreenGrid& grid, int row) {
    std::string text;
    for (const Cell& cell : grid.Row(row)) text += static_cast<char>(cell.character);
    return text;
  }
};

}  // namespace kevo
