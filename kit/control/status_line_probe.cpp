// Runs a started kit on a local call with the ncurses console on the terminal it runs on, for the
// status-line tests in tmux. The caller is JOHN DOE of SPRINGFIELD at 2400/ARQ bps with security
// 10 and 45 minutes, who wants to chat; the system directory is the one named on the command
// line, where the test may leave a PageStat.RA. The kit starts on page 1 and is polled as a
// door waiting for a key: each time the page shown changes, "page N" goes to the report file.
// The key q ends it.
#include <cstdio>
#include <span>
#include <string>

#include "common/program_end.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/control/status_line.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console/ncurses_console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/link/caller_link.h"
#include "platform/multitasker.h"
#include "tests/fakes/probe_report.h"

namespace {

class NoCallerLinks final : public kevo::CallerLinks {
 public:
  kevo::CallerLink* Port(std::uint16_t) override { return nullptr; }
};

void SetUpCall(kevo::Kit& kit, const std::string& system_directory) {
  kevo::ExitInfo& record = kit.exit_info;
  record.SetUserName("JOHN DOE");
  record.SetUserLocation("SPRINGFIELD");
  record.SetBaudRate(2400);
  record.SetErrorFreeConnect(true);
  record.SetSecurityLevel(10);
  record.SetTimeLimit(45);
  record.SetWantsChat(true);
  record.SetStatusLinePage(kevo::kNoStatusLinePage);
  kit.modem_ra.SetErrorCorrectedText("ARQ");
  kit.config_ra.SetStatusLineForeground(15);  // bright white on blue
  kit.config_ra.SetStatusLineBackground(1);
  kit.config_ra.SetChatMarkerForeground(14);  // yellow on red
  kit.config_ra.SetChatMarkerBackground(4);
  kit.language.LanguageName = "Default";
  kit.state.SystemDirectory = system_directory;
  kit.state.LocalCall = true;
  kit.state.KitStarted = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: status_line_probe REPORT SYSTEM-DIRECTORY/\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  kevo::SystemClock clock;
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  kevo::PollMultitasker multitasker;
  NoCallerLinks links;
  kevo::NcursesConsole console(clock, &multitasker);
  kevo::Kit kit{kevo::Ports{clock, files, environment, multitasker, links, console}};
  console.Show(std::span<const int>{});
  if (!console.Showing()) return 1;
  SetUpCall(kit, argv[2]);
  int code = 0;
  try {
    kit.status_line.ShowStatusPage(1);
    int reported = 0;
    for (;;) {
      if (kit.exit_info.StatusLinePage() != reported) {
        reported = kit.exit_info.StatusLinePage();
        kevo::ReportLine(out, "page " + std::to_string(reported));
      }
      if (kit.keys.KitKeyPressed() && kit.keys.KitReadKey() == 'q') break;
      multitasker.ReleaseTimeSlice(kevo::kLongestWaitMilliseconds);
    }
  } catch (const kevo::ProgramEnd& end) {
    code = end.code;
  }
  console.Restore();
  std::fclose(out);
  return code;
}
