#include "compiler/source_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/files.h"

namespace kevo {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr char kEndOfText = '\x1a';

}  // namespace

// Room for an LF at every byte of the block.
SourceLines::SourceLines(File& file)
    : file_(file), buffer_(kBlockSize), line_ends_(kBlockSize + kLineEndSlack) {}

bool SourceLines::Fill() {
  if (ended_) return false;
  IoResult result = file_.Read(
      std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size()));
  position_ = 0;
  filled_ = result.count;
  if (filled_ == 0) ended_ = true;
  if (!result.ok()) {
    error_ = result.error;
    ended_ = true;
  }
  // Nothing after a ^Z is text.
  if (const void* mark = std::memchr(buffer_.data(), kEndOfText, filled_)) {
    filled_ = static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_.data());
    ended_ = true;
  }
  FindLineEnds();
  return filled_ > 0;
}

// The LFs of the whole block are found in one pass before its lines are handed out, 16 bytes at
// a time where the processor compares that many at once. The first two positions of a group are
// stored whether or not the group has them (the count says how many are real), so that the loop
// seldom branches on the text.
void SourceLines::FindLineEnds() {
  std::uint32_t* ends = line_ends_.data();
  std::size_t count = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i line_feeds = _mm_set1_epi8('\n');
  for (; at + 16 <= filled_; at += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer_.data() + at));
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feeds)));
    auto base = static_cast<std::uint32_t>(at);
    bool has_first = bits != 0;
    ends[count] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    count += has_first;
    bits &= bits - 1;
    bool has_second = bits != 0;
    ends[count] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    count += has_second;
    bits &= bits - 1;
    for (; bits != 0; bits &= bits - 1) {
      ends[count++] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    }
  }
#endif
  for (const char* begin = buffer_.data(); at < filled_; ++at) {
    const void* line_feed = std::memchr(begin + at, '\n', filled_ - at);
    if (line_feed == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(line_feed) - begin);
    ends[count++] = static_cast<std::uint32_t>(at);
  }
  line_end_count_ = count;
  next_line_end_ = 0;
}

bool SourceLines::NextAcrossBlocks(std::string_view& line) {
  // One character beyond the capacity is kept, so that a CR before the LF can still be told
  // apart from the 256th character of a long line.
  constexpr std::size_t kKept = kShortStringCapacity + 1;
  carried_.clear();
  bool any = false;
  while (position_ < filled_ || Fill()) {
    any = true;
    bool ends_here = next_line_end_ < line_end_count_;
    std::size_t end = ends_here ? line_ends_[next_line_end_++] : filled_;
    std::size_t taken = std::min(end - position_, kKept - carried_.size());
    carried_.append(buffer_.data() + position_, taken);
    position_ = ends_here ? end + 1 : filled_;
    if (ends_here) break;
  }
  line = LineText(carried_.data(), carried_.size());
  return any;
}

}  // namespace kevo
