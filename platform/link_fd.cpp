#include "platform/link_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kevo {
namespace {

bool DescriptorIsOpen(int fd) {
  return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

DescriptorLink::DescriptorLink(bool speaks_telnet) {
  if (speaks_telnet) telnet_.emplace();
}

bool DescriptorLink::Init() {
  if (!initialised_) {
    // A write to a caller who has gone must be a lost carrier, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!Open()) return false;
    initialised_ = true;
    open_ = true;
    line_carrier_ = LineCarrier();
  }
  if (open_) EnterCallMode();
  Flush();
  return true;
}

void DescriptorLink::Deinit() {
  Flush();
  if (open_) LeaveCallMode();
}

std::uint16_t DescriptorLink::Status() const {
  std::uint16_t status = 0;
  if (open_ && line_carrier_) status |= kStatusCarrier;
  if (receive_head_ < receive_queue_.size()) status |= kStatusReceiveWaiting;
  if (transmit_queue_.empty()) status |= kStatusTransmitEmpty;
  return status;
}

void DescriptorLink::Poll() {
  if (!open_) return;
  line_carrier_ = LineCarrier();
  if (receive_queue_.size() - receive_head_ >= kReceiveQueueSize) return;
  pollfd wanted{input_fd_, POLLIN, 0};
  if (::poll(&wanted, 1, 0) <= 0) return;
  if ((wanted.revents & POLLIN) != 0) {
    std::uint8_t chunk[kReceiveQueueSize];
    ssize_t count = ::read(input_fd_, chunk, sizeof chunk);
    if (count > 0) {
      TakeIn(chunk, static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EINTR && !WouldBlock(errno))) {
      DropCarrier();
    }
  } else if ((wanted.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    DropCarrier();
  }
}

void DescriptorLink::TakeIn(const std::uint8_t* bytes, std::size_t count) {
  if (receive_head_ == receive_queue_.size()) {
    receive_queue_.clear();
    receive_head_ = 0;
  }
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
  charset_.Decode(data, receive_queue_);
}

void DescriptorLink::Transmit(std::uint8_t byte) {
  if (!open_) return;
  QueueWire(charset_.Encode(byte));
  if (transmit_queue_.size() >= kTransmitQueueSize) Flush();
}

// The caller's character set first, then telnet's IAC doubling.
void DescriptorLink::QueueWire(std::string_view bytes) {
  for (char wire : bytes) {
    if (telnet_) {
      TelnetCodec::Encode(static_cast<std::uint8_t>(wire), transmit_queue_);
    } else {
      transmit_queue_ += wire;
    }
  }
}

// The question goes out at once and the answer is awaited here, before the kit sends anything.
void DescriptorLink::DetectCharset() {
  if (!open_ || !charset_.Undecided()) return;
  QueueWire(charset_.Ask());
  Flush();
  const auto deadline = std::chrono::steady_clock::now() + LinkCharsetCodec::kProbeWait;
  // A caller who floods the link meanwhile ends the wait: the rest stays in the kernel.
  while (open_ && !charset_.Answered() && charset_.HeldKeys() < kReceiveQueueSize) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    WaitReadable(static_cast<int>(left.count()));
    Poll();
  }
  QueueWire(charset_.Settle(receive_queue_));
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
    Poll();
  }
}

bool DescriptorLink::WaitReadable(int timeout_ms) {
  pollfd wanted{input_fd_, POLLIN, 0};
  return ::poll(&wanted, 1, timeout_ms) > 0;
}

void DescriptorLink::Flush() {
  std::size_t written = 0;
  while (open_ && written < transmit_queue_.size()) {
    ssize_t count =
        ::write(output_fd_, transmit_queue_.data() + written, transmit_queue_.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && WouldBlock(errno)) {
      // A descriptor handed down in non-blocking mode: wait for room, as a FOSSIL waits.
      pollfd room{output_fd_, POLLOUT, 0};
      if (::poll(&room, 1, -1) > 0 && (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        DropCarrier();
      }
    } else {
      DropCarrier();
    }
  }
  transmit_queue_.clear();
}

void DescriptorLink::Purge() {
  transmit_queue_.clear();
  if (open_) DiscardLineOutput();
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
  if (!telnet_ || !begin) return;
  transmit_queue_ += static_cast<char>(telnet::kIac);
  transmit_queue_ += static_cast<char>(telnet::kBrk);
  Flush();
}

// What the door wrote before hanging up still reaches the caller.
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
  return open_ ? input_fd_ : -1;
}

std::vector<int> DescriptorLink::Descriptors() const {
  if (!open_) return {};
  if (input_fd_ == output_fd_) return {input_fd_};
  return {input_fd_, output_fd_};
}

bool HandedDownLink::Open() {
  if (!DescriptorIsOpen(fd_)) return false;
  input_fd_ = output_fd_ = fd_;
  return true;
}

StdioLink::~StdioLink() {
  LeaveCallMode();
}

bool StdioLink::Open() {
  if (!DescriptorIsOpen(STDIN_FILENO) || !DescriptorIsOpen(STDOUT_FILENO)) return false;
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
