// Random command lines with a random caller name and COMSPEC: the codes are expanded and the line
// split into the program and its words. The line keeps its capacity, the program and the words
// hold no blank, and a line without "*" comes out as it went in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "kit/call/exit_info.h"
#include "kit/call/shell.h"
#include "tests/fakes/fake_kit.h"

namespace {

// The next part of the input, up to a line feed.
std::string_view TakePart(std::string_view& input) {
  std::size_t end = input.find('\n');
  std::string_view part = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return part;
}

bool HasBlank(std::string_view text) {
  for (char c : text) {
    if (kevo::IsBlank(c)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kevo::FakeKit fake;
  kevo::Kit& kit = fake.kit;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  kit.exit_info.SetUserName(TakePart(input));
  fake.environment.Set("COMSPEC", std::string(TakePart(input)));
  const std::string_view line = input;

  const kevo::ExpandedCommand expanded = kevo::ExpandCommandCodes(kit, line);
  if (expanded.line.size() > kevo::kShortStringCapacity) __builtin_trap();
  if (line.find('*') == std::string_view::npos &&
      expanded.line != kevo::CutTo(line, kevo::kShortStringCapacity)) {
    __builtin_trap();
  }
  const kevo::CommandSplit split = kevo::SplitCommandLine(expanded.line);
  if (split.program.find(' ') != std::string::npos) __builtin_trap();
  for (const std::string& word : kevo::ParameterWords(split.parameters)) {
    if (word.empty() || HasBlank(word)) __builtin_trap();
  }
  return 0;
}
