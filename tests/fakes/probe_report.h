// The report file of a probe program that a test drives on a real terminal (tmux_terminal.h):
// one line a report, each flushed at once so that the test reads it as soon as it is made.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kevo {

inline void ReportLine(std::FILE* out, std::string_view line) {
  std::fprintf(out, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(out);
}

// "ready", then each key that read_key returns as a decimal number on its own line, until Ctrl-D,
// which ends the probe unreported.
template <typename ReadKey>
void ReportKeysUntilCtrlD(std::FILE* out, ReadKey read_key) {
  constexpr unsigned kCtrlD = 4;
  ReportLine(out, "ready");
  for (unsigned key = read_key(); key != kCtrlD; key = read_key()) {
    ReportLine(out, std::to_string(key));
  }
}

}  // namespace kevo
