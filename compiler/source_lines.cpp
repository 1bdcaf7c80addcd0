#include "compiler/source_lines.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "common/text.h"
#include "platform/files.h"

namespace kevo {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr char kEndOfText = '\x1a';

}  // namespace

SourceLines::SourceLines(File& file) : file_(file), buffer_(kBlockSize) {}

bool SourceLines::Fill() {
  if (ended_) return false;
  IoResult result = file_.Read(
      std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size()));
  position_ = 0;
  filled_ = result.count;
  if (filled_ == 0) ended_ = true;
  // Nothing after a ^Z is text.
  if (const void* mark = std::memchr(buffer_.data(), kEndOfText, filled_)) {
    filled_ = static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_.data());
    ended_ = true;
  }
  return filled_ > 0;
}

bool SourceLines::Next(std::string_view& line) {
  // One character beyond the capacity is kept, so that a CR before the LF can still be told
  // apart from the 256th character of a long line.
  constexpr std::size_t kKept = kShortStringCapacity + 1;
  carried_.clear();
  bool any = false;
  bool whole_in_block = true;
  line = {};
  while (position_ < filled_ || Fill()) {
    const char* begin = buffer_.data() + position_;
    std::size_t left = filled_ - position_;
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', left));
    std::size_t taken = newline != nullptr ? static_cast<std::size_t>(newline - begin) : left;
    any = any || taken > 0 || newline != nullptr;
    position_ += taken;
    if (newline != nullptr) ++position_;
    if (whole_in_block && newline != nullptr) {
      line = std::string_view(begin, std::min(taken, kKept));
      break;
    }
    // The block ends inside the line: keep its start while the next block is read.
    whole_in_block = false;
    if (carried_.size() < kKept) carried_.append(begin, std::min(taken, kKept - carried_.size()));
    line = carried_;
    if (newline != nullptr) break;
  }
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.size() > kShortStringCapacity) line = line.substr(0, kShortStringCapacity);
  return any;
}

}  // namespace kevo
