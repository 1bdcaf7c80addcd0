// kevo-snoop: the sysop's live view of the doors running on a BBS's nodes.
//
//   kevo-snoop --list               the nodes with a running door, their BBS, callers and what
//                                   they do
//   kevo-snoop [--watch] [BBS:]NODE attach to the door on NODE (of the BBS installation BBS, when
//                                   the doors of several run on that node): its local screen in
//                                   this terminal, this keyboard as its local keyboard (not with
//                                   --watch); Ctrl-] detaches
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "tools/snoop/node_list.h"
#include "tools/snoop/viewer.h"

namespace {

constexpr std::array<std::string_view, 2> kForms = {"--list", "[--watch] [BBS:]NODE"};
constexpr std::array<kevo::OptionSummary, 2> kOptions = {{
    {"--list", "list the nodes with a running door, their BBS, callers and what they do"},
    {"--watch", "watch the node's screen without sending keys"},
}};
constexpr kevo::ProgramSummary kProgram{
    "kevo-snoop", kForms,
    "Shows the local screen of the door running on a node (of the BBS named before a colon, when "
    "doors of several BBSes run on that node) in this terminal and, unless only watching, makes "
    "this keyboard the door's local keyboard; Ctrl-] detaches.",
    kOptions};

int Usage() {
  return kevo::RefuseArguments(kProgram, "give --list, or a node number");
}

// "2" or "demo:2".
std::optional<kevo::NodeTarget> ParseTarget(std::string_view argument) {
  kevo::NodeTarget target;
  if (const std::size_t colon = argument.find(':'); colon != std::string_view::npos) {
    target.installation = argument.substr(0, colon);
    argument.remove_prefix(colon + 1);
    if (target.installation.empty()) return std::nullopt;
  }
  std::optional<std::uint8_t> node = kevo::DecimalNumber<std::uint8_t>(argument);
  if (!node || *node == 0) return std::nullopt;
  target.node = *node;
  return target;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kevo;
  ProcessEnvironment environment;
  const std::vector<std::string> all(argv + 1, argv + argc);
  if (std::optional<int> answered = AnswerStandardOptions(kProgram, all)) return *answered;
  SystemClock clock;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && arguments[0] == "--list") {
    return ListNodes(environment, clock, stdout, stderr);
  }
  bool watch = false;
  std::optional<NodeTarget> target;
  for (std::string_view argument : arguments) {
    if (argument == "--watch" && !watch) {
      watch = true;
    } else if (!target) {
      target = ParseTarget(argument);
      if (!target) return Usage();
    } else {
      return Usage();
    }
  }
  if (!target) return Usage();
  return AttachToNode(environment, clock, *target, watch);
}
