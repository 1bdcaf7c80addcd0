// Random bytes from a UTF-8 caller, and from a caller asked for a cursor report: decoding never
// crashes, never gives more keys than bytes came in, gives only code page 437 bytes that encode
// back to the bytes they came from, and gives the same keys however the bytes are split into
// reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/link/charset_codec.h"

namespace {

std::span<const std::uint8_t> Piece(std::span<const std::uint8_t> input, std::size_t at,
                                    std::size_t size) {
  return input.subspan(at, std::min(size, input.size() - at));
}

// The keys of a probed link whose caller sent input, split into reads of piece bytes.
std::string ProbedKeys(std::span<const std::uint8_t> input, std::size_t piece,
                       kevo::LinkCharset& charset) {
  kevo::LinkCharsetCodec codec(kevo::CharsetChoice::kAuto);
  codec.Ask();
  std::string keys;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    codec.Decode(Piece(input, at, piece), keys, 0);
  }
  codec.Settle(keys, 0);
  charset = codec.Charset();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + bytes[0] % 8;
  const std::span<const std::uint8_t> input(bytes + 1, size - 1);

  kevo::Utf8KeyDecoder whole;
  std::string keys;
  whole.Decode(input, keys);
  kevo::Utf8KeyDecoder split;
  std::string split_keys;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    split.Decode(Piece(input, at, piece), split_keys);
  }
  if (keys.size() > input.size() || keys != split_keys) std::abort();

  // Each key above 0x7F stands for its own UTF-8 among the input bytes.
  kevo::LinkCharsetCodec utf8(kevo::CharsetChoice::kUtf8);
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  for (char key : keys) {
    if (text.find(utf8.Encode(static_cast<std::uint8_t>(key))) == std::string_view::npos) {
      std::abort();
    }
  }

  kevo::LinkCharset whole_charset{}, split_charset{};
  const std::string probed = ProbedKeys(input, input.size() + 1, whole_charset);
  if (probed != ProbedKeys(input, piece, split_charset) || whole_charset != split_charset) {
    std::abort();
  }
  if (probed.size() > input.size()) std::abort();
  return 0;
}
