// What every program of the project does the same way on its command line and its console:
// --help prints the usage, a line on what the program is for and one line per option on standard
// output, --version prints the program's name and the project's version, both with exit code 0;
// an option that the program does not know is refused on standard error, with the usage, with
// exit code 2. Console messages are broken at spaces to fit 80 columns.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kevo {

inline constexpr int kUsageExitCode = 2;
inline constexpr std::size_t kConsoleColumns = 80;

struct OptionSummary {
  std::string_view option;   // its name and the name of its value, if it takes one: "--state DIR"
  std::string_view summary;  // a few words, lower case, no full stop
};

struct ProgramSummary {
  std::string_view name;                    // as it is installed: "kevo-door"
  std::span<const std::string_view> forms;  // each way to call it, after the name
  std::string_view purpose;                 // one sentence
  std::span<const OptionSummary> options;   // --help and --version come after them
};

// "Usage: NAME FORM", one line per form (a long one goes on indented under the first).
std::string UsageText(const ProgramSummary& program);
std::string HelpText(const ProgramSummary& program);
// "NAME (KEVO) VERSION" for the project's own programs; "NAME DOOR_VERSION (KEVO VERSION)" for a
// door built on the kit that has a version of its own.
std::string VersionText(std::string_view name, std::string_view door_version = {});

// Looks through the arguments up to a "--" for --help, --version and options the program does not
// know (an argument that begins with '-', other than "-" alone and the program's own options; an
// option that takes a value takes the argument after it). Returns the exit code once it has
// answered or refused one, writing to `out` or `err`; nothing when the program goes on.
std::optional<int> AnswerStandardOptions(const ProgramSummary& program,
                                         std::span<const std::string> arguments,
                                         std::FILE* out = stdout, std::FILE* err = stderr);

// Writes "NAME: problem" and the usage to `err`; returns kUsageExitCode.
int RefuseArguments(const ProgramSummary& program, std::string_view problem,
                    std::FILE* err = stderr);

// The text broken at its spaces into lines of at most `width` columns (a word longer than that
// stands alone on its line), each ended by '\n', every line after the first indented by `indent`
// spaces. Line ends in the text are kept, and each line after one is indented too.
std::string WrapText(std::string_view text, std::size_t width = kConsoleColumns,
                     std::size_t indent = 0);

}  // namespace kevo
