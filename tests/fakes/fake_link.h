// A caller link for tests: it records every byte the kit writes (and how many writes it took),
// feeds the caller's keys from a script, and lets the test drop the carrier, refuse to open or
// stop the caller reading.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/link/caller_link.h"

namespace kevo {

class FakeCallerLink : public CallerLink {
 public:
  bool Init() override;
  bool InitInterrupted() const override { return init_interrupted; }
  void Deinit() override;
  std::uint16_t Status() const override;
  void Poll() override { ++polls; }
  void Transmit(std::uint8_t byte) override;
  std::uint8_t Receive() override;
  void Flush() override;
  bool WaitForRoom(int timeout_ms) override;
  void Purge() override;
  void PurgeInput() override;
  void SetDtr(bool raise) override;
  void Break(bool begin) override;
  int InputDescriptor() const override { return carrier ? input_descriptor : -1; }
  std::vector<int> Descriptors() const override;
  LinkCharset Charset() const override { return charset; }
  // Recorded as the event "detect charset"; the set is whatever the test put in charset.
  void DetectCharset() override { events.push_back("detect charset"); }

  // The caller types these bytes.
  void Feed(std::string_view keys) { incoming += keys; }

  // Set by the test.
  bool answers_init = true;       // false: no driver answers on this port
  bool init_interrupted = false;  // with answers_init false: a signal ended Init's wait
  bool carrier = true;            // the caller is there
  int carrier_lost_after = -1;    // the carrier drops once this many bytes have been transmitted
  int input_descriptor = -1;
  LinkCharset charset = LinkCharset::kCp437;
  bool caller_reads = true;       // false: nothing queued is written, the queue fills
  std::size_t queue_size = 4096;  // the transmit queue has room below this many bytes

  // Seen by the test.
  std::string sent;                 // bytes written to the caller
  std::string queued;               // bytes transmitted but not yet written
  std::string incoming;             // bytes the caller has typed and the kit has not received
  std::vector<std::string> events;  // "init", "deinit", "purge", "dtr off", "break on", ...
  int writes = 0;                   // system calls the writes would have cost
  int polls = 0;
  int transmitted = 0;
  int room_waits = 0;  // WaitForRoom calls
};

// The serial ports of a test: a port serves only once the test has added a link for it. The link
// may be of a kind derived from FakeCallerLink, made from the arguments given.
class FakeCallerLinks : public CallerLinks {
 public:
  template <typename Link = FakeCallerLink, typename... Arguments>
  Link& Add(std::uint16_t com_port, Arguments&&... arguments) {
    auto link = std::make_unique<Link>(std::forward<Arguments>(arguments)...);
    Link& added = *link;
    links_[com_port] = std::move(link);
    return added;
  }
  CallerLink* Port(std::uint16_t com_port) override {
    ++asked[com_port];
    auto found = links_.find(com_port);
    return found == links_.end() ? nullptr : found->second.get();
  }
  // "COMn has no link" or "COMn did not open".
  std::string Unavailable(std::uint16_t com_port) override {
    return "COM" + std::to_string(com_port + 1) +
           (links_.contains(com_port) ? " did not open" : " has no link");
  }

  std::map<std::uint16_t, int> asked;  // how often each port was asked for

 private:
  std::map<std::uint16_t, std::unique_ptr<FakeCallerLink>> links_;
};

}  // namespace kevo
