// The caller's character set on a link. The kit writes and reads code page 437; a caller whose
// terminal shows UTF-8 gets each byte 0x80-0xFF as the UTF-8 of its character, and the UTF-8 it
// types comes back as the one code page 437 byte with that character. Bytes below 0x80 (ANSI and
// AVATAR codes, line ends, cursor keys) pass both ways unchanged. The link runs this step between
// the kit and its telnet codec: IAC doubling after the encoding, telnet decoding before the
// decoding.
//
// `auto` asks the terminal before the first byte to the caller: CR, one character whose three
// UTF-8 bytes a code page 437 terminal shows as three cells, and ESC[6n. The cursor report
// ESC[row;columnR says column 2 on a UTF-8 terminal and column 4 on a code page 437 one; no
// report, or any other, leaves the link on code page 437. CR, three blanks and CR erase the
// question. The report never reaches the kit; keys the caller types meanwhile are kept.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/link/caller_link.h"

namespace kevo {

// "cp437", "utf-8" (or "utf8") or "auto", in any case; nothing for any other text.
std::optional<CharsetChoice> CharsetChoiceNamed(std::string_view name);

// UTF-8 typed by the caller as code page 437 keys. A character that code page 437 lacks, and an
// invalid, overlong or surrogate sequence, gives no key; a byte that breaks a sequence off is
// read afresh. State carries over between calls, so a character split across reads is one key.
class Utf8KeyDecoder {
 public:
  void Decode(std::span<const std::uint8_t> input, std::string& keys);

 private:
  void Begin(std::uint8_t byte, std::string& keys);
  void End(std::string& keys);

  char32_t code_point_ = 0;
  char32_t least_ = 0;          // below this the sequence is overlong
  std::uint8_t remaining_ = 0;  // continuation bytes still to come
};

// The terminal's answer to ESC[6n, ESC [ row ; column R, taken out of the caller's bytes. The
// other bytes go on in their order; a report's beginning split across calls is held until the
// next call shows whether it is one.
class CursorReportFilter {
 public:
  void Take(std::span<const std::uint8_t> input, std::string& others);
  // Hands on the bytes held as a possible report's beginning.
  void Release(std::string& others);
  // The column of the first report; only that one is taken out.
  std::optional<unsigned> Column() const { return column_; }

 private:
  enum class Phase : std::uint8_t { kNone, kEscape, kBracket, kRow, kColumn };
  static constexpr std::size_t kMostDigits = 4;

  bool Continues(std::uint8_t byte) const;
  void Step(std::uint8_t byte, std::string& others);

  Phase phase_ = Phase::kNone;
  std::string held_;
  std::size_t digits_ = 0;
  unsigned column_digits_ = 0;
  std::optional<unsigned> column_;
};

class LinkCharsetCodec {
 public:
  // How long `auto` waits for the cursor report. Measured: tmux answers in 0.05 ms as a rule and
  // in under 4 ms at worst, so the wait is for the network: a terminal across the internet
  // answers in its round trip, which half a second covers for all but satellite links.
  static constexpr std::chrono::milliseconds kProbeWait{500};
  // After a wait without an answer, a report that comes whole in one read is still taken out for
  // this long: it came too late to count, but it is no key. Nothing is held across reads then, so
  // an ESC key reaches the kit at once.
  static constexpr std::chrono::seconds kLateAnswerWindow{3};

  explicit LinkCharsetCodec(CharsetChoice choice = CharsetChoice::kCp437);

  // The set in use; an `auto` link that has not asked is code page 437.
  LinkCharset Charset() const { return charset_; }
  // An `auto` link that has neither asked nor sent anything.
  bool Undecided() const { return undecided_; }

  // The wire bytes for one byte the kit sends. An undecided link that sends stays code page 437.
  std::string_view Encode(std::uint8_t byte) {
    undecided_ = false;
    return (*encoding_)[byte].Bytes();
  }
  // The wire bytes for a run the kit sends, appended to wire: code page 437 in one step, UTF-8
  // with each run below 0x80 in one step.
  void Encode(std::string_view bytes, std::string& wire);
  // The wire bytes for a run: the bytes themselves in code page 437, else their encoding, made in
  // scratch.
  std::string_view Encoded(std::string_view bytes, std::string& scratch) {
    undecided_ = false;
    if (encoding_ == &Cp437Encoding()) return bytes;
    scratch.clear();
    Encode(bytes, scratch);
    return scratch;
  }
  // Bytes from the caller (telnet already decoded) as keys appended to keys; while the question
  // is out they are held until Settle. `now` is the clock's monotonic milliseconds
  // (Clock::MonotonicMilliseconds), as for Settle.
  void Decode(std::span<const std::uint8_t> input, std::string& keys, std::int64_t now);

  // The question to send; from now on the caller's bytes are searched for the answer.
  std::string_view Ask();
  bool Answered() const { return probe_ && probe_->Column(); }
  // The caller's bytes held while the question is out.
  std::size_t HeldKeys() const { return held_keys_.size(); }
  // Ends the wait at now: takes the set that the answer shows, appends the keys held meanwhile,
  // decoded in that set, and returns what erases the question.
  std::string_view Settle(std::string& keys, std::int64_t now);

 private:
  // The wire bytes of one byte: at most three, UTF-8's longest for code page 437. The four bytes
  // of an entry are copied as one, the size after the wire bytes, so that a run is encoded
  // without a branch for each byte.
  struct WireBytes {
    std::array<char, 3> bytes{};
    std::uint8_t size = 0;
    std::string_view Bytes() const { return {bytes.data(), size}; }
  };
  static_assert(sizeof(WireBytes) == 4);
  using Encoding = std::array<WireBytes, 256>;
  static const Encoding& Cp437Encoding();
  static const Encoding& Utf8Encoding();
  char* EncodeInto(std::string_view bytes, char* out) const;
  void Take(LinkCharset charset);
  void DecodeInSet(std::span<const std::uint8_t> input, std::string& keys);
  void DropLateAnswer(std::span<const std::uint8_t> input, std::string& keys);

  LinkCharset charset_ = LinkCharset::kCp437;
  bool undecided_ = false;
  const Encoding* encoding_;
  Utf8KeyDecoder utf8_keys_;
  std::optional<CursorReportFilter> probe_;
  std::string held_keys_;
  std::optional<CursorReportFilter> late_answer_;
  std::int64_t late_answer_until_ = 0;  // monotonic milliseconds
};

}  // namespace kevo
