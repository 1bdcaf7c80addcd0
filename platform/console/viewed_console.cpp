/*
 * Joins the keys of the local console and the viewers into one stream, with scan_code_from_
 * carrying the source of a #0 over to the next ReadKey.
 */
#include "platform/console/viewed_console.h"

#include "platform/console/snoop_server.h"
#include "platform/multitasker.h"

namespace kevo {
namespace {

constexpr std::uint8_t kEscape = 0x1B;

}  // namespace

void ViewedConsole::Present(const ScreenSource& screen) {
  local_.Present(screen);
  viewers_.Present(screen);
}

void ViewedConsole::BeforeWait() {
  local_.BeforeWait();
  viewers_.BeforeWait();
}

bool ViewedConsole::KeyWaiting() {
  // The second half of an extended key is still owed, so neither source is asked.
  if (scan_code_from_ != Source::kNone) return true;
  // Both are asked each time: each keeps its own sense of whether the door waits.
  const bool viewer_key = viewers_.KeyWaiting();
  return local_.KeyWaiting() || viewer_key;
}

std::uint8_t ViewedConsole::ReadKey() {
  if (scan_code_from_ != Source::kNone) {
    const Source from = scan_code_from_;
    // Cleared before the read, so the scan code is returned as it comes and never starts another
    // pair.
    scan_code_from_ = Source::kNone;
    return from == Source::kLocal ? local_.ReadKey() : viewers_.ReadKey();
  }
  for (bool waited_for_viewer = false;; waited_for_viewer = true) {
    if (local_.KeyWaiting()) return ReadFrom(Source::kLocal);
    if (viewers_.KeyWaiting()) return ReadFrom(Source::kViewers);
    if (local_.InputDescriptor() < 0 && !viewers_.TakesKeys()) {
      // The flag is true only after a full pass of waiting; on the first pass the local console
      // answers.
      return waited_for_viewer ? kEscape : local_.ReadKey();
    }
    BeforeWait();
    multitasker_.ReleaseTimeSlice(kLongestWaitMilliseconds);
  }
}

std::uint8_t ViewedConsole::ReadFrom(Source source) {
  const std::uint8_t key = source == Source::kLocal ? local_.ReadKey() : viewers_.ReadKey();
  // Zero announces a scan code, which the next ReadKey takes from this same source.
  if (key == 0) scan_code_from_ = source;
  return key;
}

}  // namespace kevo
