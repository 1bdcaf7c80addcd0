#include "kit/io/fossil.h"

#include "common/program_end.h"
#include "kit/call/ra_records.h"
#include "kit/kit.h"
#include "platform/caller_link.h"
#include "platform/clock.h"
#include "platform/multitasker.h"

namespace kevo {
namespace {

// Break length, and the pause after it, when the modem setting asks for a break after a purge.
constexpr std::uint32_t kBreakMilliseconds = 250;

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
  CallerLink* link = com_port_ < kNoPort ? kit_.ports.links.Port(com_port_) : nullptr;
  if (link == nullptr || !link->Init()) FailNoDriver();
  link_ = link;
  WatchInput();
}

void Fossil::FailNoDriver() {
  kit_.WriteLine("Unable to initialize fossil driver!!");
  kit_.Write("\a\a\a");
  EndProgram(0);
}

void Fossil::FossilClose() {
  if (CallerLink* link = Link()) link->Deinit();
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
  link->Transmit(ch);
}

void Fossil::SendString(std::string_view text) {
  for (char ch : text) SendChar(static_cast<std::uint8_t>(ch));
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

// The link's Flush returns once the queue is written or the carrier is gone, so the loop ends
// after one round and never spins.
void Fossil::DrainOutput() {
  CallerLink* link = Link();
  if (link == nullptr) return;
  while ((FossilStatus() & (kStatusTransmitEmpty | kStatusCarrier)) == kStatusCarrier) {
    link->Flush();
  }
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

void Fossil::SetDtr(bool raise) {
  CallerLink* link = Link();
  if (link == nullptr) return;
  link->SetDtr(raise);
  WatchInput();
}

void Fossil::Flush() {
  if (CallerLink* link = Link()) link->Flush();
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
