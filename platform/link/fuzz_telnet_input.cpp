// Random bytes from a telnet caller: decoding never crashes, never yields more data than came in,
// answers only with whole three-byte commands, and gives the same result however the bytes are
// split into reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/link/telnet_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = 1 + bytes[0] % 16;
  std::span<const std::uint8_t> input(bytes + 1, size - 1);

  kevo::TelnetCodec whole;
  std::string data, replies;
  whole.Decode(input, data, replies);

  kevo::TelnetCodec split;
  std::string split_data, split_replies;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    split.Decode(input.subspan(at, std::min(piece, input.size() - at)), split_data, split_replies);
  }

  if (data.size() > input.size() || replies.size() % 3 != 0) std::abort();
  if (data != split_data || replies != split_replies) std::abort();
  return 0;
}
