#include "platform/link/telnet_codec.h"

#include "platform/byte_set.h"

namespace kevo {
namespace {

using namespace telnet;

bool WeSupport(std::uint8_t option) {
  return option == kBinary || option == kEcho || option == kSuppressGoAhead;
}

// The caller's terminal must not echo on its own: the door echoes what it accepts.
bool CallerMaySupport(std::uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead;
}

void AppendCommand(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

void TelnetCodec::Encode(std::uint8_t byte, std::string& out) {
  if (byte == kIac) out += static_cast<char>(kIac);
  out += static_cast<char>(byte);
}

void TelnetCodec::Encode(std::string_view bytes, std::string& out) {
  static constexpr ByteSet kIacByte("\xff");
  while (!bytes.empty()) {
    const std::size_t run = kIacByte.RunWithout(bytes);
    out += bytes.substr(0, run);
    bytes.remove_prefix(run);
    if (bytes.empty()) return;
    Encode(static_cast<std::uint8_t>(bytes.front()), out);
    bytes.remove_prefix(1);
  }
}

std::string TelnetCodec::OpeningNegotiation() {
  std::string out;
  for (std::uint8_t option : {kEcho, kSuppressGoAhead, kBinary}) {
    local_on_[option] = true;
    AppendCommand(out, kWill, option);
  }
  for (std::uint8_t option : {kSuppressGoAhead, kBinary}) {
    remote_on_[option] = true;
    AppendCommand(out, kDo, option);
  }
  return out;
}

void TelnetCodec::Decode(std::span<const std::uint8_t> input, std::string& data,
                         std::string& replies) {
  for (std::uint8_t byte : input) {
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kCommand;
        } else {
          TakeData(byte, data);
        }
        break;
      case State::kCommand:
        state_ = State::kData;
        if (byte == kIac) {
          TakeData(byte, data);  // IAC IAC: a data byte 255
        } else if (byte >= kWill) {
          verb_ = byte;
          state_ = State::kOption;
        } else if (byte == kSb) {
          state_ = State::kSubnegotiation;
        }  // NOP, GA, AYT, BRK and the other one-byte commands carry nothing for the door
        break;
      case State::kOption:
        Negotiate(verb_, byte, replies);
        state_ = State::kData;
        break;
      case State::kSubnegotiation:
        if (byte == kIac) state_ = State::kSubnegotiationIac;
        break;
      case State::kSubnegotiationIac:
        state_ = byte == kSe ? State::kData : State::kSubnegotiation;
        break;
    }
  }
}

// A CR from the caller's terminal comes as CR NUL or CR LF; the door reads it as one CR.
void TelnetCodec::TakeData(std::uint8_t byte, std::string& data) {
  bool pair_end = after_cr_ && (byte == 0 || byte == '\n');
  after_cr_ = byte == '\r';
  if (!pair_end) data += static_cast<char>(byte);
}

// DO and DONT ask about this side's options, WILL and WONT announce the caller's. Only a request
// that changes an option's state is answered, so two sides never loop on one option. An option
// that cannot be had is refused once: asking for it again changes nothing, and a caller who keeps
// asking gets no answer to fill the line with.
void TelnetCodec::Negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  bool about_this_side = verb == kDo || verb == kDont;
  bool wants_on = verb == kDo || verb == kWill;
  bool supported = about_this_side ? WeSupport(option) : CallerMaySupport(option);
  std::uint8_t agree = about_this_side ? kWill : kDo;
  std::uint8_t refuse = about_this_side ? kWont : kDont;
  std::array<bool, 256>& on = about_this_side ? local_on_ : remote_on_;
  std::array<bool, 256>& refused = about_this_side ? local_refused_ : remote_refused_;
  if (wants_on && !supported) {
    if (!refused[option]) AppendCommand(replies, refuse, option);
    refused[option] = true;
  } else if (on[option] != wants_on) {
    on[option] = wants_on;
    AppendCommand(replies, wants_on ? agree : refuse, option);
  }
}

}  // namespace kevo
