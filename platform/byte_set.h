// A set of byte values and the search for the first member in a text: the scan with which each
// stage of the output chain finds the bytes it acts on, so that the bytes between go on as runs.
//
// The search looks at 16 bytes at a time (SSE2, which every x86-64 machine has). A set whose
// members lie in at most eight runs of consecutive values is found exactly: each run is compared
// with the block at once, as one value or as a range. A set of more runs finds candidates, which
// are looked up in the set's table: a byte that equals one of up to eight probe bytes, or is a
// control byte (below 0x20) or a high byte (0x80 and above) when the set's members ask for it. A
// set whose members cannot be found either way, the last bytes of a text that do not fill a
// block, and a machine without SSE2 look up each byte in the table, eight at a time while none is
// a member.
//
// The sets are constants: the search is inlined where it is used, so that the compiler sees the
// set's runs and probes and compares with them alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kevo {

class ByteSet {
 public:
  constexpr explicit ByteSet(std::string_view members) {
    for (char c : members) members_[static_cast<std::uint8_t>(c)] = 1;
    ChooseCandidates();
  }

  constexpr bool Has(char c) const { return Mark(c) != 0; }

  // The members of both sets.
  constexpr ByteSet operator|(const ByteSet& other) const {
    ByteSet both("");
    for (int byte = 0; byte < 256; ++byte)
      both.members_[byte] = members_[byte] | other.members_[byte];
    both.ChooseCandidates();
    return both;
  }

  // The length of the text before its first member: the whole text when it holds none.
  [[gnu::always_inline]] std::size_t RunWithout(std::string_view text) const {
    std::size_t at = 0;
#if defined(__SSE2__)
    if (wide_) {
      for (; at + kBlock <= text.size(); at += kBlock) {
        unsigned candidates = Candidates(text.data() + at);
        if (exact_ && candidates != 0)
          return at + static_cast<std::size_t>(__builtin_ctz(candidates));
        for (; candidates != 0; candidates &= candidates - 1) {
          const std::size_t found = at + static_cast<std::size_t>(__builtin_ctz(candidates));
          if (Has(text[found])) return found;
        }
      }
    }
#endif
    // Eight bytes at a time with one test while none is a member, as in most text.
    for (; at + 8 <= text.size(); at += 8) {
      if ((Mark(text[at]) | Mark(text[at + 1]) | Mark(text[at + 2]) | Mark(text[at + 3]) |
           Mark(text[at + 4]) | Mark(text[at + 5]) | Mark(text[at + 6]) | Mark(text[at + 7])) !=
          0) {
        break;
      }
    }
    while (at < text.size() && !Has(text[at])) ++at;
    return at;
  }

 private:
  static constexpr std::size_t kBlock = 16;
  static constexpr std::size_t kMostProbes = 8;
  static constexpr std::size_t kMostRuns = 8;
  static constexpr int kControlEnd = 0x20, kHighStart = 0x80;

  using Row = std::array<std::uint8_t, kBlock>;

  constexpr unsigned Mark(char c) const {
    return members_[static_cast<std::uint8_t>(c)];
  }

  static constexpr Row Filled(int byte) {
    Row row{};
    row.fill(static_cast<std::uint8_t>(byte));
    return row;
  }

  constexpr void ChooseCandidates() {
    probe_count_ = range_count_ = 0;
    controls_ = high_ = exact_ = wide_ = false;
    if (!ChooseRuns()) ChooseProbes();
  }

  // Each run of consecutive members: one value is a probe, more a range. False when there are
  // more runs than are compared.
  constexpr bool ChooseRuns() {
    std::size_t runs = 0;
    for (int byte = 0; byte < 256; ++byte) {
      if (members_[byte] != 0 && (byte == 0 || members_[byte - 1] == 0)) ++runs;
    }
    if (runs > kMostRuns) return false;
    for (int first = 0; first < 256; ++first) {
      if (members_[first] == 0) continue;
      int last = first;
      while (last < 255 && members_[last + 1] != 0) ++last;
      if (last == first) {
        probes_[probe_count_++] = Filled(first);
      } else {
        range_starts_[range_count_] = Filled(first);
        range_widths_[range_count_++] = Filled(last - first);
      }
      first = last;
    }
    exact_ = wide_ = true;
    return true;
  }

  // Up to kMostProbes members are probed each; more are found as control or high bytes, with
  // the members between those ranges probed.
  constexpr void ChooseProbes() {
    std::size_t count = 0;
    for (int byte = 0; byte < 256; ++byte) count += members_[byte];
    for (int byte = 0; byte < 256; ++byte) {
      if (members_[byte] == 0) continue;
      if (count > kMostProbes && byte < kControlEnd) {
        controls_ = true;
      } else if (count > kMostProbes && byte >= kHighStart) {
        high_ = true;
      } else if (probe_count_ == kMostProbes) {
        return;  // too many to probe: the table alone
      } else {
        probes_[probe_count_++] = Filled(byte);
      }
    }
    wide_ = true;
  }

#if defined(__SSE2__)
  static __m128i Load(const Row& row) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(row.data()));
  }

  // One bit for each candidate among the 16 bytes.
  [[gnu::always_inline]] unsigned Candidates(const char* bytes) const {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i hits = _mm_setzero_si128();
#pragma GCC unroll 8
    for (std::size_t i = 0; i < probe_count_; ++i) {
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, Load(probes_[i])));
    }
    // A byte lies in the range when its distance above the start, taken as unsigned, is at most
    // the range's width.
#pragma GCC unroll 8
    for (std::size_t i = 0; i < range_count_; ++i) {
      const __m128i above = _mm_sub_epi8(block, Load(range_starts_[i]));
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(above, Load(range_widths_[i])), above));
    }
    if (controls_) {
      const __m128i last_control = _mm_set1_epi8(kControlEnd - 1);
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(block, last_control), block));
    }
    unsigned candidates = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (high_) candidates |= static_cast<unsigned>(_mm_movemask_epi8(block));
    return candidates;
  }
#endif

  std::array<std::uint8_t, 256> members_{};
  // Each probed member, and the start and width of each range, repeated across a block.
  alignas(kBlock) std::array<Row, kMostProbes> probes_{};
  alignas(kBlock) std::array<Row, kMostRuns> range_starts_{};
  alignas(kBlock) std::array<Row, kMostRuns> range_widths_{};
  std::size_t probe_count_ = 0;
  std::size_t range_count_ = 0;
  bool controls_ = false;  // every control byte is a candidate
  bool high_ = false;      // every high byte is a candidate
  bool exact_ = false;     // the candidates are the members
  bool wide_ = false;      // the candidates cover every member
};

}  // namespace kevo
