/*
 * Checks the console texts and the option scan against one made-up program whose forms and options
 * are constants. The scan runs as a table of argument lists, with temporary files standing in for
 * standard output and standard error; the text builders are compared directly as strings. The
 * expected columns and line breaks follow from the lengths of the constants, so a change to those
 * can change the expectations.
 */
#include "common/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace kevo {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::array<std::string_view, 2> kForms = {
    "[--state DIR] [--telnet] DROPFILE -- PROGRAM [ARGUMENTS...]",
    "--list",
};
// "--state DIR" is the one option that takes a value, which the skipping case needs, and also the
// longest name, which puts the summaries at column 15. Its line is 15 + 61 = 76 characters, so it
// still fits the console unbroken.
constexpr std::array<OptionSummary, 3> kOptions = {{
    {"--state DIR", "where the program keeps what it makes, a directory of its own"},
    {"--telnet", "speak telnet on the caller's link"},
    {"--list", "list the nodes"},
}};
constexpr ProgramSummary kProgram{"kevo-try", kForms, "Tries the options of the command line.",
                                  kOptions};

// What a stream got.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  std::FILE* File() { return file_; }
  // The rewind is needed between writing and reading the same stream, and it makes each call
  // return everything from the start.
  std::string Text() {
    std::rewind(file_);
    std::string text;
    // `c` is an int so that EOF stays distinct from a 0xFF byte.
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* file_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An empty `out` or `err` means that the stream must get nothing at all.
struct OptionsCase {
  std::vector<std::string> arguments;
  std::optional<int> code;
  std::string out;  // the start of what standard output gets
  std::string err;  // the start of what standard error gets
};

TEST(StandardOptionsTest, HelpAndVersionAreAnsweredUnknownOptionsRefusedTheRestLeftAlone) {
  const std::vector<OptionsCase> cases = {
      {{"--help"}, 0, "Usage: kevo-try [--state DIR]", ""},
      {{"DROPFILE", "--version"}, 0, "kevo-try (KEVO) ", ""},
      {{"--telnet", "--verbose"}, 2, "", "kevo-try: unknown option --verbose\nUsage: kevo-try"},
      {{"-x"}, 2, "", "kevo-try: unknown option -x\n"},
      // The value of an option is not one, and nothing after "--" belongs to the program.
      {{"--state", "--help", "DROPFILE"}, std::nullopt, "", ""},
      {{"DROPFILE", "--", "bmuffin", "--help", "-x"}, std::nullopt, "", ""},
      {{"-", "DROPFILE"}, std::nullopt, "", ""},
      {{}, std::nullopt, "", ""},
  };
  for (const OptionsCase& c : cases) {
    Capture out, err;
    EXPECT_EQ(AnswerStandardOptions(kProgram, c.arguments, out.File(), err.File()), c.code)
        << ::testing::PrintToString(c.arguments);
    EXPECT_THAT(out.Text(), StartsWith(c.out)) << ::testing::PrintToString(c.arguments);
    EXPECT_THAT(err.Text(), StartsWith(c.err)) << ::testing::PrintToString(c.arguments);
    // StartsWith("") matches any text, so silence has to be checked separately.
    if (c.out.empty()) {
      EXPECT_EQ(out.Text(), "");
    }
    if (c.err.empty()) {
      EXPECT_EQ(err.Text(), "");
    }
  }
}

TEST(StandardOptionsTest, TheHelpHasEveryFormAndOptionOnLinesThatFitTheConsole) {
  const std::string help = HelpText(kProgram);
  for (const std::string& line : Lines(help)) {
    EXPECT_LE(line.size(), kConsoleColumns) << line;
  }
  // The seven spaces take the place of "Usage: ", which only the first form carries.
  EXPECT_THAT(Lines(help), ::testing::Contains("       kevo-try --list"));
  for (std::string_view option : {"--state DIR", "--telnet", "--list", "--help", "--version"}) {
    // The line end and two spaces before the name tie the match to the option list, as the usage
    // above it names some of the same options.
    EXPECT_THAT(help, HasSubstr("\n  " + std::string(option) + " ")) << option;
  }
  EXPECT_THAT(help, HasSubstr("\nTries the options of the command line.\n"));
  // The summaries line up in one column after the longest option.
  EXPECT_THAT(help, HasSubstr("\n  --telnet     speak telnet on the caller's link\n"));
  EXPECT_THAT(help, HasSubstr("\n  --version    print the version and exit\n"));
}

TEST(StandardOptionsTest, TheVersionNamesTheKitAndADoorsOwnVersion) {
  EXPECT_EQ(VersionText("bm_comp"), "bm_comp (KEVO) " + std::string(KEVO_VERSION) + "\n");
  EXPECT_EQ(VersionText("wall", "2.1"), "wall 2.1 (KEVO " + std::string(KEVO_VERSION) + ")\n");
}

TEST(WrapTextTest, BreaksAtSpacesIndentsTheLinesAfterTheFirstAndKeepsLineEnds) {
  EXPECT_EQ(WrapText("one two three four", 9), "one two\nthree\nfour\n");
  EXPECT_EQ(WrapText("one two three four", 9, 2), "one two\n  three\n  four\n");
  // The long word is over the width but is not cut, and "b" cannot join it.
  EXPECT_EQ(WrapText("a unbreakableword b", 6), "a\nunbreakableword\nb\n");
  // The line's own two spaces are added to the indent of 4, which makes 6; the blank line gets no
  // indent.
  EXPECT_EQ(WrapText("first\n  second line\n\nlast", 80, 4),
            "first\n      second line\n\n    last\n");
  // 7 + 1 + 3 is exactly 11, and a line may fill the width.
  EXPECT_EQ(WrapText("exactly ten", 11), "exactly ten\n");
  EXPECT_EQ(WrapText("  --opt   its summary", 80), "  --opt   its summary\n");
}

}  // namespace
}  // namespace kevo
