#include "kit/io/text_device.h"

#include <algorithm>

#include "common/text.h"
#include "kit/control/key_input.h"
#include "kit/control/prompts.h"
#include "kit/io/ansi_display.h"
#include "kit/io/avatar_filter.h"
#include "kit/io/data_codes.h"
#include "kit/io/fossil.h"
#include "kit/io/macro_codes.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "platform/byte_set.h"
#include "platform/console/console.h"

namespace kevo {
namespace {

constexpr char kNul = '\0';
constexpr char kEnterKey = '\r';
constexpr char kLineFeedChar = '\n';

// The characters that the measure takes as part of a backquote code after its backquote.
bool IsMeasuredCodeChar(char c) {
  const char u = UpCaseChar(c);
  return u == '+' || u == ',' || u == '-' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'H') ||
         u == 'L' || u == 'S' || u == 'X' || u == 'Y';
}

std::string WithoutBackquoteCodes(std::string_view text) {
  std::string shown(text);
  for (std::size_t at = shown.find(kBackquote); at != std::string::npos;
       at = shown.find(kBackquote, at)) {
    std::size_t end = at + 1;
    while (end < shown.size() && IsMeasuredCodeChar(shown[end])) ++end;
    if (end < shown.size() && shown[end] == ':') ++end;
    shown.erase(at, end - at);
  }
  return shown;
}

// Each ^F or ^K and the character after it become the text of that code; a prefix at the very
// end has no code yet and shows nothing.
std::string WithDataCodeTexts(std::string_view text, Kit& kit) {
  std::string shown;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c != kCallerDataPrefix && c != kSystemDataPrefix) {
      shown.push_back(c);
    } else if (at + 1 < text.size()) {
      shown += DataCodeText(kit, c, text[at + 1]);
      ++at;
    }
  }
  return shown;
}

bool StartsWithCentringCode(std::string_view text) {
  return text.size() >= 3 && text[0] == kBackquote && (text[1] == 'C' || text[1] == 'c') &&
         text[2] == ':';
}

}  // namespace

std::size_t CentredLength(std::string_view text, Kit& kit) {
  std::string shown = WithDataCodeTexts(WithoutBackquoteCodes(text), kit);
  shown = shown.substr(0, shown.find(kLineFeedChar));
  shown = shown.substr(0, shown.find(kEnterKey));
  return shown.size();
}

int CentredColumn(std::size_t length) {
  constexpr std::size_t kWidth = 80;
  return length > kWidth ? 1 : 41 - static_cast<int>(length / 2);
}

void SendAndDisplay(Kit& kit, std::string_view shown) {
  kit.fossil.SendString(shown);
  kit.ansi_display.AnsiDisplay(shown);
}

void KitTextDevice::Write(std::string_view text) {
  while (!text.empty()) {
    if (buffer_.empty()) text.remove_prefix(DeliverPlainPieces(text));
    if (text.empty()) break;
    const std::size_t taken = std::min(text.size(), kBufferSize - buffer_.size());
    buffer_.append(text.substr(0, taken));
    text.remove_prefix(taken);
    if (buffer_.size() == kBufferSize) Deliver();
  }
  Deliver();
}

// Whole pieces of plain characters, which would be delivered one piece after another with
// nothing acting on them, go through the chain as one run, up to kLargestRun at a time with the
// end of a delivery after each. Pieces begin where they would when the text was cut into pieces
// of kBufferSize, so a centring code after them still starts its piece. The characters taken.
std::size_t KitTextDevice::DeliverPlainPieces(std::string_view text) {
  std::size_t taken = 0;
  for (;;) {
    const std::string_view rest = text.substr(taken, kLargestRun);
    const std::size_t pieces = PlainRun(rest) / kBufferSize * kBufferSize;
    if (pieces == 0) return taken;
    if (!OutputStopped()) DeliverRun(rest.substr(0, pieces));
    EndOfDelivery();
    taken += pieces;
  }
}

// The characters are set aside and the buffer is empty before any of them is delivered: output
// that a code writes meanwhile fills the buffer afresh and is delivered inside this delivery.
void KitTextDevice::Deliver() {
  std::string delivery;
  delivery.swap(buffer_);
  buffer_.reserve(kBufferSize);
  if (StartsWithCentringCode(delivery)) Centre(delivery);
  DeliverText(delivery);
  EndOfDelivery();
}

// A run of characters that neither filter stage acts on, or one character, at a time; once output
// has been stopped the rest is discarded.
void KitTextDevice::DeliverText(std::string_view text) {
  while (!text.empty() && !OutputStopped()) {
    const std::size_t run = PlainRun(text);
    if (run > 0) {
      DeliverRun(text.substr(0, run));
      text.remove_prefix(run);
    } else {
      StopsHere();
      DeliverChar(text.front());
      text.remove_prefix(1);
    }
  }
}

void KitTextDevice::DeliverRun(std::string_view run) {
  SendAndDisplay(kit_, StopsHere() ? run.substr(0, 1) : run);
}

// While stop keys are set the keyboards are looked at, by time, before each run or character; the
// character at which a stop key is found is still delivered. True when output stops after it.
bool KitTextDevice::StopsHere() {
  return !stop_keys_.empty() && kit_.keys.OutputPollDue() && WatchStopKeys();
}

// Characters that neither filter stage acts on leave both unchanged and go on as one run; one scan
// finds the first that either acts on.
std::size_t KitTextDevice::PlainRun(std::string_view text) const {
  static constexpr ByteSet kActedOn = AvatarFilterStage::kCommandStarts | MacroCodes::kCodeStarts;
  if (!kit_.avatar_filter.PassesOthers() || !kit_.macros.PassesOthers()) return 0;
  return kActedOn.RunWithout(text);
}

void KitTextDevice::DeliverChar(char ch) {
  std::string shown;
  for (char c : kit_.avatar_filter.AvatarFilter(static_cast<std::uint8_t>(ch))) {
    shown += kit_.macros.ExpandMacroChar(c);
  }
  if (!shown.empty()) SendAndDisplay(kit_, shown);
}

void KitTextDevice::SetStopKeys(std::string_view keys) {
  stop_keys_ = CutTo(keys, kStopKeysCapacity);
}

std::string_view KitTextDevice::StopKeys() const {
  std::string_view keys(stop_keys_);
  if (OutputStopped()) keys.remove_prefix(1);
  return keys;
}

bool KitTextDevice::OutputStopped() const {
  return !stop_keys_.empty() && stop_keys_.front() == kNul;
}

KitTextDevice::SavedStopKeys KitTextDevice::SetStopKeysAside() {
  SavedStopKeys saved;
  saved.keys_ = std::move(stop_keys_);
  stop_keys_.clear();
  return saved;
}

void KitTextDevice::PutStopKeysBack(SavedStopKeys saved) {
  stop_keys_ = std::move(saved.keys_);
}

bool KitTextDevice::StopKeyWaiting() {
  KeyInput& keys = kit_.keys;
  if (!keys.KitKeyPressed()) return false;
  const PcKey key = keys.ReadPcKey();
  if (key.Extended() || stop_keys_.find(key.key) == std::string::npos) return false;
  keys.PutKeyBack(key.key);
  return true;
}

bool KitTextDevice::StopKeyPressed() {
  if (stop_keys_.empty()) return kit_.keys.KitKeyPressed();
  return OutputStopped() || StopKeyWaiting();
}

// A stop key stops the output that follows.
bool KitTextDevice::WatchStopKeys() {
  if (!StopKeyWaiting()) return false;
  stop_keys_ = CutTo(std::string(1, kNul) + stop_keys_, kStopKeysCapacity);
  return true;
}

void KitTextDevice::Centre(std::string_view text) {
  Screen& screen = kit_.screen;
  screen.GotoXY(CentredColumn(CentredLength(text, kit_)), screen.CurrentRow());
}

// The sysop's console is told of the new screen, and a key poll keeps the call watched when one
// is due. The bytes for the caller stay queued in the link, which writes them in large pieces
// and before every wait.
void KitTextDevice::EndOfDelivery() {
  kit_.screen.Present();
  if (kit_.keys.OutputPollDue()) kit_.keys.KitKeyPressed();
}

void KitTextDevice::FlushWritten() {
  kit_.fossil.Flush();
  kit_.screen.Present();
  kit_.ports.console.BeforeWait();
}

// The line goes through standard output, which is this device once the kit has started.
std::string KitTextDevice::ReadLine() {
  std::string line = kevo::ReadLine(kit_, {.max_length = kLineCapacity}).value_or("");
  kit_.keys.KitKeyPressed();
  return line;
}

}  // namespace kevo
