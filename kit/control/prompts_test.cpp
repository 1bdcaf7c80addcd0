#include "kit/control/prompts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/call/taken_call_fixture.h"
#include "kit/control/control_test_kit.h"
#include "kit/control/hotkeys.h"
#include "kit/io/screen.h"
#include "tests/fakes/fake_kit.h"
#include "tests/fakes/program_ends.h"

namespace kevo {
namespace {

// The timed key wait before the kit has started: the local console's keys, the fake clock.
class WaitKeyTimedTest : public testing::Test {
 protected:
  std::uint64_t Now() const { return fake.clock.MillisecondsSinceMidnight(); }
  FakeKit fake;
};

TEST_F(WaitKeyTimedTest, ReturnsTheKeyOrTheScanCodeOfAnExtendedKey) {
  fake.console.Feed("a");
  std::optional<PcKey> key = WaitKeyTimed(fake.kit, 300);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->key, 'a');
  EXPECT_FALSE(key->Extended());

  fake.console.Feed(std::string("\0H", 2));
  key = WaitKeyTimed(fake.kit, 300);
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(key->Extended());
  EXPECT_EQ(key->scan_code, 'H');
  EXPECT_FALSE(fake.kit.keys.KitKeyPressed());
}

TEST_F(WaitKeyTimedTest, GivesUpAfterItsTimeReleasingTheTimeSlice) {
  const std::uint64_t start = Now();
  EXPECT_EQ(WaitKeyTimed(fake.kit, 300), std::nullopt);
  EXPECT_GT(Now() - start, 30000u);
  EXPECT_LT(Now() - start, 30200u);
  EXPECT_GT(fake.multitasker.releases, 0);
}

// The sysop runs a command of the BBS (Alt-F1) during a timed wait, as during the quiz door's
// answer: the 40 seconds it takes do not count, as they do not count towards the call's time
// either, and the caller still gets the whole 30 seconds after it.
class WaitAroundASysopCommandTest : public TakenCallFixture {};

TEST_F(WaitAroundASysopCommandTest, TheTimeOfTheCommandDoesNotCount) {
  record.SetStatusLinePage(kNoStatusLinePage);
  InstallSysopHotkeys(kit);
  kit.keys.HotkeysEnabled = true;
  TakeCall();
  kit.config_ra.SetSysopCommand(0, "TOOL.SH");
  fake.processes.program = [this](const ProgramRun&) { fake.clock.Advance(40000); };
  fake.console.Feed(std::string("\0\x68", 2));  // Alt-F1
  const std::uint64_t start = fake.clock.MillisecondsSinceMidnight();
  EXPECT_EQ(WaitKeyTimed(kit, 300), std::nullopt);
  const std::uint64_t waited = fake.clock.MillisecondsSinceMidnight() - start;
  EXPECT_EQ(fake.processes.runs.size(), 1u);
  EXPECT_GT(waited, 70000u);
  EXPECT_LT(waited, 70300u);
}

// The prompts on a started kit: the caller's keys arrive on the link at set times, the sysop's on
// the fake console, and the echo goes to the recorded output.
class PromptTest : public testing::Test {
 protected:
  std::uint64_t Now() const { return fake.clock.MillisecondsSinceMidnight(); }
  ControlTestKit fake;
};

TEST_F(PromptTest, ReadLineTakesKeysFromBothSidesUpToEnter) {
  struct Case {
    const char* what;
    std::string caller_keys;
    LineRequest request;
    std::string line;
    std::string echo;
  } cases[] = {
      {"plain", "hello\r", {}, "hello", "hello\r\n"},
      {"backspace takes one back", "ab\bc\r", {}, "ac", "ab\b \bc\r\n"},
      {"backspace on an empty line", "\bx\r", {}, "x", "x\r\n"},
      {"cut at the length", "abcdef\r", {.max_length = 3}, "abc", "abc\r\n"},
      {"masked", "pw`\r", {.mask = '*'}, "pw`", "***\r\n"},
      {"a backquote shown once", "a`b\r", {}, "a`b", "a``b\r\n"},
      {"control and extended keys ignored", "a\x01\x1b[Ab\r", {}, "ab", "ab\r\n"},
  };
  for (const Case& c : cases) {
    fake.link.FeedAfter(0, c.caller_keys);
    EXPECT_EQ(ReadLine(fake.kit, c.request), c.line) << c.what;
    EXPECT_EQ(fake.TakeOutput(), c.echo) << c.what;
  }
}

TEST_F(PromptTest, ReadLineTimesOutPerKeyWithTheCallWatched) {
  // Each key within 5 seconds of the one before: the line is taken whole.
  fake.link.FeedAfter(4000, "a");
  fake.link.FeedAfter(8000, "b");
  fake.link.FeedAfter(12000, "\r");
  EXPECT_EQ(ReadLine(fake.kit, {.timeout_tenths = 50}), "ab");
  fake.TakeOutput();

  fake.link.FeedAfter(1000, "c");
  const std::uint64_t start = Now();
  EXPECT_EQ(ReadLine(fake.kit, {.timeout_tenths = 50}), std::nullopt);
  EXPECT_GE(Now() - start, 6000u);
  EXPECT_LT(Now() - start, 6300u);
  EXPECT_EQ(fake.TakeOutput(), "c\r\n");

  // A caller who hangs up while the door waits for a line ends the call.
  fake.link.carrier = false;
  EXPECT_EQ(EndCode([&] { ReadLine(fake.kit, {.timeout_tenths = 50}); }), 0);
  EXPECT_NE(fake.Log().find("Carrier lost."), std::string::npos);
}

TEST_F(PromptTest, ChooseKeyTakesOneOfTheKeysWithoutRegardToCase) {
  fake.link.FeedAfter(0, "xq");
  EXPECT_EQ(ChooseKey(fake.kit, "QR", 0), 'Q');
  fake.console.Feed(std::string("\0\x48r", 3));  // Up, then r
  EXPECT_EQ(ChooseKey(fake.kit, "qr", 0), 'r');
  const std::uint64_t start = Now();
  fake.link.FeedAfter(500, "z");
  EXPECT_EQ(ChooseKey(fake.kit, "QR", 20), std::nullopt);
  EXPECT_GE(Now() - start, 2000u);
  EXPECT_EQ(fake.TakeOutput(), "");
}

}  // namespace
}  // namespace kevo
