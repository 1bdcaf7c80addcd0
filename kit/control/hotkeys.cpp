#include "kit/control/hotkeys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/bbs_configuration.h"
#include "kit/call/display_files.h"
#include "kit/call/door_kit.h"
#include "kit/call/exit_info.h"
#include "kit/call/log.h"
#include "kit/call/node_files.h"
#include "kit/call/ra_records.h"
#include "kit/call/shell.h"
#include "kit/control/call_watch.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/control/status_line.h"
#include "kit/io/fossil.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "platform/console/console.h"

namespace kevo {
namespace {

constexpr std::uint16_t kTextAccessSuspended = 37;
constexpr std::uint16_t kTextSysopCommand = 473;
constexpr std::string_view kLockOutLogLine = "User disconnected after lockout message.";
constexpr std::string_view kPagingPrompt = "Paging options: Paging Hours/Off/oN. (H/O/N)";
constexpr std::string_view kSecurityPrompt = "Enter new security: ";
constexpr std::string_view kPagingAnswers = "HON";  // place 1, 2, 3: the PageStat.RA value
constexpr char kKeyBackspace = 8, kKeyEnter = 13, kKeyEscape = 27;
constexpr std::uint8_t kLineWidth = kScreenColumns;
constexpr int kNoiseCharacters = 51;
constexpr int kNoiseRedraws = 2;            // extra draws while the number is above 32
constexpr std::uint8_t kNoiseControl = 32;  // draws above this are drawn again
// Characters that start a code of the kit's output (macro codes, AVATAR commands, the ^X
// command, ^Z) or are flow control. ^X is among them: as noise it would start collecting a
// command and swallow the door's output up to the next '|'.
constexpr std::array<std::uint8_t, 12> kNoiseExcluded = {1,  6,  11, 12, 17, 19,
                                                         22, 23, 24, 25, 26, 96};

bool IsExcludedNoise(std::uint8_t ch) {
  return std::find(kNoiseExcluded.begin(), kNoiseExcluded.end(), ch) != kNoiseExcluded.end();
}

void RedrawStatusLine(Kit& kit) {
  kit.status_line.ShowStatusPage(
      static_cast<std::uint8_t>(kit.exit_info.StatusLinePage() + kRedrawStatusPage));
}

// The prompts use the status line's rows in its colour: line 24 for the text, line 25 blank.
void WritePromptLine(Kit& kit, int row, std::string_view text) {
  kit.status_line.ScreenWriteAt(1, row, PadRightSpaces(text, kLineWidth),
                                kit.status_line.StatusColour());
}

// The sysop's answer, straight from the local keyboard: the caller's keys stay in the link and
// the call monitor does not run meanwhile.
char ReadSysopKeyIn(Kit& kit, std::string_view accepted) {
  for (;;) {
    const char key = UpCaseChar(static_cast<char>(kit.ports.console.ReadKey()));
    if (accepted.find(key) != std::string_view::npos) return key;
  }
}

// Takes time away in steps that AdjustTime's signed count can hold.
void TakeAllTimeAway(Kit& kit) {
  while (std::uint16_t left = kit.exit_info.TimeLimit()) {
    kit.call_watch.AdjustTime(static_cast<std::int16_t>(-std::min<int>(left, INT16_MAX)));
  }
}

std::uint8_t DrawNoiseCharacter(const NoiseDraw& draw) {
  for (;;) {
    std::uint8_t ch = draw();
    for (int redraw = 0; redraw < kNoiseRedraws && ch > kNoiseControl; ++redraw) ch = draw();
    if (!IsExcludedNoise(ch)) return ch;
  }
}

// The value of the security prompt after one accepted key.
std::uint16_t NextSecurityValue(std::uint16_t value, char key) {
  if (key == kKeyBackspace) return static_cast<std::uint16_t>(value / 10);
  if (key < '0' || key > '9') return value;
  const std::uint32_t next = value * 10u + static_cast<std::uint32_t>(key - '0');
  return next <= UINT16_MAX ? static_cast<std::uint16_t>(next) : value;
}

}  // namespace

void InstallSysopHotkeys(Kit& kit) {
  auto& table = kit.keys.HotkeyTable;
  table.fill(nullptr);
  table[kScanAltQ] = [&kit] { QuitHotkey(kit); };
  table[kScanAltO] = [&kit] { PagingHotkey(kit); };
  table[kScanAltS] = [&kit] { SecurityHotkey(kit); };
  table[kScanAltG] = [&kit, engine = std::minstd_rand(std::random_device{}())]() mutable {
    std::uniform_int_distribution<int> draws(0, 254);
    LineNoiseHotkey(kit, [&] { return static_cast<std::uint8_t>(draws(engine)); });
  };
  table[kScanAltH] = [&kit] { HangUpHotkey(kit); };
  table[kScanAltJ] = [&kit] { DosShellHotkey(kit); };
  table[kScanAltL] = [&kit] { LockOutHotkey(kit); };
  table[kScanAltN] = [&kit] { SysopNextHotkey(kit); };
  table[kScanUp] = [&kit] { MoreTimeHotkey(kit); };
  table[kScanDown] = [&kit] { LessTimeHotkey(kit); };
  for (int k = 1; k <= kSysopCommands; ++k) {
    table[kScanAltF1 + k - 1] = [&kit, k] { SysopCommandHotkey(kit, k); };
  }
}

void QuitHotkey(Kit&) {
  EndProgram(0);
}

void HangUpHotkey(Kit& kit) {
  if (kit.state.LocalCall) EndProgram(0);
  kit.fossil.SetDtr(false);
}

void LockOutHotkey(Kit& kit) {
  kit.exit_info.SetSecurityLevel(0);
  if (!kit.state.LocalCall) kit.fossil.PurgeOutput();
  kit.display_files.SetStopKeys("");
  kit.Write("`a255:`a7:");
  kit.screen.ClearScreen();
  if (kit.display_files.ShowDisplayFile("LockOut", "", 0) != kDisplayShown) {
    kit.WriteLine(kit.language.GetText(kTextAccessSuspended));
  }
  WriteLogLine(kit, kLockOutLogLine);
  kit.fossil.DrainOutput();
  TakeAllTimeAway(kit);
  kit.fossil.SetDtr(false);
  EndProgram(0);
}

void SysopNextHotkey(Kit& kit) {
  kit.exit_info.SetSysopNext(!kit.exit_info.SysopNext());
  kit.status_line.ShowStatusPage(1 + kRedrawStatusPage);
}

void MoreTimeHotkey(Kit& kit) {
  kit.call_watch.AdjustTime(1);
  kit.status_line.ShowStatusPage(1);
}

// The ticks already counted towards the next minute are given up: the monitor takes a whole
// minute at once.
void LessTimeHotkey(Kit& kit) {
  kit.call_watch.MinuteTicks = kTicksPerMinute;
  kit.status_line.ShowStatusPage(1);
  kit.call_watch.CallMonitor();
}

// The PC speaker that a page may have left sounding has no counterpart here: the console's beep
// does not last.
void PagingHotkey(Kit& kit) {
  WritePromptLine(kit, kStatusLineRowA, kPagingPrompt);
  WritePromptLine(kit, kStatusLineRowB, "");
  const char key = ReadSysopKeyIn(kit, std::string(kPagingAnswers) + kKeyEscape);
  if (key != kKeyEscape) {
    kit.node_files.WritePageStatus(static_cast<std::uint8_t>(kPagingAnswers.find(key) + 1));
  }
  RedrawStatusLine(kit);
}

void SecurityHotkey(Kit& kit) {
  std::uint16_t value = kit.exit_info.SecurityLevel();
  WritePromptLine(kit, kStatusLineRowB, "");
  bool first_key = true;
  char key = 0;
  do {
    WritePromptLine(kit, kStatusLineRowA, std::string(kSecurityPrompt) + NumberToText(value) + "_");
    key = ReadSysopKeyIn(kit, std::string{kKeyBackspace, kKeyEnter, kKeyEscape} + "0123456789");
    // Typing starts a new number; Enter at once applies the level as it is.
    if (first_key && key != kKeyBackspace && key != kKeyEnter) value = 0;
    first_key = false;
    value = NextSecurityValue(value, key);
  } while (key != kKeyEnter && key != kKeyEscape);
  if (key == kKeyEnter) kit.bbs_configuration.ApplySecurityLevel(value);
  RedrawStatusLine(kit);
}

void LineNoiseHotkey(Kit& kit, const NoiseDraw& draw) {
  for (int i = 0; i < kNoiseCharacters; ++i) {
    kit.Write(std::string(1, static_cast<char>(DrawNoiseCharacter(draw))));
  }
}

void DosShellHotkey(Kit& kit) {
  kit.Write(kit.door_kit.ShellEnterText);
  Screen& screen = kit.screen;
  ScreenSaveBlock saved = screen.SaveScreenArea(1, 1, kScreenColumns, kScreenRows);
  kit.status_line.ShowStatusPage(kNoStatusLinePage);
  screen.LocalClear();
  RunExternal(kit, "*C");
  screen.RestoreScreenArea(std::move(saved));
  kit.Write(kit.door_kit.ShellReturnText);
}

void SysopCommandHotkey(Kit& kit, int k) {
  const std::string command = Trim(kit.config_ra.SysopCommand(static_cast<std::size_t>(k - 1)));
  if (command.empty() || command.front() == '?') return;
  if (command.front() == '#') {
    kit.display_files.ShowDisplayFile(std::string_view(command).substr(1), "sS", 1);
    return;
  }
  kit.screen.ClearScreen();
  kit.WriteLine(kit.language.GetText(kTextSysopCommand));
  RunExternal(kit, command);
}

}  // namespace kevo
