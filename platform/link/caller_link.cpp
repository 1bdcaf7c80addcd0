/*
 * Turns the text of a port's setting into a link object and keeps one link per port. A port number
 * becomes a variable name, the variable's value picks a transport, and the charset is set on the
 * new link before it is handed out. Links are made on the first request for a port and then kept
 * with their owner, so later changes to the environment do not replace them. Making a link does
 * not call Init; that is left to the user of the link.
 */
#include "platform/link/caller_link.h"

#include <charconv>
#include <map>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/link/charset_codec.h"
#include "platform/link/descriptor_link.h"
#include "platform/link/serial_link.h"
#include "platform/link/telnet_listen_link.h"

namespace kevo {
namespace {

std::optional<int> Descriptor(std::string_view digits) {
  int fd = -1;
  // The whole text must be one number: "4" gives 4, while "", "4x", "-1" and a value too large for
  // int give nothing.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  if (error != std::errc() || end != digits.data() + digits.size() || fd < 0) return std::nullopt;
  return fd;
}

// HOST:PORT, the host possibly an IPv6 address in brackets; an empty host listens everywhere.
std::unique_ptr<DescriptorLink> TelnetListener(std::string_view address, Clock& clock) {
  // The last colon splits off the port, since an IPv6 host has colons of its own: "[::1]:2323"
  // gives host "::1" and port "2323".
  std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == address.size()) return nullptr;
  std::string_view host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return std::make_unique<TelnetListenLink>(clock, std::string(host),
                                            std::string(address.substr(colon + 1)));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::unique_ptr<DescriptorLink> Transport(std::string_view value, Clock& clock) {
  if (value == "stdio") return std::make_unique<StdioLink>(clock);
  if (StartsWith(value, "/")) return std::make_unique<SerialLink>(clock, std::string(value));
  if (StartsWith(value, "telnet-listen:")) return TelnetListener(value.substr(14), clock);
  // The prefix is matched at the start of the value, so "telnet-fd:4" does not pass for "fd:" and
  // goes on to the second round.
  for (bool telnet : {false, true}) {
    std::string_view prefix = telnet ? "telnet-fd:" : "fd:";
    if (!StartsWith(value, prefix)) continue;
    std::optional<int> fd = Descriptor(value.substr(prefix.size()));
    if (!fd) return nullptr;
    return std::make_unique<HandedDownLink>(clock, *fd, telnet);
  }
  return nullptr;
}

class PosixCallerLinks final : public CallerLinks {
 public:
  PosixCallerLinks(Environment& environment, Clock& clock)
      : environment_(environment), clock_(clock) {}

  CallerLink* Port(std::uint16_t com_port) override {
    auto found = links_.find(com_port);
    // A null link is stored too, so a port without a transport is looked up only once.
    if (found == links_.end()) {
      const std::string port = PortName(com_port);
      std::optional<std::string> value = environment_.Get("KEVO_" + port);
      found =
          links_.emplace(com_port, value ? MakeCallerLink(*value, clock_, Charset(port)) : nullptr)
              .first;
    }
    return found->second.get();
  }

  std::string Unavailable(std::uint16_t com_port) override {
    const std::string variable = "KEVO_" + PortName(com_port);
    std::optional<std::string> value = environment_.Get(variable);
    if (!value) return variable + " is not set: no caller link for " + PortName(com_port);
    const std::string setting = variable + "=" + *value;
    CallerLink* link = Port(com_port);
    if (link == nullptr) {
      return setting + ": not fd:N, telnet-fd:N, telnet-listen:HOST:PORT, stdio or /dev/...";
    }
    return setting + ": " + link->InitFailure();
  }

 private:
  static std::string PortName(std::uint16_t com_port) {
    return "COM" + std::to_string(com_port + 1);
  }

  CharsetChoice Charset(const std::string& port) {
    // The port's own variable wins even when its name is unknown: that gives code page 437, not
    // the set in KEVO_CHARSET.
    std::optional<std::string> name = environment_.Get("KEVO_CHARSET_" + port);
    if (!name) name = environment_.Get("KEVO_CHARSET");
    return name ? CharsetChoiceNamed(*name).value_or(CharsetChoice::kCp437) : CharsetChoice::kCp437;
  }

  Environment& environment_;
  Clock& clock_;
  std::map<std::uint16_t, std::unique_ptr<CallerLink>> links_;
};

}  // namespace

std::size_t CallerLink::TransmitBytes(std::string_view bytes) {
  constexpr std::uint16_t kTakes = kStatusCarrier | kStatusTransmitRoom;
  std::size_t taken = 0;
  // Both bits must be set, so the status is read again before each byte: Transmit may fill the
  // queue, and a byte sent without room would be dropped yet counted.
  for (; taken < bytes.size() && (Status() & kTakes) == kTakes; ++taken) {
    Transmit(static_cast<std::uint8_t>(bytes[taken]));
  }
  return taken;
}

std::unique_ptr<CallerLink> MakeCallerLink(std::string_view value, Clock& clock,
                                           CharsetChoice charset) {
  std::unique_ptr<DescriptorLink> link = Transport(value, clock);
  if (link) link->ChooseCharset(charset);
  return link;
}

std::unique_ptr<CallerLinks> MakePosixCallerLinks(Environment& environment, Clock& clock) {
  return std::make_unique<PosixCallerLinks>(environment, clock);
}

}  // namespace kevo
