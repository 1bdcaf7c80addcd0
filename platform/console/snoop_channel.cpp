#include "platform/console/snoop_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/environment.h"
#include "platform/own_directory.h"

namespace kevo {
namespace {

constexpr std::string_view kNodeSeparator = ".node";
constexpr std::size_t kMostTextSize = 255;

bool NameByte(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
}

std::string_view LastComponent(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const std::size_t slash = path.find_last_of("/\\:");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void AppendText(std::string& message, std::string_view text) {
  text = text.substr(0, kMostTextSize);
  message += static_cast<char>(text.size());
  message += text;
}

// One text of an info message at the front of the bytes, taken off them.
std::optional<std::string> TakeText(std::string_view& bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::size_t size = static_cast<std::uint8_t>(bytes.front());
  if (bytes.size() < 1 + size) return std::nullopt;
  std::string text(bytes.substr(1, size));
  bytes.remove_prefix(1 + size);
  return text;
}

}  // namespace

std::string SnoopRunDirectory(const Environment& environment) {
  std::optional<std::string> named = environment.Get("KEVO_RUN_DIR");
  if (named && !named->empty()) return *named;
  return "/tmp/kevo-" + std::to_string(::geteuid());
}

std::optional<std::string> RunDirectoryDistrust(const std::string& directory, uid_t owner) {
  std::optional<std::string> distrust = OwnDirectoryDistrust(directory, owner, OthersMay::kNothing);
  if (!distrust) return std::nullopt;
  return "the run directory " + directory + " " + *distrust;
}

std::string InstallationName(const Environment& environment, std::string_view system_directory) {
  const std::optional<std::string> named = environment.Get("KEVO_INSTALLATION");
  std::string name(named && !named->empty() ? std::string_view(*named)
                                            : LastComponent(system_directory));
  if (name.size() > kInstallationNameSize) name.resize(kInstallationNameSize);
  std::replace_if(
      name.begin(), name.end(), [](char byte) { return !NameByte(byte); }, '_');
  return name.empty() ? "bbs" : name;
}

std::string NodeSocketPath(std::string_view run_directory, const NodeSocketName& name) {
  std::string path(run_directory);
  if (path.empty() || path.back() != '/') path += '/';
  return path + name.installation + std::string(kNodeSeparator) + std::to_string(name.node);
}

std::optional<NodeSocketName> ParseNodeSocketName(std::string_view file_name) {
  const std::size_t separator = file_name.rfind(kNodeSeparator);
  if (separator == std::string_view::npos || separator == 0 || separator > kInstallationNameSize) {
    return std::nullopt;
  }
  const std::string_view installation = file_name.substr(0, separator);
  if (!std::all_of(installation.begin(), installation.end(), NameByte)) return std::nullopt;
  const std::string_view number = file_name.substr(separator + kNodeSeparator.size());
  int node = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), node);
  if (error != std::errc() || end != number.data() + number.size() || node < 1 || node > 255) {
    return std::nullopt;
  }
  return NodeSocketName{std::string(installation), node};
}

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::optional<uid_t> PeerUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
  return peer.uid;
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

std::string EncodeNodeActivity(const NodeActivity& activity) {
  std::string message(1, kInfoMessage);
  AppendText(message, activity.caller);
  AppendText(message, activity.doing);
  return message;
}

std::optional<NodeActivity> DecodeNodeActivity(std::string_view bytes) {
  if (bytes.empty() || bytes.front() != kInfoMessage) return std::nullopt;
  bytes.remove_prefix(1);
  std::optional<std::string> caller = TakeText(bytes);
  std::optional<std::string> doing = caller ? TakeText(bytes) : std::nullopt;
  if (!doing || !bytes.empty()) return std::nullopt;
  return NodeActivity{std::move(*caller), std::move(*doing)};
}

}  // namespace kevo
