// An independent terminal for tests: Debian's python3-pyte, made to behave as a DOS ANSI terminal
// by tests/pyte/dos_terminal.py, plays the bytes a caller received and reports the screen it shows.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace kevo {

// The source tree: ctest names it; a test program started by hand finds it from this file's path.
inline std::string PyteSourceDirectory() {
  if (const char* from_ctest = std::getenv("KEVO_SOURCE_DIR")) return from_ctest;
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

// The 80 x 25 cells, row after row, that pyte shows for the bytes; nothing when pyte cannot run.
inline std::vector<Cell> PyteScreen(std::string_view bytes) {
  std::string input_path = (std::filesystem::temp_directory_path() / "kevo_pyte_XXXXXX").string();
  const int input = ::mkstemp(input_path.data());
  if (input < 0) return {};
  const bool written =
      ::write(input, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(input);
  std::vector<Cell> cells;
  const std::string command = "/usr/bin/python3 '" + PyteSourceDirectory() +
                              "/tests/pyte/dos_terminal.py' < '" + input_path + "'";
  if (std::FILE* output = written ? ::popen(command.c_str(), "r") : nullptr) {
    unsigned character = 0, attribute = 0;
    while (std::fscanf(output, "%2x%2x", &character, &attribute) == 2) {
      cells.push_back(
          Cell{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(attribute)});
    }
    if (::pclose(output) != 0) cells.clear();
  }
  std::remove(input_path.c_str());
  return cells;
}

}  // namespace kevo
