// The telnet protocol of a caller link: byte 255 (IAC) doubled on the way out, commands and option
// negotiation taken out of the caller's input, and CR NUL / CR LF from the caller read as CR. The
// options the door supports are binary transmission, echo (the door echoes) and suppress-go-ahead;
// every other option is refused, once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kevo {

namespace telnet {
constexpr std::uint8_t kSe = 240;    // end of subnegotiation
constexpr std::uint8_t kBrk = 243;   // break
constexpr std::uint8_t kSb = 250;    // begin subnegotiation
constexpr std::uint8_t kWill = 251;  // sender will do an option
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kDo = 253;  // sender asks the other side to do an option
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kIac = 255;  // interpret as command

constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kEcho = 1;
constexpr std::uint8_t kSuppressGoAhead = 3;
}  // namespace telnet

class TelnetCodec {
 public:
  // Appends the byte as the caller's terminal must receive it.
  static void Encode(std::uint8_t byte, std::string& out);
  // Appends the bytes so: the runs between IACs at once.
  static void Encode(std::string_view bytes, std::string& out);

  // The offers a door makes on a fresh connection: it echoes, suppresses go-ahead both ways and
  // sends and takes binary.
  std::string OpeningNegotiation();

  // Takes raw bytes from the connection; the caller's data is appended to data and the answers to
  // the caller's option requests to replies. State carries over between calls, so a command or a
  // CR pair split across two reads is handled as one.
  void Decode(std::span<const std::uint8_t> input, std::string& data, std::string& replies);

 private:
  enum class State : std::uint8_t { kData, kCommand, kOption, kSubnegotiation, kSubnegotiationIac };

  void Negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies);
  void TakeData(std::uint8_t byte, std::string& data);

  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  bool after_cr_ = false;
  std::array<bool, 256> local_on_{};        // options this side performs
  std::array<bool, 256> remote_on_{};       // options the caller's side performs
  std::array<bool, 256> local_refused_{};   // options of this side refused to the caller
  std::array<bool, 256> remote_refused_{};  // options of the caller's side refused
};

}  // namespace kevo
