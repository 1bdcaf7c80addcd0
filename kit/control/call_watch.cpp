/*
 * Keeps the time of a call and ends the program when the time or the carrier is gone. CallMonitor
 * is the poll: it turns the clock into pending ticks, looks at the line, turns full minutes into a
 * lower TimeLimit and redraws the status line fields that changed. CountTicks has to come first,
 * as the later steps work from MinuteTicks and LastTickCount. TimeFrozen holds back the minutes
 * but not the inactivity count.
 */
#include "kit/control/call_watch.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/exit_info.h"
#include "kit/call/log.h"
#include "kit/control/key_input.h"
#include "kit/control/status_line.h"
#include "kit/io/fossil.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "platform/call_signals.h"
#include "platform/clock.h"

namespace kevo {
namespace {

constexpr std::string_view kCarrierLostLogLine = "Carrier lost.";
// A TimeLimit above this went below zero.
constexpr std::uint16_t kHighestTimeLimit = 60000;

// The live fields of the status line: minutes left (and the chat marker beside them) on page 1,
// the clock on page 4.
constexpr std::uint8_t kMinutesPage = 1;
constexpr int kMinutesColumn = 23, kMinutesRow = kStatusLineRowB, kMinutesWidth = 10;
constexpr std::uint8_t kClockPage = 4;

}  // namespace

void CallWatch::CallMonitor() {
  // A step that calls back in, such as a TimeLeftHook using AdjustTime, returns here and does not
  // enter the minute loop twice.
  if (running_) return;
  running_ = true;
  struct Finished {
    bool& running;
    // A flag left set would turn every later poll into a no-op.
    ~Finished() { running = false; }
  } finished{running_};
  CountTicks();
  CheckCarrier();
  CountCallMinutes();
  UpdateLiveFields();
}

void CallWatch::CountTicks() {
  std::uint32_t now = kit_.ports.clock.BiosTicks();
  // Zero means no reading yet, and a lower count follows the BIOS restart at midnight; both only
  // set a new starting point.
  if (now > LastTickCount && LastTickCount > 0) {
    auto ticks = static_cast<std::uint16_t>(now - LastTickCount);
    kit_.keys.InactivityTicks += ticks;
    if (!TimeFrozen) MinuteTicks += ticks;
  }
  LastTickCount = now;
}

std::uint32_t CallWatch::TicksUntilDue() const {
  std::uint32_t ticks = kTicksPerDay;
  if (!TimeFrozen) ticks = MinuteTicks >= kTicksPerMinute ? 0 : kTicksPerMinute - MinuteTicks;
  if (kit_.exit_info.StatusLinePage() == kClockPage) {
    // One tick past the minute, to match the strict comparison in UpdateLiveFields.
    const std::uint32_t redraw = ClockShownAt + kTicksPerMinute + 1;
    ticks = std::min(ticks, LastTickCount >= redraw ? 0 : redraw - LastTickCount);
  }
  return ticks;
}

// AdjustTime(-3) makes three rounds, each with the limit down and the elapsed minutes up by one; 0
// makes none.
void CallWatch::AdjustTime(std::int16_t n) {
  ExitInfo& record = kit_.exit_info;
  int step = n > 0 ? 1 : -1;
  for (int remaining = n; remaining != 0; remaining -= step) {
    record.SetTimeLimit(std::uint16_t(record.TimeLimit() + step));
    record.SetElapsedMinutes(std::int16_t(record.ElapsedMinutes() - step));
    CallMonitor();
  }
}

// A hang-up of the terminal the door runs on ends the call like a lost carrier, local calls too:
// nobody is left to take the call over.
void CallWatch::CheckCarrier() {
  bool lost = TakeHangupSignal() || (!kit_.state.LocalCall && !kit_.fossil.CarrierDetected());
  if (!lost) return;
  WriteLogLine(kit_, kCarrierLostLogLine);
  EndProgram(0);
}

// Ticks that piled up while the door did not poll are worked off one minute at a time.
void CallWatch::CountCallMinutes() {
  ExitInfo& record = kit_.exit_info;
  // Two minutes and 10 ticks give two rounds and leave 10 ticks for the next poll.
  while (MinuteTicks >= kTicksPerMinute) {
    MinuteTicks -= kTicksPerMinute;
    record.SetTimeLimit(std::uint16_t(record.TimeLimit() - 1));
    record.SetElapsedMinutes(std::int16_t(record.ElapsedMinutes() + 1));
    if (kit_.keys.TimeLeftHook) kit_.keys.TimeLeftHook(record.TimeLimit());
    kit_.status_line.ShowStatusPage(std::uint8_t(record.StatusLinePage() + kRedrawStatusPage));
    // Read again after the hook, which may have changed it. A limit of 0 lowered once more wraps
    // to 65535, hence the upper bound.
    if (record.TimeLimit() == 0 || record.TimeLimit() > kHighestTimeLimit) EndProgram(0);
  }
}

void CallWatch::UpdateLiveFields() {
  const ExitInfo& record = kit_.exit_info;
  std::uint8_t page = record.StatusLinePage();
  if (page == kMinutesPage &&
      (record.TimeLimit() != ShownMinutes || record.WantsChat() != ShownWantsChat)) {
    WriteMinutesLeft();
  }
  if (page == kClockPage &&
      (LastTickCount < ClockShownAt || LastTickCount > ClockShownAt + kTicksPerMinute)) {
    WriteClock(LastTickCount);
  }
}

void CallWatch::WriteMinutesLeft() {
  const ExitInfo& record = kit_.exit_info;
  StatusLine& status_line = kit_.status_line;
  // Padding wipes the old digits when "100 mins" becomes "99 mins".
  status_line.ScreenWriteAt(
      kMinutesColumn, kMinutesRow,
      PadRightSpaces(NumberToText(record.TimeLimit()) + " mins ", kMinutesWidth),
      status_line.StatusColour());
  if (record.WantsChat()) status_line.WriteChatMarker();
  ShownMinutes = record.TimeLimit();
  ShownWantsChat = record.WantsChat();
}

void CallWatch::WriteClock(std::uint32_t now) {
  ClockShownAt = now;
  StatusLine& status_line = kit_.status_line;
  status_line.ScreenWriteAt(kStatusClockColumn, kStatusLineRowA, status_line.ClockField(),
                            status_line.StatusColour());
}

}  // namespace kevo
