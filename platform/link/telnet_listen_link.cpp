#include "platform/link/telnet_listen_link.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/call_signals.h"
#include "platform/multitasker.h"

namespace kevo {
namespace {

struct AddressListFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// The listening socket, or -1 with errno saying why.
int ListenOn(const addrinfo& address) {
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                    address.ai_protocol);
  if (fd < 0) return -1;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, address.ai_addr, address.ai_addrlen) == 0 && ::listen(fd, 1) == 0) return fd;
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace

TelnetListenLink::~TelnetListenLink() {
  CloseListener();
  if (input_fd_ >= 0) ::close(input_fd_);
}

bool TelnetListenLink::Listen() {
  if (listener_ >= 0) return true;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const char* host = host_.empty() ? nullptr : host_.c_str();
  const std::string address = host_ + ":" + port_;
  if (int error = ::getaddrinfo(host, port_.c_str(), &hints, &found); error != 0) {
    return Refuse("cannot listen on " + address + ": " + ::gai_strerror(error));
  }
  std::unique_ptr<addrinfo, AddressListFree> addresses(found);
  int error = 0;
  for (addrinfo* address = found; address != nullptr && listener_ < 0; address = address->ai_next) {
    listener_ = ListenOn(*address);
    if (listener_ < 0) error = errno;
  }
  return listener_ >= 0 || Refuse("cannot listen on " + address, error);
}

int TelnetListenLink::ListeningPort() const {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (listener_ < 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return 0;
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// The wait for the client is a wait like every other of the door: a hang-up or a request to
// terminate ends it (and then the call) within the longest wait of the multitasker.
bool TelnetListenLink::Open() {
  if (!Listen()) return false;
  int connection = -1;
  while (connection < 0) {
    if (CallEndingSignalArrived()) {
      CloseListener();
      return Interrupted("a signal ended the wait for a telnet client");
    }
    pollfd client{listener_, POLLIN, 0};
    if (::poll(&client, 1, static_cast<int>(kLongestWaitMilliseconds)) <= 0) continue;
    connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0 && errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
      const int error = errno;
      CloseListener();
      return Refuse("waiting for a telnet client on " + host_ + ":" + port_, error);
    }
  }
  CloseListener();  // one caller per run
  int on = 1;
  // Each delivery is written whole at once; holding it back for more only delays the caller.
  ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  input_fd_ = output_fd_ = connection;
  owns_descriptors_ = true;
  QueueRaw(Telnet().OpeningNegotiation());
  return true;
}

void TelnetListenLink::CloseListener() {
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

}  // namespace kevo
