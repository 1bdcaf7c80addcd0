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

#include "kit/call/bbs_configuration.h"
#include "kit/call/node_files.h"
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
  std::fprintf(out, "%-5s %-35s %s\n", "Node", "Caller", "Doing");
  for (int node : nodes) {
    NodeOnline on = bbs ? WhoIsOn(files, *bbs, static_cast<std::uint8_t>(node)) : NodeOnline{};
    std::fprintf(out, "%-5d %-35s %s\n", node, on.caller.c_str(), on.doing.c_str());
  }
  if (!bbs) {
    std::fprintf(out, "(no BBS here: run in the BBS system directory or set RA to show callers)\n");
  }
  return 0;
}

}  // namespace kevo
