#include "kit/io/fossil.h"

#include "common/program_end.h"
#include "kit/call/log.h"
#include "kit/call/ra_records.h"
#include "kit/control/call_watch.h"
#include "kit/io/line_wait.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/link/caller_link.h"
#include "platform/multitasker.h"

namespace kevo {
namespace {

// Break length, and the pause after it, when the modem setting asks for a break after a purge.
constexpr std::uint32_t kBreakMilliseconds = 250;

// Ticks from then to now, across one midnight.
std::uint32_t TicksBetween(std::uint32_t then, std::uint32_t now) {
  return now >= then ? now - then : now + kTicksPerDay - then;
}

}  // namespace

void Fossil::SelectPort(std::string_view user_name) {
  if (kit_.state.LocalCall || user_name.empty()) return;
  SetComPort(static_cast<std::uint16_t>(kit_.state.ComPortNumber - 1));
  FossilOpen();
}

void Fossil::SetComPort(std::uint16_t port) {
  com_port_ = port;
}

// A call with no usable COM digit (ComPortNumber 0) would ask for port 65535; no KEVO_COMn
// serves it, so it fails as a missing driver does without asking for one.
void Fossil::FossilOpen() {
  if (com_port_ == kNoPort) return;
  if (com_port_ > kNoPort) {
    FailNoDriver("DORINFO1.DEF gives no COM port (it is missing, or says COM0)");
  }
  CallerLink* link = kit_.ports.links.Port(com_port_);
  if (link == nullptr || !link->Init()) {
    if (link != nullptr && link->InitInterrupted()) EndForSignal();
    FailNoDriver(kit_.ports.links.Unavailable(com_port_));
  }
  link_ = link;
  WatchInput();
}

// The kit's line stays as it is; the reason follows it on a line of its own, and both go to the
// BBS log, where the sysop looks when a call ends at once.
void Fossil::FailNoDriver(std::string_view reason) {
  constexpr std::string_view kNoDriver = "Unable to initialize fossil driver!!";
  kit_.WriteLine(kNoDriver);
  if (!reason.empty()) kit_.WriteLine(reason);
  kit_.Write("\a\a\a");
  WriteLogLine(kit_, reason.empty() ? std::string(kNoDriver)
                                    : std::string(kNoDriver) + " " + std::string(reason));
  EndProgram(0);
}

// A request to terminate is taken at the released time slice, a hang-up by the call monitor; each
// ends the call as it does in every other wait.
void Fossil::EndForSignal() {
  kit_.ports.multitasker.ReleaseTimeSlice(0);
  kit_.call_watch.CallMonitor();
}

// What is queued goes out before the port is handed back, so that a program run on the line
// after it does not write before the door's last output.
void Fossil::FossilClose() {
  CallerLink* link = Link();
  if (link == nullptr) return;
  DrainOutput();
  link->Deinit();
}

std::uint16_t Fossil::FossilStatus() {
  CallerLink* link = Link();
  if (link == nullptr) return 0;
  link->Poll();
  WatchInput();
  return link->Status();
}

// The status asked before each character is the link's cached state: no system call per byte.
void Fossil::SendChar(std::uint8_t ch) {
  CallerLink* link = Link();
  if (link == nullptr || (link->Status() & kStatusCarrier) == 0 || kit_.state.LocalCall) return;
  if (stalled_) return;
  if ((link->Status() & kStatusTransmitRoom) == 0 && !WaitForLine(*link, kStatusTransmitRoom)) {
    return;
  }
  link->Transmit(ch);
}

// A FOSSIL's transmit call waits while its buffer is full, and the drain waits until it is
// empty. These waits keep the call going: the key poll runs the call monitor (time limit,
// carrier, inactivity) and the sysop's hotkeys, and the released time slice takes a request to
// terminate. A caller who never reads thus holds the door no longer than the line's stall limit.
bool Fossil::WaitForLine(CallerLink& link, std::uint16_t wanted) {
  std::uint32_t waiting_since = kit_.ports.clock.BiosTicks();
  for (;;) {
    const std::uint16_t status = link.Status();
    if ((status & kStatusCarrier) == 0 || stalled_) return false;
    if ((status & wanted) != 0) return true;
    if (!WaitOneSlice(link, waiting_since) && !stalled_) KeepCallWatched();
  }
}

bool Fossil::WaitOneSlice(CallerLink& link, std::uint32_t& waiting_since) {
  constexpr int kSliceMilliseconds = 10;
  const bool took_output = link.WaitForRoom(kSliceMilliseconds);
  const std::uint32_t now = kit_.ports.clock.BiosTicks();
  if (took_output) {
    waiting_since = now;
  } else if (TicksBetween(waiting_since, now) >= kStallTicks) {
    StallLine(link);
  }
  return took_output;
}

// The wait for room was the slice: what runs between slices takes no more time.
void Fossil::KeepCallWatched() {
  if (call_ending_) {
    kit_.ports.multitasker.ReleaseTimeSlice(0);
    return;
  }
  line_wait_.BetweenSlices();
}

void Fossil::StallLine(CallerLink& link) {
  stalled_ = true;
  link.Purge();
}

// A run goes to the link in as few steps as its queue's room allows, each wait for room the one
// that sending a single character makes.
void Fossil::SendString(std::string_view text) {
  CallerLink* link = Link();
  if (link == nullptr || kit_.state.LocalCall) return;
  while (!text.empty()) {
    if ((link->Status() & kStatusCarrier) == 0 || stalled_) return;
    if ((link->Status() & kStatusTransmitRoom) == 0 && !WaitForLine(*link, kStatusTransmitRoom)) {
      return;
    }
    text.remove_prefix(link->TransmitBytes(text));
  }
}

std::uint8_t Fossil::ReceiveChar() {
  CallerLink* link = Link();
  return link == nullptr ? 0 : link->Receive();
}

bool Fossil::CharWaiting() {
  CallerLink* link = Link();
  if (link == nullptr) return false;
  if ((link->Status() & kStatusReceiveWaiting) != 0) return true;
  return (FossilStatus() & kStatusReceiveWaiting) != 0;
}

bool Fossil::CarrierDetected() {
  return (FossilStatus() & kStatusCarrier) != 0;
}

void Fossil::DrainOutput() {
  if (CallerLink* link = Link()) WaitForLine(*link, kStatusTransmitEmpty);
}

void Fossil::PurgeOutput() {
  CallerLink* link = Link();
  if (link == nullptr) return;
  link->Purge();
  if (!BreakAfterPurge()) return;
  link->Break(true);
  kit_.ports.clock.Sleep(kBreakMilliseconds);
  link->Break(false);
  kit_.ports.clock.Sleep(kBreakMilliseconds);
}

void Fossil::PurgeInput() {
  if (CallerLink* link = Link()) link->PurgeInput();
}

void Fossil::SetDtr(bool raise) {
  CallerLink* link = Link();
  if (link == nullptr) return;
  link->SetDtr(raise);
  WatchInput();
}

// A stalled line is asked once a delivery whether it takes output again.
void Fossil::Flush() {
  CallerLink* link = Link();
  if (link == nullptr) return;
  if (stalled_) {
    stalled_ = !link->WaitForRoom(0);
  } else {
    link->Flush();
  }
}

std::vector<int> Fossil::Descriptors() const {
  CallerLink* link = Link();
  return link == nullptr ? std::vector<int>{} : link->Descriptors();
}

LinkCharset Fossil::Charset() const {
  CallerLink* link = Link();
  return link == nullptr ? LinkCharset::kCp437 : link->Charset();
}

void Fossil::DetectCharset() {
  if (CallerLink* link = Link()) link->DetectCharset();
}

bool Fossil::BreakAfterPurge() const {
  return kit_.modem_ra.BreakAfterPurge();
}

CallerLink* Fossil::Link() const {
  return com_port_ == kNoPort ? nullptr : link_;
}

// The time-slice wait watches the link's input while the link is open; a closed or hung-up
// descriptor would end every wait at once.
void Fossil::WatchInput() {
  int fd = link_ == nullptr ? -1 : link_->InputDescriptor();
  if (fd == watched_fd_) return;
  if (watched_fd_ >= 0) kit_.ports.multitasker.UnwatchDescriptor(watched_fd_);
  if (fd >= 0) kit_.ports.multitasker.WatchDescriptor(fd);
  watched_fd_ = fd;
}

}  // namespace kevo
