// A started kit on fake ports for the key input and call monitor tests: a remote caller on COM1
// whose bytes arrive when the fake clock reaches their time, the sysop's fake console, output
// recorded, the log in the temporary directory, and 60 minutes left with the status line off.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>

#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/call_watch.h"
#include "kit/control/key_input.h"
#include "kit/io/fossil.h"
#include "kit/kit.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_kit.h"
#include "tests/fakes/fake_link.h"
#include "tests/fakes/recorded_output.h"

namespace kevo {

// A caller whose bytes reach the receive buffer at set times of the fake clock.
class ScheduledLink final : public FakeCallerLink {
 public:
  explicit ScheduledLink(FakeClock& clock) : clock_(clock) {}

  // The bytes arrive once the clock has moved on by the milliseconds from now.
  void FeedAfter(std::uint64_t milliseconds, std::string_view bytes) {
    later_.push_back({clock_.MillisecondsSinceMidnight() + milliseconds, std::string(bytes)});
  }
  void Poll() override {
    FakeCallerLink::Poll();
    while (!later_.empty() && later_.front().due <= clock_.MillisecondsSinceMidnight()) {
      Feed(later_.front().bytes);
      later_.pop_front();
    }
    if (incoming.empty()) Feed(endless);
    if (hang_up_when_drained && AllReceived()) carrier = false;
    if (clock_.MillisecondsSinceMidnight() > give_up_at) throw CallNeverEnded{};
  }
  bool AllReceived() const { return incoming.empty() && later_.empty(); }

  std::string endless;                // sent again and again, whenever all else is received
  bool hang_up_when_drained = false;  // the caller hangs up once everything is received

  // A kit that would wait for ever fails the test instead: polls past this time of the fake clock
  // throw CallNeverEnded.
  struct CallNeverEnded {};
  void GiveUpAfter(std::uint64_t milliseconds) {
    give_up_at = clock_.MillisecondsSinceMidnight() + milliseconds;
  }
  std::uint64_t give_up_at = std::numeric_limits<std::uint64_t>::max();

 private:
  struct Arrival {
    std::uint64_t due;
    std::string bytes;
  };
  FakeClock& clock_;
  std::deque<Arrival> later_;
};

struct ControlTestKit : FakeKit {
  ControlTestKit() {
    kit.state.KitStarted = true;
    kit.state.ComPortNumber = 1;
    kit.config_ra.SetLogFilePath(directory.Path("KEVO.LOG"));
    kit.exit_info.SetTimeLimit(60);
    kit.exit_info.SetStatusLinePage(10);
    kit.standard_output = &output;
    kit.fossil.SetComPort(0);
    kit.fossil.FossilOpen();
    kit.keys.InstallWarningHooks();
    kit.call_watch.CallMonitor();  // the start-up's first run: counting starts now
  }

  std::string Log() const { return directory.ReadFile("KEVO.LOG"); }
  // What the door's output got since the last call.
  std::string TakeOutput() {
    std::string text = output.text().substr(output_taken_);
    output_taken_ = output.text().size();
    return text;
  }
  void PassMilliseconds(std::uint64_t milliseconds) { clock.Advance(milliseconds); }
  void PassTicks(std::uint32_t ticks) {
    // The first tick boundary after now, then the rest: tick counts are whole.
    std::uint32_t target = clock.BiosTicks() + ticks;
    while (clock.BiosTicks() < target) clock.Advance(1);
  }

  ScheduledLink& link = links.Add<ScheduledLink>(0, clock);
  RecordedOutput output;

 private:
  std::size_t output_taken_ = 0;
};

}  // namespace kevo
