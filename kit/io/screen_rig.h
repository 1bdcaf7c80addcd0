// A kit on fake ports for the screen and emulation tests, with the caller on a fake link at COM1
// and, as standard output, the output chain without its macro stage (AvatarFilter -> SendString
// -> AnsiDisplay), so that writes through the text device reach both screens and may nest.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "kit/call/exit_info.h"
#include "kit/io/avatar_filter.h"
#include "kit/io/fossil.h"
#include "kit/io/screen.h"
#include "kit/io/text_device.h"
#include "kit/kit.h"
#include "platform/files.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/fake_link.h"
#include "tests/fakes/fake_multitasker.h"

namespace kevo {

// Puts each row's own letter in its first column (A on row 1), so a scroll or a moved line shows.
inline void Letter(LocalScreen& screen) {
  for (int row = 1; row <= kScreenRows; ++row) {
    screen.Cells().At(1, row) = Cell{static_cast<std::uint8_t>('A' + row - 1), 7};
  }
}

class PassThroughOutput : public OutputSink {
 public:
  explicit PassThroughOutput(Kit& kit) : kit_(kit) {}
  void Write(std::string_view text) override {
    for (char ch : text) {
      SendAndDisplay(kit_, kit_.avatar_filter.AvatarFilter(static_cast<std::uint8_t>(ch)));
    }
    kit_.fossil.Flush();
    kit_.screen.Present();
  }

 private:
  Kit& kit_;
};

enum class Caller { kPlain, kAnsi, kAvatar, kBoth };

struct ScreenRig {
  explicit ScreenRig(Caller caller = Caller::kAnsi, bool status_line_shown = false) {
    kit.state.UseAnsi = caller == Caller::kAnsi || caller == Caller::kBoth;
    kit.state.UseAvatar = caller == Caller::kAvatar || caller == Caller::kBoth;
    kit.state.KitStarted = true;
    kit.exit_info.SetStatusLinePage(status_line_shown ? 1 : kNoStatusLinePage);
    if (status_line_shown) kit.screen.SetTextWindow(1, 1, kScreenColumns, kScreenRows - 2);
    kit.fossil.SetComPort(0);
    kit.fossil.FossilOpen();
    kit.standard_output = &output;
    kit.avatar_filter.HeadChain(output);
  }

  // What the caller has received since the last call.
  std::string Sent() {
    kit.fossil.Flush();
    return std::exchange(link.sent, std::string());
  }

  // The characters of one row of the local screen.
  std::string Row(int row) const {
    std::string text;
    for (const Cell& cell : kit.screen.Local().Cells().Row(row)) {
      text += static_cast<char>(cell.character);
    }
    return text;
  }
  const Cell& At(int column, int row) const { return kit.screen.Local().Cells().At(column, row); }
  ScreenPosition Cursor() const { return kit.screen.Local().Cursor(); }

  FakeClock clock;
  FakeEnvironment environment;
  PosixFiles files{environment};
  FakeMultitasker multitasker{&clock};
  FakeCallerLinks links;
  FakeCallerLink& link = links.Add(0);
  FakeConsole console;
  Kit kit{Ports{clock, files, environment, multitasker, links, console}};
  PassThroughOutput output{kit};
};

}  // namespace kevo
