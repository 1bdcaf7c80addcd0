#include "platform/link/descriptor_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"

namespace kevo {
namespace {

bool DescriptorIsOpen(int fd) {
  return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

DescriptorLink::DescriptorLink(Clock& clock, bool speaks_telnet) : clock_(clock) {
  if (speaks_telnet) telnet_.emplace();
}

bool DescriptorLink::Init() {
  if (!initialised_) {
    transmit_queue_.reserve(kTransmitQueueSize);
    receive_queue_.reserve(kReceiveQueueSize);
    failure_.clear();
    interrupted_ = false;
    if (!Open()) return false;
    initialised_ = true;
    open_ = true;
    line_carrier_ = LineCarrier();
    struct stat output {};
    output_is_socket_ = ::fstat(output_fd_, &output) == 0 && S_ISSOCK(output.st_mode);
  }
  if (open_) EnterCallMode();
  Flush();
  return true;
}

bool DescriptorLink::Refuse(std::string why, int error) {
  failure_ = std::move(why);
  if (error != 0) failure_ += std::string(": ") + std::strerror(error);
  return false;
}

bool DescriptorLink::Interrupted(std::string why) {
  interrupted_ = true;
  return Refuse(std::move(why));
}

void DescriptorLink::Deinit() {
  Flush();
  if (open_) LeaveCallMode();
}

std::uint16_t DescriptorLink::Status() const {
  std::uint16_t status = 0;
  if (open_ && line_carrier_) status |= kStatusCarrier;
  if (receive_head_ < receive_queue_.size()) status |= kStatusReceiveWaiting;
  if (HasTransmitRoom()) status |= kStatusTransmitRoom;
  if (transmit_queue_.empty()) status |= kStatusTransmitEmpty;
  return status;
}

// Room for the most bytes that one byte of the kit takes on the wire.
bool DescriptorLink::HasTransmitRoom() const {
  return transmit_queue_.size() + LongestWire() <= kTransmitQueueSize;
}

// Three in UTF-8, and telnet doubles IAC.
std::size_t DescriptorLink::LongestWire() const {
  const std::size_t encoded = charset_.Charset() == LinkCharset::kUtf8 ? 3 : 1;
  return telnet_ ? 2 * encoded : encoded;
}

// One look at the line: output that waits goes out as far as the line takes it, and input is read
// while there is room for it. A hang-up is seen even while the receive queue is full.
void DescriptorLink::Poll() {
  if (!open_ || !LookDue()) return;
  line_carrier_ = LineCarrier();
  const bool output_waits = !transmit_queue_.empty();
  pollfd wanted[2] = {{input_fd_, POLLIN | POLLRDHUP, 0}, {output_fd_, POLLOUT, 0}};
  nfds_t count = 1;
  if (output_waits && output_fd_ == input_fd_) {
    wanted[0].events |= POLLOUT;
  } else if (output_waits) {
    count = 2;
  }
  if (::poll(wanted, count, 0) <= 0) return;
  const short output_events = count == 2 ? wanted[1].revents : wanted[0].revents;
  if (output_waits && (output_events & POLLOUT) != 0) Flush();
  if (open_) ReadInput(wanted[0].revents);
}

void DescriptorLink::ReadInput(short events) {
  input_rate_.Refill(clock_.MonotonicMilliseconds());
  const std::size_t room = InputRoom();
  if (room == 0) {
    if ((events & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) DropCarrier();
    return;
  }
  if ((events & (POLLIN | POLLRDHUP | POLLHUP)) != 0) {
    std::uint8_t chunk[kReceiveQueueSize];
    ssize_t count = ::read(input_fd_, chunk, std::min(room, sizeof chunk));
    if (count > 0) {
      input_rate_.Spend(static_cast<std::size_t>(count));
      TakeIn(chunk, static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EINTR && !WouldBlock(errno))) {
      DropCarrier();
    }
  } else if ((events & (POLLERR | POLLNVAL)) != 0) {
    DropCarrier();
  }
}

// A look costs a system call, and the kit polls after every delivery of output: while output
// flows the kernel is asked once per step of the clock's milliseconds (the coarse clock moves a
// few at a time and is read without a system call) and after each write, which still stops a
// display within a few milliseconds of a stop key. A door that has written nothing since the last
// look (it waits, or reads keys) is answered by the kernel at every poll.
bool DescriptorLink::LookDue() {
  const std::int64_t tick = clock_.MonotonicMilliseconds();
  if (queued_since_look_ && tick == last_look_) return false;
  queued_since_look_ = false;
  last_look_ = tick;
  return true;
}

// Telnet answers at most one three-byte command for each three bytes read, and a command split
// across two reads may be answered after its last byte: so much room must stay in the transmit
// queue, which then never grows past its size, however the caller negotiates.
std::size_t DescriptorLink::InputRoom() const {
  std::size_t room =
      std::min(kReceiveQueueSize - (receive_queue_.size() - receive_head_), input_rate_.Budget());
  if (telnet_) {
    constexpr std::size_t kLongestAnswer = 3;
    const std::size_t free = kTransmitQueueSize - transmit_queue_.size();
    room = std::min(room, free > kLongestAnswer ? free - kLongestAnswer : 0);
  }
  return room;
}

// Telnet first, then the caller's character set; neither makes more bytes than it takes, so the
// receive queue stays within the room the read was given.
void DescriptorLink::TakeIn(const std::uint8_t* bytes, std::size_t count) {
  receive_queue_.erase(0, receive_head_);
  receive_head_ = 0;
  std::span<const std::uint8_t> data(bytes, count);
  std::string telnet_data;
  if (telnet_) {
    std::string replies;
    telnet_->Decode(data, telnet_data, replies);
    if (!replies.empty()) {
      transmit_queue_ += replies;
      Flush();
    }
    data = {reinterpret_cast<const std::uint8_t*>(telnet_data.data()), telnet_data.size()};
  }
  charset_.Decode(data, receive_queue_, clock_.MonotonicMilliseconds());
}

void DescriptorLink::Transmit(std::uint8_t byte) {
  const char one = static_cast<char>(byte);
  TransmitBytes(std::string_view(&one, 1));
}

// A long run goes to the line at once (WriteDirectly), anything else into the queue as far as
// its room goes, each part encoded in one step: a part is as long as the room left holds at the
// most wire bytes that one byte can take. A line whose carrier is gone (a serial line's DCD)
// takes none, as a FOSSIL's status check before each byte would refuse them.
std::size_t DescriptorLink::TransmitBytes(std::string_view bytes) {
  if (!open_ || !line_carrier_) return 0;
  std::size_t taken = WriteDirectly(bytes);
  if (taken == 0) taken = QueueWhatFits(bytes);
  if (taken > 0) queued_since_look_ = true;
  if (!HasTransmitRoom()) Flush();
  return taken;
}

std::size_t DescriptorLink::QueueWhatFits(std::string_view bytes) {
  std::size_t taken = 0;
  while (taken < bytes.size() && HasTransmitRoom()) {
    const std::size_t fits = (kTransmitQueueSize - transmit_queue_.size()) / LongestWire();
    const std::string_view part = bytes.substr(taken, fits);
    Encode(part, transmit_queue_);
    taken += part.size();
  }
  return taken;
}

// A run larger than the queue, with nothing queued before it, goes out in one write of up to
// kLargestWrite bytes of the kit: as it stands on a line whose wire bytes are the kit's own, else
// encoded into a buffer of its own. Of the wire bytes the line does not take now the queue keeps
// as many as it holds, ending where one of the marks set while encoding shows a byte of the kit
// to end; the bytes of the kit taken, 0 for a run that goes through the queue.
std::size_t DescriptorLink::WriteDirectly(std::string_view bytes) {
  if (!transmit_queue_.empty() || bytes.size() < kTransmitQueueSize) return 0;
  if (!telnet_ && charset_.Charset() == LinkCharset::kCp437 && !charset_.Undecided()) {
    return WriteAtOnce(bytes);
  }
  struct Mark {
    std::size_t kit_bytes, wire_bytes;
  };
  // A mark a kilobyte of the kit apart: far less than the queue holds, however the bytes encode.
  constexpr std::size_t kMarkSpacing = 1024;
  static_assert(kMarkSpacing * 6 < kTransmitQueueSize);
  std::array<Mark, kLargestWrite / kMarkSpacing> marks{};
  std::size_t mark_count = 0;
  const std::string_view part = bytes.substr(0, kLargestWrite);
  wire_.clear();
  for (std::size_t at = 0; at < part.size(); at += kMarkSpacing) {
    const std::string_view piece = part.substr(at, kMarkSpacing);
    Encode(piece, wire_);
    marks[mark_count++] = {at + piece.size(), wire_.size()};
  }
  const std::size_t written = WriteAtOnce(wire_);
  if (!open_) return part.size();
  Mark kept{0, written};
  for (std::size_t i = 0; i < mark_count && marks[i].wire_bytes <= written + kTransmitQueueSize;
       ++i) {
    if (marks[i].wire_bytes >= written) kept = marks[i];
  }
  transmit_queue_.append(wire_, written, kept.wire_bytes - written);
  return kept.kit_bytes;
}

// The caller's character set first, then telnet's IAC doubling.
void DescriptorLink::Encode(std::string_view bytes, std::string& wire) {
  if (!telnet_) {
    charset_.Encode(bytes, wire);
    return;
  }
  TelnetCodec::Encode(charset_.Encoded(bytes, encoded_), wire);
}

void DescriptorLink::QueueWire(std::string_view bytes) {
  if (telnet_) {
    TelnetCodec::Encode(bytes, transmit_queue_);
  } else {
    transmit_queue_ += bytes;
  }
}

// The question goes out at once and the answer is awaited here, before the kit sends anything.
void DescriptorLink::DetectCharset() {
  if (!open_ || !charset_.Undecided()) return;
  QueueWire(charset_.Ask());
  Flush();
  const std::int64_t deadline =
      clock_.MonotonicMilliseconds() + LinkCharsetCodec::kProbeWait.count();
  // A caller who floods the link meanwhile ends the wait: the rest stays in the kernel.
  while (open_ && !charset_.Answered() && charset_.HeldKeys() < kReceiveQueueSize) {
    const std::int64_t left = deadline - clock_.MonotonicMilliseconds();
    if (left <= 0) break;
    WaitReadable(static_cast<int>(left));
    Poll();
  }
  QueueWire(charset_.Settle(receive_queue_, clock_.MonotonicMilliseconds()));
  Flush();
}

std::uint8_t DescriptorLink::Receive() {
  for (;;) {
    if (receive_head_ < receive_queue_.size()) {
      return static_cast<std::uint8_t>(receive_queue_[receive_head_++]);
    }
    if ((Status() & kStatusCarrier) == 0) return 0;
    // A line whose carrier drops without a hang-up on the descriptor is asked again each second.
    WaitReadable(1000);
    queued_since_look_ = false;  // a wait for input is answered by the kernel at once
    Poll();
  }
}

// While the input rate allows no reading, a wait for input waits until it may read again.
bool DescriptorLink::WaitReadable(int timeout_ms) {
  if (input_rate_.Budget() == 0) {
    clock_.Sleep(static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(timeout_ms, 0, InputRate::kRefillMilliseconds)));
    return false;
  }
  pollfd wanted{input_fd_, POLLIN, 0};
  return ::poll(&wanted, 1, timeout_ms) > 0;
}

void DescriptorLink::Flush() {
  WriteQueued();
}

std::size_t DescriptorLink::WriteQueued() {
  const std::size_t written = WriteAtOnce(transmit_queue_);
  if (open_) transmit_queue_.erase(0, written);
  return written;
}

// As much of the bytes as the line takes now; a write error is a lost carrier.
std::size_t DescriptorLink::WriteAtOnce(std::string_view bytes) {
  std::size_t written = 0;
  while (open_ && written < bytes.size()) {
    ssize_t count = WriteWithoutWaiting(bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      last_look_ = -1;  // a look follows each write
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && WouldBlock(errno)) {
      break;
    } else {
      DropCarrier();
    }
  }
  return written;
}

// A socket is asked per call; any other descriptor (a terminal, a pipe) is put in non-blocking
// mode for the write alone, so that the mode the BBS and child programs see stays as it was.
ssize_t DescriptorLink::WriteWithoutWaiting(const char* bytes, std::size_t count) {
  if (output_is_socket_) return ::send(output_fd_, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
  const int flags = ::fcntl(output_fd_, F_GETFL);
  const bool switched = flags != -1 && (flags & O_NONBLOCK) == 0 &&
                        ::fcntl(output_fd_, F_SETFL, flags | O_NONBLOCK) == 0;
  const ssize_t written = ::write(output_fd_, bytes, count);
  const int write_error = errno;
  if (switched) ::fcntl(output_fd_, F_SETFL, flags);
  errno = write_error;
  return written;
}

bool DescriptorLink::WaitForRoom(int timeout_ms) {
  if (!open_) return false;
  pollfd room{output_fd_, POLLOUT, 0};
  if (::poll(&room, 1, timeout_ms) <= 0) return false;
  if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    DropCarrier();
    return false;
  }
  return transmit_queue_.empty() || WriteQueued() > 0;
}

void DescriptorLink::Purge() {
  transmit_queue_.clear();
  if (open_) DiscardLineOutput();
}

void DescriptorLink::PurgeInput() {
  receive_queue_.clear();
  receive_head_ = 0;
}

void DescriptorLink::SetDtr(bool raise) {
  if (!open_) return;
  if (raise) {
    RaiseDtr();
  } else {
    LowerDtr();
  }
}

void DescriptorLink::Break(bool begin) {
  if (open_) LineBreak(begin);
}

void DescriptorLink::LineBreak(bool begin) {
  if (!telnet_ || !begin || !HasTransmitRoom()) return;
  transmit_queue_ += static_cast<char>(telnet::kIac);
  transmit_queue_ += static_cast<char>(telnet::kBrk);
  Flush();
}

// What the door wrote before hanging up still reaches the caller, as far as the line takes it.
void DescriptorLink::HangUp() {
  Flush();
  for (int fd : Descriptors()) {
    ::shutdown(fd, SHUT_RDWR);  // fails harmlessly on a descriptor that is no socket
    if (owns_descriptors_) ::close(fd);
  }
  if (owns_descriptors_) input_fd_ = output_fd_ = -1;
  DropCarrier();
}

void DescriptorLink::DropCarrier() {
  open_ = false;
  transmit_queue_.clear();
}

int DescriptorLink::InputDescriptor() const {
  return open_ && InputRoom() > 0 ? input_fd_ : -1;
}

std::vector<int> DescriptorLink::Descriptors() const {
  if (!open_) return {};
  if (input_fd_ == output_fd_) return {input_fd_};
  return {input_fd_, output_fd_};
}

bool HandedDownLink::Open() {
  if (!DescriptorIsOpen(fd_)) {
    return Refuse("descriptor " + std::to_string(fd_) + " was not handed down", EBADF);
  }
  input_fd_ = output_fd_ = fd_;
  return true;
}

StdioLink::~StdioLink() {
  LeaveCallMode();
}

bool StdioLink::Open() {
  if (!DescriptorIsOpen(STDIN_FILENO) || !DescriptorIsOpen(STDOUT_FILENO)) {
    return Refuse("standard input or output is closed", EBADF);
  }
  input_fd_ = STDIN_FILENO;
  output_fd_ = STDOUT_FILENO;
  return true;
}

void StdioLink::EnterCallMode() {
  termios terminal{};
  if (saved_terminal_ || !::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &terminal) != 0) {
    return;
  }
  saved_terminal_ = terminal;
  // The caller's keys arrive one by one and unchanged, as from a modem.
  ::cfmakeraw(&terminal);
  terminal.c_cc[VMIN] = 1;
  terminal.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
}

void StdioLink::LeaveCallMode() {
  if (!saved_terminal_) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &*saved_terminal_);
  saved_terminal_.reset();
}

}  // namespace kevo
