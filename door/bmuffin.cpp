#include "door/bmuffin.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <string>
#include <system_error>

#include "common/command_line.h"
#include "common/item_reader.h"
#include "common/text.h"
#include "door/display_lines.h"

namespace kevo {
namespace {

constexpr std::size_t kDatafileNameCapacity = 127;
constexpr int kQuestionRow = 5;
constexpr int kAnswerRow = 13;
constexpr int kCountdownRow = 21;
constexpr std::chrono::seconds kFinalWait{30};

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
  explicit DoorReaderEnds(Door& door) : door_(door) {}
  void WriteLine(std::string_view line) override { door_.WriteLine(line); }
  void Unusable(std::string_view path, std::string_view reason) override {
    door_.Log("Datafile " + std::string(path) + " unusable: " + std::string(reason));
  }
  [[noreturn]] void End(int exit_code) override { door_.End(exit_code); }

 private:
  Door& door_;
};

// The datafile opened through the door, as the reader takes it.
class DoorDatafile final : public ItemDatafile {
 public:
  DoorDatafile(Door& door, std::string_view path) : file_(door.OpenDataFile(path)) {}
  int OpenError() const override { return file_.OpenError().value(); }
  int Read(std::span<std::uint8_t> buffer, std::size_t& count) override {
    std::error_code error;
    count = file_.Read(buffer, error);
    return error.value();
  }
  int Seek(std::int64_t position) override { return file_.Seek(position).value(); }
  int Write(std::span<const std::uint8_t> bytes) override { return file_.Write(bytes).value(); }
  int Close() override { return file_.Close().value(); }

 private:
  DataFile file_;
};

void WriteBanner(Door& door) {
  door.WriteLine("BMUFFIN 1.0  All rights reserved. Provided as is, without any warranty.");
  door.WriteLine("Zandercraft BrainyMuffin quiz door, last revised 22 December 2026.");
}

// A heading centred on its row in light cyan on blue; the colour returns to white on blue.
void WriteHeading(Door& door, int row, std::string_view heading) {
  door.Write("`G1," + std::to_string(row) + ":");
  door.Write("`C:`A27:" + std::string(heading) + "`A31:");
}

// The lines, each centred within the 76 columns from column 3, from the row below first_row on.
void WriteLines(Door& door, int first_row, const DisplayLines& lines) {
  for (int i = 1; i <= lines.count; ++i) {
    door.GotoXY(3, first_row + i);
    door.Write(CentreSpaces(lines.entries[i - 1], 76, false));
  }
}

void ShowQuestion(Door& door, const ItemFileHeader& header, std::string_view question) {
  door.Write("`G1,1:`A31:`E:");
  door.Write(std::string(" \xF0 ") + header.SourceLabel());
  DisplayLines lines;
  SplitLines(question, lines);
  WriteHeading(door, kQuestionRow, header.QuestionHeading());
  WriteLines(door, kQuestionRow + 1, lines);
}

void ShowAnswer(Door& door, const ItemFileHeader& header, std::string_view answer) {
  DisplayLines lines;
  SplitLines(answer, lines);
  door.FlushKeys();
  Countdown(door, kCountdownRow, 9);
  WriteHeading(door, kAnswerRow, header.AnswerHeading());
  WriteLines(door, kAnswerRow + 1, lines);
  door.Write("`G1," + std::to_string(kCountdownRow) + ":");
  door.Write("`C:`A27:" + header.PressKeyLine());
}

void SayFarewell(Door& door) {
  door.GotoXY(1, 24);
  door.SetActivity("");
  door.Clear();
  door.WriteLine("`A15:Thanks for using Zandercraft BrainyMuffin 1.0");
  door.Delay(std::chrono::milliseconds(200));
}

}  // namespace

std::optional<std::string> FindDatafile(Door& door, std::string_view argument) {
  std::string name = CutTo(ItemDataFileName(argument), kDatafileNameCapacity);
  if (door.FileExists(name)) return name;
  name = CutTo(door.HomeDirectory("BMUFFIN") + FileNamePart(name), kDatafileNameCapacity);
  if (door.FileExists(name)) return name;
  return std::nullopt;
}

void Countdown(Door& door, int row, int start) {
  for (int n = start;;) {
    door.GotoXY(3, row);
    door.Write("`C:- " + std::to_string(n) + " -");
    --n;
    bool key_waiting = door.KeyWaiting();
    if (!key_waiting) door.Delay(std::chrono::seconds(1));
    if (n == 0 || key_waiting) return;
  }
}

void RunBmuffin(Door& door) {
  // The BBS gives the datafile first and may add more, which the door passes over; only the first
  // argument is looked at as an option, and "--" before it makes it the datafile whatever it is.
  std::span<const std::string> arguments = door.Arguments();
  if (std::optional<int> answered = AnswerStandardOptions(
          kBmuffin, arguments.first(std::min<std::size_t>(arguments.size(), 1)))) {
    door.End(*answered);
  }
  if (!arguments.empty() && arguments.front() == "--") arguments = arguments.subspan(1);
  WriteBanner(door);
  if (arguments.empty()) {
    door.Write(UsageText(kBmuffin));
    door.End(0);
  }
  std::optional<std::string> datafile = FindDatafile(door, arguments.front());
  if (!datafile) {
    door.WriteLine("ERROR: Datafile not found!");
    door.End(0);
  }

  door.Start();
  const int status_page = door.StatusPage();
  door.ShowStatusPage(Door::kNoStatusLine);
  door.Clear();
  DoorReaderEnds reader_ends(door);
  DoorDatafile file(door, *datafile);
  const NextItemRead item = ReadNextItem(file, *datafile, reader_ends);
  door.SetActivity("Is thinking about a Zandercraft BrainyMuffin..");
  door.ShowFile("Backdrop");
  ShowQuestion(door, item.Header, item.Question);
  ShowAnswer(door, item.Header, item.Answer);
  door.FlushKeys();
  door.ReadKey(kFinalWait);
  SayFarewell(door);
  door.ShowStatusPage(status_page);
  door.End(0);
}

}  // namespace kevo
