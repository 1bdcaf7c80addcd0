/*
 * Runs display files through a kit on fakes and checks which file is picked, what reaches the
 * output, which keys are consumed and what result comes back. The fixture lays out a scratch
 * directory for each search place and records every write, so a test places files, feeds keys,
 * calls Show and then reads the recording. The paging tests add a long file and tell prompt writes
 * from file text. PageCounter and DisplayedLength are also tested directly, by counting the
 * characters that fit and the bytes that are shown.
 */
#include "kit/call/display_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/io/text_device.h"
#include "kit/kit.h"
#include "platform/files.h"
#include "tests/fakes/case_name.h"
#include "tests/fakes/fake_kit.h"
#include "tests/fakes/recorded_output.h"

namespace kevo {
namespace {

class DisplayFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* directory : {"lang", "program", "node", "config"}) {
      fake.directory.MakeDirectory(directory);
    }
    // The search cases expect files in "node" to be found as files of the current directory, so
    // the change must succeed before anything else is set up.
    ASSERT_EQ(fake.files.ChangeDirectory(fake.directory.Path("node")), 0);
    // The program directory is kept with its trailing slash, because the kit appends file names to
    // it directly.
    kit.state.ProgramDirectory = fake.directory.Path("program") + "/";
    kit.language.Record.SetLanguageTextPath(fake.directory.Path("lang"));
    kit.config_ra.SetDisplayPath(fake.directory.Path("config"));
    // A local call of a started kit: keys come from the sysop's keyboard through the key buffers.
    kit.state.KitStarted = true;
    kit.state.LocalCall = true;
    kit.standard_output = &output;
  }

  void Caller(bool ansi, bool avatar, bool rip = false) {
    kit.state.UseAnsi = ansi;
    kit.state.UseAvatar = avatar;
    kit.exit_info.SetRipMode(rip);
  }

  // Each file holds its own name, so the output tells which one was shown.
  void Place(const std::string& name) { fake.directory.WriteFile(name, name); }

  // The defaults give the plainest display: no stop keys and, with option 0, no pauses.
  std::uint8_t Show(std::string_view name, std::string_view stop_keys = "",
                    std::uint8_t option = 0) {
    return kit.display_files.ShowDisplayFile(name, stop_keys, option);
  }

  FakeKit fake;
  // Bound to the kit inside fake, so fake has to be declared first.
  Kit& kit = fake.kit;
  RecordedOutput output;
};

// One row of the search table: what the caller's terminal can do, the files that exist, and the
// path of the file expected to be shown. As Place writes a file's path into it, that path is also
// the expected output.
struct SearchCase {
  const char* what;
  bool ansi, avatar, rip;
  std::vector<std::string> files;
  std::string shown;  // empty: nothing found
};

class DisplayFileSearchTest : public DisplayFilesTest,
                              public testing::WithParamInterface<SearchCase> {};

TEST_P(DisplayFileSearchTest, PicksTheVariantAndPlace) {
  const SearchCase& c = GetParam();
  Caller(c.ansi, c.avatar, c.rip);
  for (const std::string& file : c.files) Place(file);
  std::uint8_t result = Show("Menu");
  if (c.shown.empty()) {
    EXPECT_EQ(result, kDisplayNotFound);
    EXPECT_EQ(output.text(), "");
  } else {
    EXPECT_EQ(result, kDisplayShown);
    EXPECT_EQ(output.text(), c.shown);
  }
  // The flag must be down again whether or not a file was found; left up, it would make the next
  // display count as nested.
  EXPECT_FALSE(kit.display_files.Displaying);
}

// The place outranks the variant: an ANSI caller with node/Menu.ASC and config/Menu.ANS gets the
// ASC file, because the current directory is searched before the BBS's. A variant that the caller
// cannot use is passed over, so a caller with AVATAR only skips program/Menu.ANS and ends at
// config/Menu.ASC.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayFileSearchTest,
    testing::Values(
        SearchCase{"kvo before ans",
                   true,
                   false,
                   false,
                   {"lang/Menu.KVO", "lang/Menu.ANS"},
                   "lang/Menu.KVO"},
        SearchCase{"plain caller takes asc over kvo",
                   false,
                   false,
                   false,
                   {"lang/Menu.KVO", "lang/Menu.ASC"},
                   "lang/Menu.ASC"},
        SearchCase{
            "plain caller, only kvo in the language", false, false, false, {"lang/Menu.KVO"}, ""},
        SearchCase{"plain caller, kvo in the language, asc in the program directory",
                   false,
                   false,
                   false,
                   {"lang/Menu.KVO", "program/Menu.ASC"},
                   "program/Menu.ASC"},
        SearchCase{"rip wins over kvo",
                   true,
                   false,
                   true,
                   {"lang/Menu.KVO", "lang/Menu.RIP"},
                   "lang/Menu.RIP"},
        SearchCase{"avatar before ansi",
                   true,
                   true,
                   false,
                   {"lang/Menu.ANS", "lang/Menu.AVT"},
                   "lang/Menu.AVT"},
        SearchCase{"ansi only when the caller has it",
                   false,
                   true,
                   false,
                   {"program/Menu.ANS", "config/Menu.ASC"},
                   "config/Menu.ASC"},
        SearchCase{"program directory before the current one",
                   true,
                   false,
                   false,
                   {"program/Menu.ANS", "node/Menu.ANS"},
                   "program/Menu.ANS"},
        SearchCase{"current directory before the BBS's",
                   true,
                   false,
                   false,
                   {"node/Menu.ASC", "config/Menu.ANS"},
                   "node/Menu.ASC"},
        SearchCase{"the bare name last", true, false, false, {"node/Menu"}, "node/Menu"}),
    NamedByWhat());

// The two files placed first are decoys: neither the program directory nor an added ".ANS" is
// tried for a name that already has an extension. Only the exact name in the current directory
// opens.
TEST_F(DisplayFilesTest, ANameWithAnExtensionIsOpenedAsItStands) {
  Caller(true, false);
  Place("program/Welcome.TXT");
  Place("node/Welcome.TXT.ANS");
  EXPECT_EQ(Show("Welcome.TXT"), kDisplayNotFound);
  Place("node/Welcome.TXT");
  EXPECT_EQ(Show("Welcome.TXT"), kDisplayShown);
  EXPECT_EQ(output.text(), "node/Welcome.TXT");
}

std::string Lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

class MorePromptTest : public DisplayFilesTest {
 protected:
  void SetUp() override {
    DisplayFilesTest::SetUp();
    Caller(true, false);
    kit.exit_info.SetScreenLength(24);
    fake.directory.WriteFile("node/Long.ASC", Lines(1, 60));
  }

  // How many times the prompt was shown, and the text written outside the prompts.
  int Prompts() const {
    int prompts = 0;
    // Matches whole writes, so the prompt is counted only while the kit sends it in a single
    // write.
    for (const std::string& write : output.writes) prompts += write == "`A7:Continue? [Yes/no/=]";
    return prompts;
  }
  std::string Shown() const {
    std::string shown;
    for (const std::string& write : output.writes) {
      // Both the prompt and its erasure begin with the colour code "`A", so dropping such writes
      // leaves the file's own text.
      if (write.rfind("`A", 0) != 0) shown += write;
    }
    return shown;
  }
};

TEST_F(MorePromptTest, PausesAfterEachScreenfulOfLines) {
  fake.console.Feed("y\r");
  EXPECT_EQ(Show("Long.ASC", "", 1), kDisplayShown);
  EXPECT_EQ(Prompts(), 2);
  EXPECT_EQ(Shown(), Lines(1, 60));
  // The first prompt came after 23 lines, as the counter starts at 1; it is erased in the colour
  // it found.
  auto prompt = std::find(output.writes.begin(), output.writes.end(), "`A7:Continue? [Yes/no/=]");
  ASSERT_NE(prompt, output.writes.end());
  std::string before_prompt;
  for (auto write = output.writes.begin(); write != prompt; ++write) before_prompt += *write;
  EXPECT_EQ(before_prompt, Lines(1, 23));
  std::string erase = "`A7:";
  // The visible prompt, "Continue? [Yes/no/=]", is 20 characters; each is erased by stepping back,
  // writing a space and stepping back again.
  for (int i = 0; i < 20; ++i) erase += "\b \b";
  EXPECT_EQ(*(prompt + 1), erase);
}

TEST_F(MorePromptTest, NonstopShowsTheRestWithoutPauses) {
  fake.console.Feed("=");
  EXPECT_EQ(Show("Long.ASC", "", 1), kDisplayShown);
  EXPECT_EQ(Prompts(), 1);
  EXPECT_EQ(Shown(), Lines(1, 60));
}

TEST_F(MorePromptTest, StopAtThePromptEndsTheDisplay) {
  // The "x" is no answer: it is skipped without a second prompt, and "n" then stops the display.
  fake.console.Feed("xn");
  EXPECT_EQ(Show("Long.ASC", "", 1), kDisplayAnsweredStop);
  EXPECT_EQ(Prompts(), 1);
  EXPECT_EQ(Shown(), Lines(1, 23));
  EXPECT_FALSE(kit.display_files.Displaying);
  EXPECT_EQ(kit.text_device.StopKeys(), "");
}

TEST_F(MorePromptTest, ALongLineCountsAsTwoScreenLines) {
  kit.exit_info.SetScreenLength(3);
  fake.directory.WriteFile("node/Wide.ASC", std::string(100, 'a') + "\r\nb");
  fake.console.Feed("y");
  EXPECT_EQ(Show("Wide.ASC", "", 1), kDisplayShown);
  ASSERT_GE(output.writes.size(), 2u);
  EXPECT_EQ(output.writes[0], std::string(100, 'a') + "\r\n");
  EXPECT_EQ(Prompts(), 1);
}

// The page fills as the caller's terminal moves its cursor: the characters that fit on a page of
// three lines before it is full.
TEST(PageCounterTest, CountsTheLinesAsTheTerminalMovesTheCursor) {
  // After 79 characters from column 1 the cursor stands in the last column, so the next character
  // is the wrap.
  const std::string row(79, 'a');
  const struct {
    const char* what;
    std::string text;
    std::size_t fits;
  } cases[] = {
      {"two line ends fill it", "a\nb\nc", 4},
      // Whatever comes with the cursor in the last column is the wrap, a line end too.
      {"the character after the last column wraps", row + "bc" + row + "de", 161},
      {"a carriage return goes back to column 1", "abc\r" + row + "\n\n", 85},
      {"a backspace at column 1 stays there", "\b\b" + row + "b\n", 83},
      {"a form feed starts the count again", "\n\f\n\n\nx", 5},
      {"a bell does not move", std::string(79, '\a') + row + "b\n", 160},
  };
  for (const auto& c : cases) {
    PageCounter page(3);
    EXPECT_EQ(page.Fit(c.text), c.fits) << c.what;
    EXPECT_TRUE(page.Full()) << c.what;
  }
  PageCounter page(3);
  ASSERT_EQ(page.Fit("\n\n"), 2u);
  page.NextPage();
  EXPECT_FALSE(page.Full());
  EXPECT_EQ(page.Fit("x\ny\nz"), 4u);
}

// With a length of 1 a new PageCounter is full before its first character, so such lengths have to
// turn paging off even though option 1 asks for it.
TEST_F(MorePromptTest, AScreenOfFewerThanTwoLinesShowsTheFileWhole) {
  for (std::uint16_t length : {0, 1}) {
    output.writes.clear();
    kit.exit_info.SetScreenLength(length);
    EXPECT_EQ(Show("Long.ASC", "", 1), kDisplayShown);
    EXPECT_EQ(Prompts(), 0);
    EXPECT_EQ(Shown(), Lines(1, 60));
  }
}

// "q" is not among the stop keys and is dropped; "s" breaks off the display before all 4000
// characters are out. Afterwards no key is left waiting and the stop keys are cleared.
TEST_F(DisplayFilesTest, AStopKeyBreaksOffTheDisplayAndIsTheResult) {
  Caller(true, false);
  fake.directory.WriteFile("node/Big.ASC", std::string(4000, 'z'));
  fake.console.Feed("qs");
  EXPECT_EQ(Show("Big.ASC", "sS", 0), 's');
  EXPECT_LT(output.text().size(), 4000u);
  EXPECT_EQ(kit.text_device.StopKeys(), "");
  EXPECT_FALSE(kit.keys.KitKeyPressed());
}

// With no stop keys set the file is still shown to its end, but the waiting key is consumed and
// returned in place of kDisplayShown.
TEST_F(DisplayFilesTest, WithoutStopKeysAKeyDuringTheDisplayIsTheResult) {
  Caller(true, false);
  Place("node/Menu.ANS");
  fake.console.Feed("x");
  EXPECT_EQ(Show("Menu"), 'x');
  EXPECT_EQ(output.text(), "node/Menu.ANS");
  EXPECT_FALSE(kit.keys.KitKeyPressed());
}

TEST_F(DisplayFilesTest, ANestedDisplayLeavesTheKeysToTheOuterOne) {
  Caller(true, false);
  Place("node/Inner.ANS");
  // Stands in for an outer display in progress. The inner one must leave the flag, the outer stop
  // keys and the waiting key as they were, also when its own file is missing.
  kit.display_files.Displaying = true;
  kit.text_device.SetStopKeys("sS");
  fake.console.Feed("x");
  EXPECT_EQ(Show("Inner", "", 0), kDisplayShown);
  EXPECT_TRUE(kit.display_files.Displaying);
  EXPECT_EQ(kit.text_device.StopKeys(), "sS");
  EXPECT_TRUE(kit.keys.KitKeyPressed());
  EXPECT_EQ(Show("Missing"), kDisplayNotFound);
  EXPECT_TRUE(kit.display_files.Displaying);
}

// A SAUCE record of 128 bytes with the given number of comment lines.
std::string Sauce(std::uint8_t comments) {
  std::string record = "SAUCE00" + std::string(121, ' ');
  // The byte at offset 104 of the record holds the number of comment lines, from which the size of
  // the comment block follows.
  record[104] = static_cast<char>(comments);
  return record;
}

struct LengthCase {
  const char* what;
  std::string file;
  std::size_t shown;
};

class DisplayedLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(DisplayedLengthTest, LeavesOutTheSauceRecord) {
  FakeKit fake;
  fake.directory.WriteFile("art", GetParam().file);
  OpenResult opened = fake.files.Open(fake.directory.Path("art"), {});
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(DisplayedLength(*opened.file), static_cast<std::int64_t>(GetParam().shown));
}

// Two comment lines of 64 bytes after the 5 bytes of "COMNT" make a block of 133; with the end
// mark before it and the record of 128 after it, 50 of the file's 312 bytes are shown. Without a
// record the whole file counts, even when it contains the end mark byte or is shorter than a
// record.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayedLengthTest,
    testing::Values(
        LengthCase{"no record", std::string(300, 'a'), 300}, LengthCase{"short file", "SAUCE", 5},
        LengthCase{"record after the end mark", std::string(200, 'a') + "\x1A" + Sauce(0), 200},
        LengthCase{"record without an end mark", std::string(200, 'a') + Sauce(0), 200},
        LengthCase{"record and comments",
                   std::string(50, 'a') + "\x1A" + "COMNT" + std::string(128, 'c') + Sauce(2), 50},
        // ^Z inside an AVATAR file is a count or an attribute, not the end of the picture.
        LengthCase{"end mark byte in the picture", "\x19-\x1A" + std::string(200, 'b'), 203}),
    NamedByWhat());

}  // namespace
}  // namespace kevo
