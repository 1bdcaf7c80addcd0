#include "tools/snoop/node_list.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "common/program_end.h"
#include "kit/call/bbs_configuration.h"
#include "kit/call/node_files.h"
#include "kit/io/output_sink.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console/snoop_channel.h"
#include "platform/files.h"
#include "platform/link/caller_link.h"
#include "platform/multitasker.h"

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

// The BBS's messages while it is looked for go nowhere: the list says what it found.
class Silence : public OutputSink {
 public:
  void Write(std::string_view) override {}
};

// The who-is-online files of the BBS in the current directory or RA; nothing when there is none.
class WhoIsOnline {
 public:
  explicit WhoIsOnline(Environment& environment)
      : files_(environment),
        links_(MakePosixCallerLinks(environment)),
        kit_(Ports{clock_, files_, environment, multitasker_, *links_, console_}) {
    kit_.standard_output = &silence_;
    kit_.state.StartDirectory = files_.CurrentDirectory();
    if (kit_.state.StartDirectory.back() != '/') kit_.state.StartDirectory += '/';
    try {
      kit_.bbs_configuration.DetectBbs();
      found_ = kit_.bbs_configuration.BbsDetected;
    } catch (const ProgramEnd&) {
    } catch (const FatalError&) {
    }
  }
  bool Found() const { return found_; }
  NodeOnline Node(int node) { return kit_.node_files.WhoIsOn(static_cast<std::uint8_t>(node)); }

 private:
  SystemClock clock_;
  PosixFiles files_;
  PollMultitasker multitasker_;
  std::unique_ptr<CallerLinks> links_;
  HeadlessConsole console_;
  Silence silence_;
  Kit kit_;
  bool found_ = false;
};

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
  WhoIsOnline online(environment);
  std::fprintf(out, "%-5s %-35s %s\n", "Node", "Caller", "Doing");
  for (int node : nodes) {
    NodeOnline on = online.Found() ? online.Node(node) : NodeOnline{};
    std::fprintf(out, "%-5d %-35s %s\n", node, on.caller.c_str(), on.doing.c_str());
  }
  if (!online.Found()) {
    std::fprintf(out, "(no BBS here: run in the BBS system directory or set RA to show callers)\n");
  }
  return 0;
}

}  // namespace kevo
