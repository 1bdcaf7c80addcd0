// telnet-listen:HOST:PORT: the door waits for one telnet client on HOST:PORT and negotiates the
// connection itself (binary both ways, the door echoes, go-ahead suppressed), for trying a door
// without a BBS in front of it. A hang-up or a request to terminate ends the wait.
#pragma once

#include <string>

#include "platform/link/descriptor_link.h"

namespace kevo {

class TelnetListenLink final : public DescriptorLink {
 public:
  TelnetListenLink(Clock& clock, std::string host, std::string port)
      : DescriptorLink(clock, true), host_(std::move(host)), port_(std::move(port)) {}
  ~TelnetListenLink() override;

  // Binds and listens, once; false when the address cannot be had (InitFailure says why). Init
  // calls it too.
  bool Listen();
  // The port that Listen bound (useful when PORT was 0); 0 before Listen.
  int ListeningPort() const;

 private:
  bool Open() override;
  void CloseListener();

  std::string host_;
  std::string port_;
  int listener_ = -1;
};

}  // namespace kevo
