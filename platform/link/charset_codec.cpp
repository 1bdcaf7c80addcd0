#include "platform/link/charset_codec.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/byte_set.h"
#include "platform/cp437.h"

namespace kevo {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// CR, U+28FF (a braille cell, one column wide everywhere, whose UTF-8 bytes E2 A3 BF are all
// printable in code page 437 and outside the C1 controls of an ISO 8859 terminal), ESC[6n.
constexpr std::string_view kQuestion = "\r\xE2\xA3\xBF\x1b[6n";
constexpr std::string_view kErase = "\r   \r";
constexpr unsigned kUtf8Column = 2;

bool IsSurrogate(char32_t code_point) {
  return code_point >= 0xD800 && code_point <= 0xDFFF;
}

// The code page 437 bytes 0x80-0xFF by their character, for the caller's keys.
using CodePointByte = std::pair<char32_t, std::uint8_t>;

std::array<CodePointByte, 128> BuildKeyTable() {
  const std::array<char32_t, 256>& glyphs = Cp437Glyphs();
  std::array<CodePointByte, 128> table{};
  for (int byte = 0x80; byte < 0x100; ++byte) {
    table[byte - 0x80] = {glyphs[byte], static_cast<std::uint8_t>(byte)};
  }
  std::sort(table.begin(), table.end());
  return table;
}

std::optional<std::uint8_t> Cp437ByteOf(char32_t code_point) {
  static const std::array<CodePointByte, 128> table = BuildKeyTable();
  if (code_point < 0x80) return std::nullopt;  // a key below 0x80 never comes as a sequence
  auto found = std::lower_bound(table.begin(), table.end(), CodePointByte{code_point, 0});
  if (found == table.end() || found->first != code_point) return std::nullopt;
  return found->second;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool IsDigit(std::uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

}  // namespace

std::optional<CharsetChoice> CharsetChoiceNamed(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (lower == "cp437") return CharsetChoice::kCp437;
  if (lower == "utf-8" || lower == "utf8") return CharsetChoice::kUtf8;
  if (lower == "auto") return CharsetChoice::kAuto;
  return std::nullopt;
}

void Utf8KeyDecoder::Decode(std::span<const std::uint8_t> input, std::string& keys) {
  for (std::uint8_t byte : input) {
    if (remaining_ > 0 && (byte & 0xC0) == 0x80) {
      code_point_ = code_point_ << 6 | (byte & 0x3F);
      if (--remaining_ == 0) End(keys);
    } else {
      remaining_ = 0;  // a sequence cut short gives nothing
      Begin(byte, keys);
    }
  }
}

void Utf8KeyDecoder::Begin(std::uint8_t byte, std::string& keys) {
  if (byte < 0x80) {
    keys += static_cast<char>(byte);
  } else if ((byte & 0xE0) == 0xC0) {
    code_point_ = byte & 0x1F;
    least_ = 0x80;
    remaining_ = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    code_point_ = byte & 0x0F;
    least_ = 0x800;
    remaining_ = 2;
  } else if ((byte & 0xF8) == 0xF0) {
    code_point_ = byte & 0x07;
    least_ = 0x10000;
    remaining_ = 3;
  }  // a stray continuation byte or F8-FF begins nothing
}

void Utf8KeyDecoder::End(std::string& keys) {
  if (code_point_ < least_ || code_point_ > kLastCodePoint || IsSurrogate(code_point_)) return;
  if (std::optional<std::uint8_t> byte = Cp437ByteOf(code_point_)) keys += static_cast<char>(*byte);
}

void CursorReportFilter::Take(std::span<const std::uint8_t> input, std::string& others) {
  for (std::uint8_t byte : input) Step(byte, others);
}

void CursorReportFilter::Step(std::uint8_t byte, std::string& others) {
  if (phase_ != Phase::kNone && !Continues(byte)) {
    Release(others);  // not a report: the held bytes were keys, and this byte is read afresh
  }
  switch (phase_) {
    case Phase::kNone:
      if (byte == kEscape && !column_) {
        phase_ = Phase::kEscape;
        held_ += static_cast<char>(byte);
      } else {
        others += static_cast<char>(byte);
      }
      return;
    case Phase::kEscape:
      phase_ = Phase::kBracket;
      break;
    case Phase::kBracket:
    case Phase::kRow:
      if (byte == ';') {
        phase_ = Phase::kColumn;
        digits_ = 0;
        column_digits_ = 0;
      } else {
        phase_ = Phase::kRow;
        ++digits_;
      }
      break;
    case Phase::kColumn:
      if (byte == 'R') {
        column_ = column_digits_;
        held_.clear();
        phase_ = Phase::kNone;
        return;
      }
      column_digits_ = column_digits_ * 10 + (byte - '0');
      ++digits_;
      break;
  }
  held_ += static_cast<char>(byte);
}

// ESC [ row ; column R with one to kMostDigits digits in each number.
bool CursorReportFilter::Continues(std::uint8_t byte) const {
  switch (phase_) {
    case Phase::kNone:
      return false;
    case Phase::kEscape:
      return byte == '[';
    case Phase::kBracket:
      return IsDigit(byte);
    case Phase::kRow:
      return byte == ';' || (IsDigit(byte) && digits_ < kMostDigits);
    case Phase::kColumn:
      return (byte == 'R' && digits_ > 0) || (IsDigit(byte) && digits_ < kMostDigits);
  }
  return false;
}

void CursorReportFilter::Release(std::string& others) {
  others += held_;
  held_.clear();
  phase_ = Phase::kNone;
  digits_ = 0;
}

LinkCharsetCodec::LinkCharsetCodec(CharsetChoice choice)
    : charset_(choice == CharsetChoice::kUtf8 ? LinkCharset::kUtf8 : LinkCharset::kCp437),
      undecided_(choice == CharsetChoice::kAuto),
      encoding_(choice == CharsetChoice::kUtf8 ? &Utf8Encoding() : &Cp437Encoding()) {}

const LinkCharsetCodec::Encoding& LinkCharsetCodec::Cp437Encoding() {
  static const Encoding encoding = [] {
    Encoding bytes;
    for (int byte = 0; byte < 256; ++byte) bytes[byte] = {{static_cast<char>(byte)}, 1};
    return bytes;
  }();
  return encoding;
}

// Bytes below 0x80 stay what they are: on the wire they are controls and ASCII, not the PC's
// glyphs that the local screen shows for them.
const LinkCharsetCodec::Encoding& LinkCharsetCodec::Utf8Encoding() {
  static const Encoding encoding = [] {
    Encoding bytes = Cp437Encoding();
    const std::array<char32_t, 256>& glyphs = Cp437Glyphs();
    for (int byte = 0x80; byte < 256; ++byte) {
      const std::string utf8 = Utf8(glyphs[byte]);
      bytes[byte].size = static_cast<std::uint8_t>(utf8.copy(bytes[byte].bytes.data(), 3));
    }
    return bytes;
  }();
  return encoding;
}

void LinkCharsetCodec::Encode(std::string_view bytes, std::string& wire) {
  undecided_ = false;
  if (encoding_ == &Cp437Encoding()) {
    wire += bytes;
    return;
  }
  // Each piece is encoded into room for its longest encoding and the last entry's size byte,
  // which nothing clears first, and appended from there.
  constexpr std::size_t kPiece = 1024;
  std::array<char, 3 * kPiece + 1> room;
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kPiece);
    bytes.remove_prefix(piece.size());
    wire.append(room.data(),
                static_cast<std::size_t>(EncodeInto(piece, room.data()) - room.data()));
  }
}

// Each run below 0x80 copied as it stands, each high byte from the table; the end of what was
// written.
char* LinkCharsetCodec::EncodeInto(std::string_view bytes, char* out) const {
  static constexpr ByteSet kHighBytes = [] {
    std::array<char, 0x80> high{};
    for (std::size_t i = 0; i < high.size(); ++i) high[i] = static_cast<char>(0x80 + i);
    return ByteSet(std::string_view(high.data(), high.size()));
  }();
  // The table is read through a reference of its own: the compiler cannot tell that the bytes
  // written leave the member pointer alone, and would read it again for each byte.
  const Encoding& encoding = *encoding_;
  const char* in = bytes.data();
  const char* const end = in + bytes.size();
  while (in != end) {
    const std::size_t run = kHighBytes.RunWithout(std::string_view(in, end));
    out = std::copy_n(in, run, out);
    in += run;
    for (; in != end && kHighBytes.Has(*in); ++in) {
      const WireBytes& encoded = encoding[static_cast<std::uint8_t>(*in)];
      std::memcpy(out, &encoded, sizeof encoded);
      out += encoded.size;
    }
  }
  return out;
}

void LinkCharsetCodec::Decode(std::span<const std::uint8_t> input, std::string& keys,
                              std::int64_t now) {
  if (probe_) {
    probe_->Take(input, held_keys_);
  } else if (late_answer_ && now < late_answer_until_) {
    DropLateAnswer(input, keys);
  } else {
    late_answer_.reset();
    DecodeInSet(input, keys);
  }
}

void LinkCharsetCodec::DropLateAnswer(std::span<const std::uint8_t> input, std::string& keys) {
  std::string others;
  late_answer_->Take(input, others);
  late_answer_->Release(others);
  if (late_answer_->Column()) late_answer_.reset();
  DecodeInSet(AsBytes(others), keys);
}

void LinkCharsetCodec::DecodeInSet(std::span<const std::uint8_t> input, std::string& keys) {
  if (charset_ == LinkCharset::kUtf8) {
    utf8_keys_.Decode(input, keys);
  } else {
    keys.append(reinterpret_cast<const char*>(input.data()), input.size());
  }
}

std::string_view LinkCharsetCodec::Ask() {
  undecided_ = false;
  probe_.emplace();
  return kQuestion;
}

std::string_view LinkCharsetCodec::Settle(std::string& keys, std::int64_t now) {
  if (!probe_) return {};
  probe_->Release(held_keys_);
  Take(probe_->Column() == kUtf8Column ? LinkCharset::kUtf8 : LinkCharset::kCp437);
  if (!probe_->Column()) {
    late_answer_.emplace();
    late_answer_until_ =
        now + std::chrono::duration_cast<std::chrono::milliseconds>(kLateAnswerWindow).count();
  }
  probe_.reset();
  std::string held = std::move(held_keys_);
  held_keys_.clear();
  DecodeInSet(AsBytes(held), keys);
  return kErase;
}

void LinkCharsetCodec::Take(LinkCharset charset) {
  charset_ = charset;
  encoding_ = charset == LinkCharset::kUtf8 ? &Utf8Encoding() : &Cp437Encoding();
}

}  // namespace kevo
