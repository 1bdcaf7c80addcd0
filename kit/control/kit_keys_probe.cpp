// A started kit on a local call with the sysop's real console: status page 1 is shown, and every
// key the door reads through KitReadKey is reported as a decimal number on its own line to the
// file named on the command line, "ready" first. Ctrl-D ends it. The tmux key tests drive it.
#include <cstdio>
#include <memory>

#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/call_watch.h"
#include "kit/control/key_input.h"
#include "kit/control/status_line.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console/ncurses_console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/link/caller_link.h"
#include "platform/multitasker.h"
#include "tests/fakes/probe_report.h"

int main(int argc, char** argv) {
  using namespace kevo;
  if (argc != 2) {
    std::fprintf(stderr, "usage: kit_keys_probe OUTPUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  ProcessEnvironment environment;
  SystemClock clock;
  PosixFiles files(environment);
  PollMultitasker multitasker;
  std::unique_ptr<CallerLinks> links = MakePosixCallerLinks(environment, clock);
  NcursesConsole console(clock);
  Kit kit{Ports{clock, files, environment, multitasker, *links, console}};
  kit.state.KitStarted = true;
  kit.state.LocalCall = true;
  kit.config_ra.SetLogFilePath("/dev/null");
  kit.config_ra.SetStatusLineForeground(0);
  kit.config_ra.SetStatusLineBackground(7);
  kit.exit_info.SetUserName("JOHN DOE");
  kit.exit_info.SetUserLocation("SPRINGFIELD");
  kit.exit_info.SetSecurityLevel(10);
  kit.exit_info.SetTimeLimit(45);
  console.Show({});
  if (!console.Showing()) return 1;
  kit.call_watch.CallMonitor();
  kit.status_line.ShowStatusPage(1 + kRedrawStatusPage);
  ReportKeysUntilCtrlD(
      out, [&kit] { return unsigned{static_cast<unsigned char>(kit.keys.KitReadKey())}; });
  console.Restore();
  std::fclose(out);
  return 0;
}
