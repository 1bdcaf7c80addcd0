// kevo-snoop: the sysop's live view of the doors running on a BBS's nodes.
//
//   kevo-snoop --list             the nodes with a running door, their callers and what they do
//   kevo-snoop [--watch] NODE     attach to the door on NODE: its local screen in this terminal,
//                                 this keyboard as its local keyboard (not with --watch); Ctrl-]
//                                 detaches
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/text.h"
#include "platform/environment.h"
#include "tools/snoop/node_list.h"
#include "tools/snoop/viewer.h"

namespace {

constexpr std::array<std::string_view, 2> kForms = {"--list", "[--watch] NODE"};
constexpr std::array<kevo::OptionSummary, 2> kOptions = {{
    {"--list", "list the nodes with a running door, their callers and what they do"},
    {"--watch", "watch the node's screen without sending keys"},
}};
constexpr kevo::ProgramSummary kProgram{
    "kevo-snoop", kForms,
    "Shows the local screen of the door running on a node in this terminal and, unless only "
    "watching, makes this keyboard the door's local keyboard; Ctrl-] detaches.",
    kOptions};

int Usage() {
  return kevo::RefuseArguments(kProgram, "give --list, or a node number");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kevo;
  ProcessEnvironment environment;
  const std::vector<std::string> all(argv + 1, argv + argc);
  if (std::optional<int> answered = AnswerStandardOptions(kProgram, all)) return *answered;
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
