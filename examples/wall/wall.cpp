// wall: a one-liner wall on KEVO. Callers read the last lines that callers wrote and add one of
// their own; the wall is one file that the door on every node reads and changes at once.
//
//   wall [KIT OPTIONS] DROPFILE [WALLFILE]
//
// WALLFILE is where the wall is kept: by default wall.txt in $XDG_STATE_HOME/kevo-wall, or in
// ~/.local/state/kevo-wall. Each line of it is the caller's name, a tab and the caller's text.
#include <kevo/door.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kLinesShown = 12, kLinesKept = 200, kLineLength = 60;
constexpr std::chrono::seconds kTimeToAnswer{120};

struct WallLine {
  std::string name;
  std::string text;
};

std::string DefaultWallFile() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path directory = state != nullptr && *state == '/' ? std::filesystem::path(state)
                                    : home != nullptr ? std::filesystem::path(home) / ".local/state"
                                                      : std::filesystem::path(".");
  directory /= "kevo-wall";
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  return (directory / "wall.txt").string();
}

std::vector<WallLine> LinesOf(std::string_view contents) {
  std::vector<WallLine> lines;
  while (!contents.empty()) {
    const std::string_view line = contents.substr(0, contents.find('\n'));
    contents.remove_prefix(std::min(contents.size(), line.size() + 1));
    const std::size_t tab = line.find('\t');
    if (tab != std::string_view::npos) {
      lines.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
    }
  }
  return lines;
}

// A name or a text as one field of a line: no tab and no line end in it.
std::string Field(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

void ShowWall(kevo::Door& door, kevo::SharedFile& wall) {
  std::string contents;
  if (std::error_code error = wall.Read(contents)) {
    door.Log("wall: cannot read " + wall.Path() + ": " + error.message());
  }
  const std::vector<WallLine> lines = LinesOf(contents);
  door.Clear();
  door.WriteLine("`A15:                               The One-Liner Wall`A7:");
  door.WriteLine("`A8:" + std::string(79, '\xc4') + "`A7:");
  if (lines.empty()) door.WriteLine("`A7:Nobody has written on the wall yet.");
  const std::size_t first = lines.size() > kLinesShown ? lines.size() - kLinesShown : 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    door.Print("`A11:{:>20}`A8: \xb3 `A14:{}`A7:\r\n", lines[i].name, lines[i].text);
  }
  door.WriteLine("`A8:" + std::string(79, '\xc4') + "`A7:");
}

void AddLine(kevo::Door& door, kevo::SharedFile& wall) {
  door.Write("`A15:Your line:`A7: ");
  const std::optional<std::string> text =
      door.ReadLine({.max_length = kLineLength, .timeout = kTimeToAnswer});
  if (!text || text->find_first_not_of(' ') == std::string::npos) return;
  const std::string line = Field(door.Caller().name) + "\t" + Field(*text) + "\n";
  const std::error_code error = wall.Update([&](std::string& contents) {
    contents += line;
    std::vector<WallLine> lines = LinesOf(contents);
    if (lines.size() <= kLinesKept) return;
    contents.clear();
    for (std::size_t i = lines.size() - kLinesKept; i < lines.size(); ++i) {
      contents += lines[i].name + "\t" + lines[i].text + "\n";
    }
  });
  if (error) {
    door.WriteLine("`A12:The wall cannot be written just now.`A7:");
    door.Log("wall: cannot write " + wall.Path() + ": " + error.message());
  }
}

}  // namespace

int main(int argc, char** argv) {
  kevo::Door door(argc, argv, {.version = "1.0", .usage = "[WALLFILE]"});
  const std::vector<std::string>& arguments = door.Arguments();
  kevo::SharedFile wall(door, arguments.empty() ? DefaultWallFile() : arguments.front());
  door.SetActivity("Reading the one-liner wall");
  for (;;) {
    ShowWall(door, wall);
    const std::optional<char> choice =
        door.Menu("`A15:A`A7:dd a line or `A15:Q`A7:uit? ", "AQ", kTimeToAnswer);
    if (choice != 'A') break;
    AddLine(door, wall);
  }
  door.WriteLine("`A10:Thanks for leaving your mark.`A7:");
}
