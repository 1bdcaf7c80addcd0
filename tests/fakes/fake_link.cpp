/*
 * Passes bytes through strings instead of a serial port. Transmit adds to queued, Flush moves the
 * queue to sent while the caller reads, and Receive takes from the front of incoming. The carrier
 * flag decides whether bytes are accepted and delivered.
 */
#include "tests/fakes/fake_link.h"

namespace kevo {

bool FakeCallerLink::Init() {
  events.push_back("init");
  return answers_init;
}

void FakeCallerLink::Deinit() {
  events.push_back("deinit");
  Flush();
}

std::uint16_t FakeCallerLink::Status() const {
  std::uint16_t status = 0;
  if (carrier) status |= kStatusCarrier;
  if (!incoming.empty()) status |= kStatusReceiveWaiting;
  if (queued.size() < queue_size) status |= kStatusTransmitRoom;
  if (queued.empty()) status |= kStatusTransmitEmpty;
  return status;
}

void FakeCallerLink::Transmit(std::uint8_t byte) {
  if (!carrier || queued.size() >= queue_size) return;
  queued += static_cast<char>(byte);
  // Refused bytes don't count. With carrier_lost_after at 3 the third byte is still queued and
  // then the carrier drops; the default -1 never matches, as the count rises from 0.
  if (++transmitted == carrier_lost_after) carrier = false;
}

std::uint8_t FakeCallerLink::Receive() {
  if (incoming.empty()) return 0;
  auto key = static_cast<std::uint8_t>(incoming.front());
  incoming.erase(0, 1);
  return key;
}

void FakeCallerLink::Flush() {
  if (queued.empty() || !caller_reads) return;
  // With the carrier gone the queue still empties, but its bytes never reach sent.
  if (carrier) {
    sent += queued;
    ++writes;
  }
  queued.clear();
}

bool FakeCallerLink::WaitForRoom(int) {
  ++room_waits;
  if (!carrier || !caller_reads) return false;
  Flush();
  return true;
}

void FakeCallerLink::PurgeInput() {
  incoming.clear();
}

void FakeCallerLink::Purge() {
  events.push_back("purge");
  queued.clear();
}

void FakeCallerLink::SetDtr(bool raise) {
  events.push_back(raise ? "dtr on" : "dtr off");
  if (!raise) carrier = false;
}

void FakeCallerLink::Break(bool begin) {
  events.push_back(begin ? "break on" : "break off");
}

std::vector<int> FakeCallerLink::Descriptors() const {
  if (!carrier || input_descriptor < 0) return {};
  return {input_descriptor};
}

}  // namespace kevo
