/*
 * Builds the usage, help and version texts as whole strings and scans a program's arguments for
 * the cases that call for one of them. WrapText cuts a text at its line ends and hands each line
 * to WrapLine; the usage and the help choose the indent so that a continued line stands under the
 * text it belongs to. AnswerStandardOptions replies with these texts and leaves a refusal to
 * RefuseArguments. Nothing is kept between calls.
 */
#include "common/command_line.h"

#include <algorithm>
#include <array>

namespace kevo {
namespace {

// These entries only feed the help. AnswerStandardOptions compares the two names itself, so an
// entry added here without a branch there would be listed and yet refused as unknown.
constexpr std::array<OptionSummary, 2> kStandardOptions = {{
    {"--help", "print this help and exit"},
    {"--version", "print the version and exit"},
}};

constexpr std::string_view kUsagePrefix = "Usage: ";

// The option's name without the name of its value.
std::string_view OptionName(std::string_view option) {
  return option.substr(0, option.find(' '));
}

bool TakesValue(std::string_view option) {
  return option.find(' ') != std::string_view::npos;
}

// The whole argument has to equal the name: "--state DIR" is found by "--state", not by
// "--state=x".
const OptionSummary* FindOption(const ProgramSummary& program, std::string_view name) {
  for (const OptionSummary& option : program.options) {
    if (OptionName(option.option) == name) return &option;
  }
  return nullptr;
}

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// One line of the text, which begins with `margin`: broken at its spaces to the width, the
// lines it goes on to indented. The spaces between words stay as they are, except where the
// line is broken.
void WrapLine(std::string_view line, std::size_t width, std::size_t margin, std::size_t indent,
              std::string& wrapped) {
  if (line.find_first_not_of(' ') == std::string_view::npos) {
    wrapped += '\n';
    return;
  }
  std::string current(margin, ' ');
  bool has_word = false;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t word_start = std::min(line.find_first_not_of(' ', at), line.size());
    const std::size_t word_end = std::min(line.find(' ', word_start), line.size());
    const std::string_view gap = line.substr(at, word_start - at);
    const std::string_view word = line.substr(word_start, word_end - word_start);
    at = word_end;
    // Only trailing spaces were left; they are dropped.
    if (word.empty()) break;
    // The first word is taken whatever its length, so an overlong one leaves no blank line before
    // it. With width 9 and indent 2, "one two" (7) would grow to 13 with " three", so it is
    // written out and "  three" begins the next line without the gap.
    if (has_word && current.size() + gap.size() + word.size() > width) {
      wrapped += current + '\n';
      current.assign(indent, ' ');
    } else {
      current += gap;
    }
    current += word;
    has_word = true;
  }
  wrapped += current + '\n';
}

}  // namespace

std::string WrapText(std::string_view text, std::size_t width, std::size_t indent) {
  std::string wrapped;
  for (std::size_t margin = 0; !text.empty(); margin = indent) {
    std::size_t end = std::min(text.find('\n'), text.size());
    WrapLine(text.substr(0, end), width, margin, indent, wrapped);
    // The last line may lack a '\n', and end + 1 would then pass the end of the text.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return wrapped;
}

std::string UsageText(const ProgramSummary& program) {
  std::string usage;
  bool first = true;
  for (std::string_view form : program.forms) {
    std::string prefix = first ? std::string(kUsagePrefix) : std::string(kUsagePrefix.size(), ' ');
    prefix += program.name;
    usage += WrapText(prefix + " " + std::string(form), kConsoleColumns, prefix.size() + 1);
    first = false;
  }
  return usage;
}

std::string HelpText(const ProgramSummary& program) {
  std::string help = UsageText(program) + WrapText(program.purpose) + "\nOptions:\n";
  std::size_t width = 0;
  for (const OptionSummary& option : program.options) width = std::max(width, option.option.size());
  for (const OptionSummary& option : kStandardOptions)
    width = std::max(width, option.option.size());
  // The width covers both lists, so the padding in `add` cannot go below zero: "--state DIR" (11)
  // gives column 15, and "  --telnet" gets 5 spaces.
  const std::size_t summary_column = 2 + width + 2;
  auto add = [&](const OptionSummary& option) {
    std::string line = "  " + std::string(option.option);
    line.append(summary_column - line.size(), ' ');
    help += WrapText(line + std::string(option.summary), kConsoleColumns, summary_column);
  };
  for (const OptionSummary& option : program.options) add(option);
  for (const OptionSummary& option : kStandardOptions) add(option);
  return help;
}

std::string VersionText(std::string_view name, std::string_view door_version) {
  if (door_version.empty()) return std::string(name) + " (KEVO) " + KEVO_VERSION + "\n";
  return std::string(name) + " " + std::string(door_version) + " (KEVO " + KEVO_VERSION + ")\n";
}

int RefuseArguments(const ProgramSummary& program, std::string_view problem, std::FILE* err) {
  Write(err, WrapText(std::string(program.name) + ": " + std::string(problem)) +
                 UsageText(program) + "(" + std::string(program.name) +
                 " --help lists the options)\n");
  return kUsageExitCode;
}

std::optional<int> AnswerStandardOptions(const ProgramSummary& program,
                                         std::span<const std::string> arguments, std::FILE* out,
                                         std::FILE* err) {
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (argument == "--") break;
    // The first argument that calls for an answer decides: an unknown option before --help is
    // refused, one after it is not seen.
    if (argument == "--help") {
      Write(out, HelpText(program));
      return 0;
    }
    if (argument == "--version") {
      Write(out, VersionText(program.name));
      return 0;
    }
    // The size test comes first, so front() never meets an empty argument.
    if (argument.size() < 2 || argument.front() != '-') continue;
    const OptionSummary* option = FindOption(program, argument);
    if (option == nullptr) return RefuseArguments(program, "unknown option " + argument, err);
    // A missing value just ends the loop; it is not refused here.
    if (TakesValue(option->option)) ++at;
  }
  return std::nullopt;
}

}  // namespace kevo
