#include "door/bmuffin.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/command_line.h"
#include "common/item_reader.h"
#include "common/program_end.h"
#include "common/text.h"
#include "common/timers.h"
#include "door/display_lines.h"
#include "kit/call/display_files.h"
#include "kit/call/door_kit.h"
#include "kit/call/exit_info.h"
#include "kit/call/log.h"
#include "kit/call/node_files.h"
#include "kit/control/call_watch.h"
#include "kit/control/key_input.h"
#include "kit/control/pause.h"
#include "kit/control/status_line.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "platform/multitasker.h"

namespace kevo {
namespace {

constexpr std::size_t kDatafileNameCapacity = 127;
constexpr int kQuestionRow = 5;
constexpr int kAnswerRow = 13;
constexpr int kCountdownRow = 21;
constexpr std::int32_t kFinalWaitTenths = 300;

constexpr std::array<std::string_view, 1> kForms = {"<DATAFILE>"};
constexpr ProgramSummary kBmuffin{
    "bmuffin",
    kForms,
    "The BrainyMuffin quiz door: the BBS starts it in the node directory with the item "
    "datafile's name, and it shows the caller the next question of the datafile, counts down, "
    "shows the answer and hands the call back.",
    {}};

// The reader's line for a file that is no datafile goes to the caller and the local screen; why the
// datafile cannot be used goes to the log, since the caller only sees the call end.
class DoorReaderEnds final : public ItemReaderEnds {
 public:
  explicit DoorReaderEnds(Kit& kit) : kit_(kit) {}
  void WriteLine(std::string_view line) override { kit_.WriteLine(line); }
  void Unusable(std::string_view path, std::string_view reason) override {
    WriteLogLine(kit_, "Datafile " + std::string(path) + " unusable: " + std::string(reason));
  }

 private:
  Kit& kit_;
};

void WriteBanner(Kit& kit) {
  kit.WriteLine("BMUFFIN 1.0  All rights reserved. Provided as is, without any warranty.");
  kit.WriteLine("Zandercraft BrainyMuffin quiz door, last revised 22 December 2026.");
}

// A heading centred on its row in light cyan on blue; the colour returns to white on blue.
void WriteHeading(Kit& kit, int row, std::string_view heading) {
  kit.Write("`G1," + std::to_string(row) + ":");
  kit.Write("`C:`A27:" + std::string(heading) + "`A31:");
}

// The lines, each centred within the 76 columns from column 3, from the row below first_row on.
void WriteLines(Kit& kit, int first_row, const DisplayLines& lines) {
  for (int i = 1; i <= lines.count; ++i) {
    kit.screen.GotoXY(3, first_row + i);
    kit.Write(CentreSpaces(lines.entries[i - 1], 76, false));
  }
}

void ShowQuestion(Kit& kit, const ItemFileHeader& header, std::string_view question) {
  kit.Write("`G1,1:`A31:`E:");
  kit.Write(std::string(" \xF0 ") + header.SourceLabel());
  DisplayLines lines;
  SplitLines(question, lines);
  WriteHeading(kit, kQuestionRow, header.QuestionHeading());
  WriteLines(kit, kQuestionRow + 1, lines);
}

void ShowAnswer(Kit& kit, const ItemFileHeader& header, std::string_view answer) {
  DisplayLines lines;
  SplitLines(answer, lines);
  kit.keys.KitFlushKeys();
  Countdown(kit, kCountdownRow, 9);
  WriteHeading(kit, kAnswerRow, header.AnswerHeading());
  WriteLines(kit, kAnswerRow + 1, lines);
  kit.Write("`G1," + std::to_string(kCountdownRow) + ":");
  kit.Write("`C:`A27:" + header.PressKeyLine());
}

void SayFarewell(Kit& kit) {
  kit.screen.GotoXY(1, 24);
  kit.node_files.ClearUserDoes();
  kit.screen.ClearScreen();
  kit.WriteLine("`A15:Thanks for using Zandercraft BrainyMuffin 1.0");
  Pause(kit, 200);
}

}  // namespace

std::optional<std::string> FindDatafile(Kit& kit, std::string_view argument) {
  std::string name = CutTo(ItemDataFileName(argument), kDatafileNameCapacity);
  if (FileExists(kit.ports.files, name)) return name;
  std::string home =
      HomeDirectory(kit.ports.environment, kit.ports.files, "BMUFFIN", kit.state.ProgramDirectory);
  name = CutTo(home + FileNamePart(name), kDatafileNameCapacity);
  if (FileExists(kit.ports.files, name)) return name;
  return std::nullopt;
}

void Countdown(Kit& kit, int row, int start) {
  for (int n = start;;) {
    kit.screen.GotoXY(3, row);
    kit.Write("`C:- " + std::to_string(n) + " -");
    --n;
    bool key_waiting = kit.keys.KitKeyPressed();
    if (!key_waiting) Pause(kit, 1000);
    if (n == 0 || key_waiting) return;
  }
}

// The time that a sysop's command or the DOS shell took, started from inside the key poll, does
// not count: the call clock stood still for it too, and the caller still gets the whole wait.
std::optional<PcKey> WaitKeyTimed(Kit& kit, std::int32_t tenths) {
  TenthsTimer timer;
  StartTimer(kit.ports.clock, timer, tenths);
  std::int64_t frozen = kit.call_watch.FrozenMilliseconds;
  for (;;) {
    if (kit.keys.KitKeyPressed()) return kit.keys.ReadPcKey();
    if (const std::int64_t away = kit.call_watch.FrozenMilliseconds - frozen; away > 0) {
      ExtendTimer(timer, static_cast<std::int32_t>((away + 99) / 100));
      frozen = kit.call_watch.FrozenMilliseconds;
    }
    if (TimerExpired(kit.ports.clock, timer)) return std::nullopt;
    kit.keys.ReleaseTimeSlice(MillisecondsLeft(kit.ports.clock, timer));
  }
}

void RunBmuffin(Kit& kit, std::span<const std::string> arguments) {
  // The BBS gives the datafile first and may add more, which the door passes over; only the first
  // argument is looked at as an option, and "--" before it makes it the datafile whatever it is.
  if (std::optional<int> answered = AnswerStandardOptions(
          kBmuffin, arguments.first(std::min<std::size_t>(arguments.size(), 1)))) {
    EndProgram(*answered);
  }
  if (!arguments.empty() && arguments.front() == "--") arguments = arguments.subspan(1);
  WriteBanner(kit);
  if (arguments.empty()) {
    kit.Write(UsageText(kBmuffin));
    EndProgram(0);
  }
  std::optional<std::string> datafile = FindDatafile(kit, arguments.front());
  if (!datafile) {
    kit.WriteLine("ERROR: Datafile not found!");
    EndProgram(0);
  }

  kit.door_kit.StartDoor();
  std::uint8_t status_page = kit.exit_info.StatusLinePage();
  kit.status_line.ShowStatusPage(kNoStatusLinePage);
  kit.screen.ClearScreen();
  DoorReaderEnds reader_ends(kit);
  const NextItemRead item = ReadNextItem(kit.ports.files, *datafile, reader_ends);
  kit.node_files.SetUserDoes("Is thinking about a Zandercraft BrainyMuffin..");
  kit.display_files.ShowDisplayFile("Backdrop", "", 0);
  ShowQuestion(kit, item.Header, item.Question);
  ShowAnswer(kit, item.Header, item.Answer);
  kit.keys.KitFlushKeys();
  WaitKeyTimed(kit, kFinalWaitTenths);
  SayFarewell(kit);
  kit.status_line.ShowStatusPage(status_page);
  EndProgram(0);
}

}  // namespace kevo
