// kevo-snoop: the sysop's live view of the doors running on a BBS's nodes.
//
//   kevo-snoop --list             the nodes with a running door, their callers and what they do
//   kevo-snoop [--watch] NODE     attach to the door on NODE: its local screen in this terminal,
//                                 this keyboard as its local keyboard (not with --watch); Ctrl-]
//                                 detaches
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/environment.h"
#include "tools/snoop/node_list.h"
#include "tools/snoop/viewer.h"

namespace {

constexpr std::string_view kUsage =
    "usage: kevo-snoop --list\n"
    "       kevo-snoop [--watch] NODE\n";

int Usage() {
  std::fputs(kUsage.data(), stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kevo;
  ProcessEnvironment environment;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && arguments[0] == "--list") return ListNodes(environment, stdout);
  bool watch = false;
  std::optional<std::uint8_t> node;
  for (std::string_view argument : arguments) {
    if (argument == "--watch" && !watch) {
      watch = true;
    } else if (!node) {
      node = DecimalNumber<std::uint8_t>(argument);
      if (!node || *node == 0) return Usage();
    } else {
      return Usage();
    }
  }
  if (!node) return Usage();
  return AttachToNode(environment, *node, watch);
}
