// The caller link: what a FOSSIL driver offers for one serial port, over the transports of this
// system (a socket or terminal handed down by the BBS, a telnet connection, standard input and
// output, a serial device). The port digit n of the call selects the variable KEVO_COMn, whose
// value names the transport:
//   fd:N                   a connected socket or terminal on descriptor N, raw bytes
//   telnet-fd:N            the same, speaking telnet
//   telnet-listen:HOST:PORT  waits for one telnet client and negotiates the connection
//   stdio                  reads descriptor 0, writes descriptor 1
//   /dev/...               a serial device: DCD is carrier, DTR and break are the line's own
//
// Output is queued in the link and written by Flush in one system call; Status() is a look at
// cached state and costs no system call, Poll() takes in what has arrived. Both queues have a fixed
// size and no call waits on the line: a caller who reads nothing fills the transmit queue, and a
// caller who sends without end fills the receive queue, after which the link reads nothing more
// and the kernel's flow control holds the caller back. Input is read at a bounded rate
// (platform/link/input_rate.h), so that the same holds for bytes that make no key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kevo {

class Clock;
class Environment;

// Bits of the FOSSIL status word that the kit reads.
constexpr std::uint16_t kStatusCarrier = 0x0080;         // carrier detected
constexpr std::uint16_t kStatusReceiveWaiting = 0x0100;  // a received character is waiting
constexpr std::uint16_t kStatusTransmitRoom = 0x2000;    // the transmit queue takes a byte
constexpr std::uint16_t kStatusTransmitEmpty = 0x4000;   // nothing waits to be sent

// The answer of a FOSSIL driver to the initialise call.
constexpr std::uint16_t kFossilSignature = 0x1954;

// The character set of the caller's terminal: the kit always speaks code page 437, and a UTF-8
// link translates on the wire.
enum class LinkCharset : std::uint8_t { kCp437, kUtf8 };
// What the sysop chose for a port; `auto` asks the terminal at the start of the call.
enum class CharsetChoice : std::uint8_t { kCp437, kUtf8, kAuto };

class CallerLink {
 public:
  virtual ~CallerLink() = default;

  // Makes the port ready; false when it cannot be (no such descriptor, device or listener). A link
  // that is already up stays as it is and answers true.
  virtual bool Init() = 0;
  // Why the last Init failed, with the system's reason ("cannot listen on 127.0.0.1:2323: Address
  // already in use"); empty when it did not fail or the link cannot tell.
  virtual std::string InitFailure() const { return {}; }
  // The last Init gave up because a hang-up or a request to terminate arrived while it waited
  // (a telnet listener waits for its client): the call ends as in any other wait.
  virtual bool InitInterrupted() const { return false; }
  // Hands the port back: unsent output is written, the line is left as it is (not hung up).
  virtual void Deinit() = 0;

  // The status word from what the link already knows: carrier, received bytes waiting, queue empty.
  virtual std::uint16_t Status() const = 0;
  // Takes in what the caller has sent without waiting and finds a hang-up or end of file.
  virtual void Poll() = 0;

  // Queues one byte while the status shows room (a byte without room is dropped); a full queue is
  // written as far as the line takes it.
  virtual void Transmit(std::uint8_t byte) = 0;
  // Queues as many of the bytes as the queue has room for, as Transmit would one at a time while
  // the carrier holds, and returns how many it took; a link may take them in one step.
  virtual std::size_t TransmitBytes(std::string_view bytes);
  // The next received byte; waits for one while the carrier holds, 0 once it is gone.
  virtual std::uint8_t Receive() = 0;
  // Writes as much of the queued output as the line takes now, without waiting.
  virtual void Flush() = 0;
  // Waits up to timeout_ms for the line to take output and writes what it takes. True when the
  // line took some, or could take some while nothing is queued; false when it took nothing in
  // that time or the carrier is gone.
  virtual bool WaitForRoom(int timeout_ms) = 0;
  // Discards output that has not been written.
  virtual void Purge() = 0;
  // Discards received bytes that the kit has not taken yet.
  virtual void PurgeInput() = 0;

  // Lowering DTR hangs up: the connection is closed and the carrier is gone.
  virtual void SetDtr(bool raise) = 0;
  // Holds the line in break between Break(true) and Break(false).
  virtual void Break(bool begin) = 0;

  // The descriptors the link reads and writes (empty before Init and after a hang-up), for the
  // time-slice wait and for telling whether the sysop's terminal is part of the link. The input
  // descriptor is -1 while the link reads nothing (its receive queue is full, or its input rate
  // is spent), so that a waiting door does not wake for input it cannot take.
  virtual int InputDescriptor() const = 0;
  virtual std::vector<int> Descriptors() const = 0;

  // The set on the wire; code page 437 until an `auto` link has asked the terminal.
  virtual LinkCharset Charset() const = 0;
  // For an `auto` link that has sent nothing yet: asks the caller's terminal, which must take
  // ANSI, which set it shows, waiting a moment for its answer, and keeps that set for the whole
  // run. Nothing on any other link.
  virtual void DetectCharset() = 0;
};

// The serial ports of the system: a link for each port that has one.
class CallerLinks {
 public:
  virtual ~CallerLinks() = default;
  // The link for FOSSIL port number com_port (0 is COM1); nullptr when no driver serves the port.
  // The same link is returned for the same port for the whole run.
  virtual CallerLink* Port(std::uint16_t com_port) = 0;
  // Why the port has no link, or why its link did not open, for the sysop: what configures the
  // port and the reason ("KEVO_COM1 is not set"); empty when the ports cannot tell.
  virtual std::string Unavailable(std::uint16_t /*com_port*/) { return {}; }
};

// The links named by KEVO_COMn. A value that names no transport serves no port. Each link speaks
// the character set that KEVO_CHARSET_COMn names, or else KEVO_CHARSET: cp437 (also for a value
// that names no set), utf-8 or auto. The links' timers read the clock.
std::unique_ptr<CallerLinks> MakePosixCallerLinks(Environment& environment, Clock& clock);

// The link that a KEVO_COMn value names, speaking that set; nullptr when the value names no
// transport.
std::unique_ptr<CallerLink> MakeCallerLink(std::string_view value, Clock& clock,
                                           CharsetChoice charset = CharsetChoice::kCp437);

}  // namespace kevo
