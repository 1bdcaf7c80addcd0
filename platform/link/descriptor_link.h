// Caller links over file descriptors. DescriptorLink holds what every transport shares: the output
// queue written in one system call, the receive queue, carrier as "the link is still open", and
// telnet when the transport speaks it. The transports supply how the descriptors are opened and
// what DTR, break and purge mean on their line. Writes never wait: the descriptor may be one the
// BBS handed down in blocking mode, so each write asks the kernel not to wait for room.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/link/caller_link.h"
#include "platform/link/charset_codec.h"
#include "platform/link/input_rate.h"
#include "platform/link/telnet_codec.h"

namespace kevo {

class Clock;

class DescriptorLink : public CallerLink {
 public:
  // Output is written once this much is queued, even inside a delivery; the queue never holds
  // more.
  static constexpr std::size_t kTransmitQueueSize = 8192;
  // Received bytes beyond this stay in the kernel until the door reads some.
  static constexpr std::size_t kReceiveQueueSize = 4096;
  // A long run of output goes to the line in writes of up to this many of the kit's bytes.
  static constexpr std::size_t kLargestWrite = 64 * 1024;

  bool Init() override;
  std::string InitFailure() const override { return failure_; }
  bool InitInterrupted() const override { return interrupted_; }
  void Deinit() override;
  std::uint16_t Status() const override;
  void Poll() override;
  void Transmit(std::uint8_t byte) override;
  std::size_t TransmitBytes(std::string_view bytes) override;
  std::uint8_t Receive() override;
  void Flush() override;
  bool WaitForRoom(int timeout_ms) override;
  void Purge() override;
  void PurgeInput() override;
  void SetDtr(bool raise) override;
  void Break(bool begin) override;
  int InputDescriptor() const override;
  std::vector<int> Descriptors() const override;
  LinkCharset Charset() const override { return charset_.Charset(); }
  void DetectCharset() override;

  // The caller's character set, chosen when the link is made.
  void ChooseCharset(CharsetChoice choice) { charset_ = LinkCharsetCodec(choice); }

 protected:
  // The clock times the looks at the line and the wait for the terminal's character set.
  DescriptorLink(Clock& clock, bool speaks_telnet);

  // Opens the transport and sets input_fd_ and output_fd_; false, through Refuse or Interrupted,
  // when it cannot be opened. Whatever must be sent first goes into the transmit queue through
  // QueueRaw.
  virtual bool Open() = 0;
  // Open's failure: why, and the system's error if there is one. Both answer false.
  bool Refuse(std::string why, int error = 0);
  bool Interrupted(std::string why);
  // Sets the line up for the call, at each Init, and gives it back as it was found, at Deinit.
  virtual void EnterCallMode() {}
  virtual void LeaveCallMode() {}
  // Carrier as the line reports it, asked at each Poll; true for lines without modem signals.
  virtual bool LineCarrier() { return true; }
  // Lowering DTR: by default the connection is closed, which is a hang-up for a socket.
  virtual void LowerDtr() { HangUp(); }
  virtual void RaiseDtr() {}
  // A line break; telnet links send IAC BRK at its begin, other lines have none by default.
  virtual void LineBreak(bool begin);
  // Drops output that the kernel holds for the line, where the line allows it.
  virtual void DiscardLineOutput() {}

  // Bytes that the line must send first; the queue is empty when Open runs.
  void QueueRaw(std::string_view bytes) { transmit_queue_ += bytes; }
  bool SpeaksTelnet() const { return telnet_.has_value(); }
  TelnetCodec& Telnet() { return *telnet_; }
  // The line is gone: no more carrier, nothing more is read or written. The descriptors are shut
  // down (a socket's peer sees the hang-up even while the BBS holds a copy) but only closed when
  // this link opened them.
  void HangUp();

  int input_fd_ = -1;
  int output_fd_ = -1;
  bool owns_descriptors_ = false;

 private:
  bool LookDue();
  void DropCarrier();
  void ReadInput(short events);
  void TakeIn(const std::uint8_t* bytes, std::size_t count);
  std::size_t WriteDirectly(std::string_view bytes);
  std::size_t QueueWhatFits(std::string_view bytes);
  // The kit's bytes, encoded for the wire and appended to wire.
  void Encode(std::string_view bytes, std::string& wire);
  // Wire bytes, IAC doubled on a telnet link.
  void QueueWire(std::string_view bytes);
  bool WaitReadable(int timeout_ms);
  // How many bytes may be read now: the receive queue's free room within the input rate's budget,
  // and for telnet also room in the transmit queue for the answers those bytes may ask for.
  std::size_t InputRoom() const;
  bool HasTransmitRoom() const;
  std::size_t LongestWire() const;
  // One write of the queue without waiting; the bytes written, 0 when the line took none.
  std::size_t WriteQueued();
  std::size_t WriteAtOnce(std::string_view bytes);
  ssize_t WriteWithoutWaiting(const char* bytes, std::size_t count);

  Clock& clock_;
  bool initialised_ = false;
  bool open_ = false;
  std::string failure_;
  bool interrupted_ = false;
  bool line_carrier_ = true;
  bool output_is_socket_ = false;
  std::optional<TelnetCodec> telnet_;
  LinkCharsetCodec charset_;
  std::string transmit_queue_;
  std::string encoded_;  // a part in the caller's set, before telnet's doubling
  std::string wire_;     // a long run encoded for one write
  std::string receive_queue_;
  std::size_t receive_head_ = 0;
  InputRate input_rate_;
  bool queued_since_look_ = false;  // output was queued since the kernel was last asked
  std::int64_t last_look_ = -1;     // the clock's monotonic milliseconds at the last look
};

// fd:N and telnet-fd:N: a connected socket or terminal that the BBS hands down as descriptor N.
class HandedDownLink final : public DescriptorLink {
 public:
  HandedDownLink(Clock& clock, int fd, bool speaks_telnet)
      : DescriptorLink(clock, speaks_telnet), fd_(fd) {}

 private:
  bool Open() override;
  int fd_;
};

// stdio: the caller on descriptors 0 and 1. A terminal on descriptor 0 is put in raw mode for the
// call and restored when the port is handed back.
class StdioLink final : public DescriptorLink {
 public:
  explicit StdioLink(Clock& clock) : DescriptorLink(clock, false) {}
  ~StdioLink() override;

 private:
  bool Open() override;
  void EnterCallMode() override;
  void LeaveCallMode() override;
  std::optional<termios> saved_terminal_;
};

}  // namespace kevo
