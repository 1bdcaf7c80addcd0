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

// A line without its line end: a CR before the LF goes, and a long line keeps its first 255
// characters. Only a CR at the very end is a line end; one inside the line is text.
std::string_view LineText(const char* begin, std::size_t length) {
  if (length > 0 && begin[length - 1] == '\r') --length;
  return std::string_view(begin, std::min(length, kShortStringCapacity));
}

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
  if (position_ < filled_) {
    const char* begin = buffer_.data() + position_;
    const void* newline = std::memchr(begin, '\n', filled_ - position_);
    if (newline != nullptr) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - begin);
      position_ += length + 1;
      line = LineText(begin, length);
      return true;
    }
  }
  return NextAcrossBlocks(line);
}

bool SourceLines::NextAcrossBlocks(std::string_view& line) {
  // One character beyond the capacity is kept, so that a CR before the LF can still be told
  // apart from the 256th character of a long line.
  constexpr std::size_t kKept = kShortStringCapacity + 1;
  carried_.clear();
  bool any = false;
  while (position_ < filled_ || Fill()) {
    const char* begin = buffer_.data() + position_;
    std::size_t left = filled_ - position_;
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', left));
    std::size_t taken = newline != nullptr ? static_cast<std::size_t>(newline - begin) : left;
    any = true;
    position_ += taken;
    if (carried_.size() < kKept) carried_.append(begin, std::min(taken, kKept - carried_.size()));
    if (newline != nullptr) {
      ++position_;
      break;
    }
  }
  line = LineText(carried_.data(), carried_.size());
  return any;
}

}  // namespace kevo
