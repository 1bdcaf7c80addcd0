// A set of byte values and the search for the first member in a text: the scan with which each
// stage of the output chain finds the bytes it acts on, so that the bytes between go on as runs.
//
// The search looks at 16 bytes at a time (SSE2, which every x86-64 machine has): a byte is a
// candidate when it equals one of up to eight probe bytes, is a control byte (below 0x20) or is a
// high byte (0x80 and above), as the set's members ask, and each candidate is looked up in the
// set's table. A set whose members cannot be found that way, the last bytes of a text that do not
// fill a block, and a machine without SSE2 look up each byte in the table, eight at a time while
// none is a member.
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
  std::size_t RunWithout(std::string_view text) const {
    std::size_t at = 0;
#if defined(__SSE2__)
    if (wide_) {
      for (; at + kBlock <= text.size(); at += kBlock) {
        unsigned candidates = Candidates(text.data() + at);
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
  static constexpr int kControlEnd = 0x20, kHighStart = 0x80;

  constexpr unsigned Mark(char c) const {
    return members_[static_cast<std::uint8_t>(c)];
  }

  // Up to kMostProbes members are probed each; more are found as control or high bytes, with
  // the members between those ranges probed.
  constexpr void ChooseCandidates() {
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
        probes_[probe_count_++].fill(static_cast<std::uint8_t>(byte));
      }
    }
    wide_ = true;
  }

#if defined(__SSE2__)
  // One bit for each candidate among the 16 bytes.
  [[gnu::always_inline]] unsigned Candidates(const char* bytes) const {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i hits = _mm_setzero_si128();
    const auto probe = [&](std::size_t i) {
      const __m128i row = _mm_load_si128(reinterpret_cast<const __m128i*>(probes_[i].data()));
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, row));
    };
    switch (probe_count_) {
      case 8:
        probe(7);
        [[fallthrough]];
      case 7:
        probe(6);
        [[fallthrough]];
      case 6:
        probe(5);
        [[fallthrough]];
      case 5:
        probe(4);
        [[fallthrough]];
      case 4:
        probe(3);
        [[fallthrough]];
      case 3:
        probe(2);
        [[fallthrough]];
      case 2:
        probe(1);
        [[fallthrough]];
      case 1:
        probe(0);
        break;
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
  // Each probed member repeated across a block.
  alignas(kBlock) std::array<std::array<std::uint8_t, kBlock>, kMostProbes> probes_{};
  std::size_t probe_count_ = 0;
  bool controls_ = false;  // every control byte is a candidate
  bool high_ = false;      // every high byte is a candidate
  bool wide_ = false;      // the candidates cover every member
};

}  // namespace kevo
