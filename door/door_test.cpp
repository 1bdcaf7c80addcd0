/*
 * Tests the door's line splitting, datafile lookup and countdown. Splitting is driven by a table
 * of texts and expected lines. The lookup and countdown fixtures each build a Door on a FakeKit,
 * so the tests choose the directories, the variable and the waiting keys, then check the returned
 * name or the recorded writes, clock and row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/door_call.h"
#include "door/bmuffin.h"
#include "door/display_lines.h"
#include "kit/control/key_input.h"
#include "kit/io/output_sink.h"
#include "kit/io/screen.h"
#include "platform/files.h"
#include "tests/fakes/case_name.h"
#include "tests/fakes/fake_kit.h"
#include "tests/fakes/recorded_output.h"

namespace kevo {
namespace {

struct SplitCase {
  const char* what;
  std::string text;
  std::vector<std::string> lines;
};

class SplitLinesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, FillsTheDisplayLines) {
  DisplayLines lines;
  // The struct starts out full, as if reused, so a SplitLines that only overwrote the entries it
  // needs would leave this text behind.
  lines.entries[3] = "left over from the question";
  lines.count = 4;
  SplitLines(GetParam().text, lines);
  std::vector<std::string> got(lines.entries.begin(), lines.entries.begin() + lines.count);
  EXPECT_EQ(got, GetParam().lines);
  // Comparing up to count alone would miss stale text in the entries after it.
  for (int i = lines.count; i < DisplayLines::kEntries; ++i) EXPECT_EQ(lines.entries[i], "");
}

// A bar at the end adds no line, but one at the start or between bars gives an empty line that
// keeps its row. In the last case the two blanks go before the cut: cutting first would leave 68
// y's, not 70.
INSTANTIATE_TEST_SUITE_P(
    Segments, SplitLinesTest,
    testing::Values(SplitCase{"empty", "", {}}, SplitCase{"two", "A|B", {"A", "B"}},
                    SplitCase{"bar at the end", "A|", {"A"}},
                    SplitCase{"bar at the start", "|A", {"", "A"}},
                    SplitCase{"empty between", "A||B", {"A", "", "B"}},
                    SplitCase{"blanks trimmed",
                              "  What is | the capital|\tof France?  ",
                              {"What is", "the capital", "of France?"}},
                    // Segments beyond the fourth have no row of their own: they are dropped.
                    SplitCase{"more than four", "1|2|3|4|5|6", {"1", "2", "3", "4"}},
                    SplitCase{"cut to the row", std::string(80, 'x'), {std::string(70, 'x')}},
                    SplitCase{"cut after trimming",
                              "  " + std::string(75, 'y') + "|z",
                              {std::string(70, 'y'), "z"}}),
    NamedByWhat());

class FindDatafileTest : public testing::Test {
 protected:
  void SetUp() override {
    fake.directory.MakeDirectory("node");
    fake.directory.MakeDirectory("home");
    fake.directory.MakeDirectory("program");
    ASSERT_EQ(fake.files.ChangeDirectory(fake.directory.Path("node")), 0);
    fake.kit.state.ProgramDirectory = fake.directory.Path("program") + "/";
  }
  FakeKit fake;
  // Declared after fake, since members are built in order and the door needs the finished kit.
  Door door = DoorAccess::OnKit(fake.kit);
};

TEST_F(FindDatafileTest, TakesTheNameWithTheExtensionReplaced) {
  // The file is in lower case, yet the result is the name as built from the argument, not as
  // stored on disk.
  fake.directory.WriteFile("node/items.bm", "x");
  EXPECT_EQ(FindDatafile(door, "ITEMS.TXT"), "ITEMS.BM");
  EXPECT_EQ(FindDatafile(door, "ITEMS"), "ITEMS.BM");
}

TEST_F(FindDatafileTest, LooksInTheHomeDirectoryNamedByTheVariable) {
  // Both places hold the file, so the result shows that the variable wins. The argument's
  // "elsewhere/" is dropped for this second lookup.
  fake.directory.WriteFile("home/ITEMS.BM", "x");
  fake.directory.WriteFile("program/ITEMS.BM", "x");
  fake.environment.Set("BMUFFIN", fake.directory.Path("home"));
  EXPECT_EQ(FindDatafile(door, "elsewhere/ITEMS.TXT"), fake.directory.Path("home") + "/ITEMS.BM");
}

TEST_F(FindDatafileTest, LooksInTheProgramDirectoryWithoutTheVariable) {
  fake.directory.WriteFile("program/ITEMS.BM", "x");
  EXPECT_EQ(FindDatafile(door, "ITEMS"), fake.directory.Path("program") + "/ITEMS.BM");
}

TEST_F(FindDatafileTest, FindsNothingWhenTheFileIsInNeitherPlace) {
  // With the variable set, the program directory is not tried, although the file is there.
  fake.environment.Set("BMUFFIN", fake.directory.Path("home"));
  fake.directory.WriteFile("program/ITEMS.BM", "x");
  EXPECT_EQ(FindDatafile(door, "ITEMS"), std::nullopt);
}

class CountdownTest : public testing::Test {
 protected:
  void SetUp() override { fake.kit.standard_output = &output; }
  std::uint64_t Now() const { return fake.clock.MillisecondsSinceMidnight(); }
  FakeKit fake;
  RecordedOutput output;
  Door door = DoorAccess::OnKit(fake.kit);
};

TEST_F(CountdownTest, ShowsNineToOneASecondEach) {
  const std::uint64_t start = Now();
  Countdown(door, 21, 9);
  std::vector<std::string> expected;
  for (int n = 9; n >= 1; --n) expected.push_back("`C:- " + std::to_string(n) + " -");
  EXPECT_EQ(output.writes, expected);
  EXPECT_EQ(Now() - start, 9000u);  // the pause follows '- 1 -' too
  EXPECT_EQ(fake.kit.screen.CurrentRow(), 21);
}

TEST_F(CountdownTest, AKeyEndsTheCountdownAfterTheCurrentStepAndStaysUnread) {
  // The key waits before the count starts, but Countdown writes each step before it looks for a
  // key, so the 9 still appears.
  fake.console.Feed("k");
  Countdown(door, 21, 9);
  EXPECT_EQ(output.writes, std::vector<std::string>{"`C:- 9 -"});
  EXPECT_TRUE(fake.kit.keys.KitKeyPressed());
}

}  // namespace
}  // namespace kevo
