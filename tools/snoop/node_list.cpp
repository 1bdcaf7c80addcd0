#include "tools/snoop/node_list.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/command_line.h"
#include "common/text.h"
#include "kit/call/bbs_configuration.h"
#include "kit/call/node_files.h"
#include "platform/console/plain_console.h"
#include "platform/console/snoop_channel.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace kevo {
namespace {

// A door listens on the socket: a connection is taken (and closed again at once).
bool Listening(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool live = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return live;
}

// One line of the list, its texts (from the BBS's files, cp437) shown as the console shows them.
// The caller's column is as wide as the longest name; what the caller does goes on over lines
// of its own in its column where it is too long for the line.
std::string ListLine(std::string_view node, std::string_view caller, std::size_t caller_width,
                     std::string_view doing) {
  constexpr std::size_t kNodeWidth = 5;
  std::string line = PadRightSpaces(node, kNodeWidth) + " " +
                     PadRightSpaces(caller, static_cast<std::uint8_t>(caller_width)) + " " +
                     std::string(doing);
  return Cp437ForConsole(WrapText(line, kConsoleColumns, kNodeWidth + 1 + caller_width + 1));
}

}  // namespace

std::vector<int> LiveNodes(const std::string& run_directory) {
  std::vector<int> nodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(run_directory, error)) {
    std::optional<int> node = NodeOfSocketName(entry.path().filename().string());
    if (node && entry.is_socket(error) && Listening(entry.path().string())) nodes.push_back(*node);
  }
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

int ListNodes(Environment& environment, std::FILE* out) {
  const std::string directory = SnoopRunDirectory(environment);
  const std::vector<int> nodes = LiveNodes(directory);
  if (nodes.empty()) {
    std::fprintf(out, "No door is running (run directory %s).\n", directory.c_str());
    return 0;
  }
  PosixFiles files(environment);
  std::string start_directory = files.CurrentDirectory();
  if (start_directory.back() != '/') start_directory += '/';
  const std::optional<ConfigRa> bbs =
      FindConfigRa(files, start_directory, environment.Get("RA").value_or(""));
  std::vector<NodeOnline> online;
  std::size_t caller_width = std::string_view("Caller").size();
  for (int node : nodes) {
    online.push_back(bbs ? WhoIsOn(files, *bbs, static_cast<std::uint8_t>(node)) : NodeOnline{});
    caller_width = std::max(caller_width, online.back().caller.size());
  }
  std::fputs(ListLine("Node", "Caller", caller_width, "Doing").c_str(), out);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::fputs(
        ListLine(std::to_string(nodes[i]), online[i].caller, caller_width, online[i].doing).c_str(),
        out);
  }
  if (!bbs) {
    std::fprintf(out, "(no BBS here: run in the BBS system directory or set RA to show callers)\n");
  }
  return 0;
}

}  // namespace kevo
