#include "platform/console/snoop_channel.h"

#include <unistd.h>

#include <charconv>

#include "platform/environment.h"

namespace kevo {
namespace {

constexpr std::string_view kSocketPrefix = "node";

}  // namespace

std::string SnoopRunDirectory(const Environment& environment) {
  std::optional<std::string> named = environment.Get("KEVO_RUN_DIR");
  if (named && !named->empty()) return *named;
  return "/tmp/kevo-" + std::to_string(::geteuid());
}

std::string NodeSocketPath(std::string_view run_directory, int node) {
  std::string path(run_directory);
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(kSocketPrefix) + std::to_string(node);
}

std::optional<int> NodeOfSocketName(std::string_view name) {
  if (!name.starts_with(kSocketPrefix)) return std::nullopt;
  name.remove_prefix(kSocketPrefix.size());
  int node = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), node);
  if (error != std::errc() || end != name.data() + name.size() || node < 1 || node > 255) {
    return std::nullopt;
  }
  return node;
}

std::string EncodeScreenFrame(const ScreenGrid& grid, ScreenPosition cursor) {
  std::string frame;
  frame.reserve(kScreenFrameSize);
  frame += kScreenMessage;
  frame += static_cast<char>(cursor.column);
  frame += static_cast<char>(cursor.row);
  for (const Cell& cell : grid.Cells()) {
    frame += static_cast<char>(cell.character);
    frame += static_cast<char>(cell.attribute);
  }
  return frame;
}

bool ScreenFrameReader::Feed(std::string_view bytes) {
  partial_ += bytes;
  std::size_t at = 0;
  for (; partial_.size() - at >= kScreenFrameSize; at += kScreenFrameSize) {
    std::string_view frame = std::string_view(partial_).substr(at, kScreenFrameSize);
    if (frame[0] != kScreenMessage) return false;
    cursor_ = {static_cast<std::uint8_t>(frame[1]), static_cast<std::uint8_t>(frame[2])};
    std::span<Cell> cells = grid_.Cells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      cells[i] = {static_cast<std::uint8_t>(frame[3 + 2 * i]),
                  static_cast<std::uint8_t>(frame[4 + 2 * i])};
    }
    fresh_ = true;
  }
  partial_.erase(0, at);
  return partial_.empty() || partial_[0] == kScreenMessage;
}

bool ScreenFrameReader::Take(ScreenGrid& grid, ScreenPosition& cursor) {
  if (!fresh_) return false;
  fresh_ = false;
  grid = grid_;
  cursor = cursor_;
  return true;
}

}  // namespace kevo
