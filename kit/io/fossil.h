// The FOSSIL serial link: the kit's only way to the caller's modem. Each operation is one driver
// call on the caller link of port ComPort; while ComPort is kNoPort (a local call, or before the
// start-up has chosen a port) every operation but SetComPort does nothing and answers 0 or false.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kevo {

class Kit;
class CallerLink;
class LineWait;
enum class LinkCharset : std::uint8_t;

class Fossil {
 public:
  static constexpr std::uint16_t kNoPort = 255;

  // The line wait runs between the slices of every wait for the line, but the exit handler's.
  Fossil(Kit& kit, LineWait& line_wait) : kit_(kit), line_wait_(line_wait) {}

  // Port selection of the start-up, and again after an external program: on a call that is not
  // local and has a caller name, port ComPortNumber - 1 and FossilOpen.
  void SelectPort(std::string_view user_name);

  void SetComPort(std::uint16_t port);
  std::uint16_t ComPort() const { return com_port_; }

  // Initialises the driver; without one the program writes "Unable to initialize fossil driver!!",
  // why on the next line, and three bells, logs both and ends with exit code 0. A hang-up or a
  // request to terminate while the link waits for its caller ends the call as in any other wait.
  void FossilOpen();
  void FossilClose();

  std::uint16_t FossilStatus();
  void SendChar(std::uint8_t ch);
  void SendString(std::string_view text);
  std::uint8_t ReceiveChar();
  bool CharWaiting();
  bool CarrierDetected();
  // Waits until the output is sent or the carrier is gone, or the line stalls.
  void DrainOutput();
  // Discards unsent output; sends a break when MODEM.RA asks for one after a purge.
  void PurgeOutput();
  // Discards what the caller has sent and the kit has not received.
  void PurgeInput();
  void SetDtr(bool raise);

  // End of one delivery of the text device: the queued output goes out in one write, as far as
  // the line takes it.
  void Flush();

  // The exit handler's waits for the line are plain waits: no key poll, no call monitor.
  void CallEnding() { call_ending_ = true; }

  // A line that takes no output for this long (a caller who reads nothing) counts as stalled:
  // what waits for it is dropped, and so is every later byte until it takes output again.
  static constexpr std::uint32_t kStallTicks = 182;  // 10 seconds

  // The link's descriptors (none without a port), for the time-slice wait and the console.
  std::vector<int> Descriptors() const;

  // The caller's character set on the link; code page 437 without a port.
  LinkCharset Charset() const;
  // Lets a link whose set is `auto` ask the caller's terminal, which must take ANSI; before the
  // first byte to the caller.
  void DetectCharset();

 private:
  [[noreturn]] void FailNoDriver(std::string_view reason);
  void EndForSignal();
  CallerLink* Link() const;
  bool BreakAfterPurge() const;
  void WatchInput();
  // Waits until the status shows one of the wanted bits (room, an empty queue) with the call
  // watched; false when the carrier is gone or the line has stalled.
  bool WaitForLine(CallerLink& link, std::uint16_t wanted);
  // One slice of waiting for the line: true when it took output; after kStallTicks without any
  // since waiting_since, the line stalls.
  bool WaitOneSlice(CallerLink& link, std::uint32_t& waiting_since);
  void KeepCallWatched();
  void StallLine(CallerLink& link);

  Kit& kit_;
  LineWait& line_wait_;
  std::uint16_t com_port_ = kNoPort;
  CallerLink* link_ = nullptr;
  int watched_fd_ = -1;
  bool stalled_ = false;
  bool call_ending_ = false;
};

}  // namespace kevo
