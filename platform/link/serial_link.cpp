#include "platform/link/serial_link.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kevo {

SerialLink::~SerialLink() {
  LeaveCallMode();
  if (input_fd_ >= 0) ::close(input_fd_);
}

bool SerialLink::Open() {
  // Non-blocking only for the open itself, which would otherwise wait for carrier.
  int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Refuse(path_, errno);
  termios line{};
  if (::tcgetattr(fd, &line) != 0) {
    const int error = errno;
    ::close(fd);
    return Refuse(path_ + " is no serial line", error);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Closing the device must not hang up: the BBS takes the call back.
  line.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  saved_line_ = line;
  input_fd_ = output_fd_ = fd;
  owns_descriptors_ = true;
  return true;
}

void SerialLink::EnterCallMode() {
  if (input_fd_ < 0 || !saved_line_) return;
  termios raw = *saved_line_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(input_fd_, TCSANOW, &raw);
}

void SerialLink::LeaveCallMode() {
  if (input_fd_ >= 0 && saved_line_) ::tcsetattr(input_fd_, TCSANOW, &*saved_line_);
}

// A line without modem signals (a pseudo-terminal, a cable set to ignore them) has carrier all
// along.
bool SerialLink::LineCarrier() {
  int signals = 0;
  if (::ioctl(input_fd_, TIOCMGET, &signals) != 0) return true;
  return (signals & TIOCM_CAR) != 0;
}

// A line without modem control cannot drop DTR; closing it is the hang-up that remains.
void SerialLink::LowerDtr() {
  int dtr = TIOCM_DTR;
  if (::ioctl(input_fd_, TIOCMBIC, &dtr) != 0) HangUp();
}

void SerialLink::RaiseDtr() {
  int dtr = TIOCM_DTR;
  ::ioctl(input_fd_, TIOCMBIS, &dtr);
}

void SerialLink::LineBreak(bool begin) {
  ::ioctl(input_fd_, begin ? TIOCSBRK : TIOCCBRK);
}

void SerialLink::DiscardLineOutput() {
  ::tcflush(input_fd_, TCOFLUSH);
}

}  // namespace kevo
