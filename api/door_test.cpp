/*
 * Drives a Door on a test kit and checks what it returns against what it writes. Each test feeds
 * keys into the fake link, calls the door, then compares the recorded output or the caller's
 * record. No test ends the process, because a Door made by OnKit has no machine.
 */
#include "kevo/door.h"

#include <gtest/gtest.h>

#include <string>

#include "api/door_call.h"
#include "kit/call/exit_info.h"
#include "kit/control/control_test_kit.h"

namespace kevo {
namespace {

// A Door on a started kit with fake ports: the caller's keys on the link, the sysop's on the fake
// console, the door's output recorded one write call at a time.
class DoorTest : public testing::Test {
 protected:
  // Declared before the door, and so destroyed after it: the door keeps a reference to this kit.
  ControlTestKit fake;
  Door door = DoorAccess::OnKit(fake.kit);
};

TEST_F(DoorTest, PrintShowsItsArgumentsAsTheyStandAndTakesTheFormatsCodes) {
  const std::string name = "Eve`A12:\x1b[2J\x06N";
  door.Print("`A14:Hello, {}!`A7:", name);
  // The width is applied before the backquote is doubled: "ab`" is padded to six characters and
  // then becomes seven, which show as six columns.
  door.Print("[{:>6}] [{:<4}] {:03d} {:x}", "ab`", 'c', 7, 255);
  door.Print("{}{}", Codes{"`A15:"}, std::string("`S:"));
  door.WritePlain("a`\x16\x01z\r\n");
  ASSERT_EQ(fake.output.writes.size(), 4u);
  EXPECT_EQ(fake.output.writes[0], "`A14:Hello, Eve``A12:[2JN!`A7:");
  EXPECT_EQ(fake.output.writes[1], "[   ab``] [c   ] 007 ff");
  EXPECT_EQ(fake.output.writes[2], "`A15:``S:");
  EXPECT_EQ(fake.output.writes[3], "a``z\r\n");
}

TEST_F(DoorTest, MenuTakesOneOfItsKeysAndShowsIt) {
  // 'x' and '2' are not on the menu and are passed over; 'r' comes back as the 'R' of the list.
  fake.link.FeedAfter(0, "x2r");
  EXPECT_EQ(door.Menu("(R)ead (A)dd (Q)uit: ", "RAQ"), 'R');
  EXPECT_EQ(fake.TakeOutput(), "(R)ead (A)dd (Q)uit: R\r\n");
  EXPECT_EQ(door.Menu("Again? ", "RAQ", std::chrono::seconds(2)), std::nullopt);
  EXPECT_EQ(fake.TakeOutput(), "Again? \r\n");
}

TEST_F(DoorTest, YesNoTakesTheLanguagesKeysAndEnterForTheDefault) {
  struct Case {
    const char* keys;
    bool default_answer;
    bool answer;
    const char* shown;
  } cases[] = {
      {"y", false, true, "Keep it? [y/N] Yes\r\n"},
      {"xN", true, false, "Keep it? [Y/n] No\r\n"},
      {"\r", true, true, "Keep it? [Y/n] Yes\r\n"},
      {"\r", false, false, "Keep it? [y/N] No\r\n"},
  };
  for (const Case& c : cases) {
    fake.link.FeedAfter(0, c.keys);
    EXPECT_EQ(door.YesNo("Keep it?", c.default_answer), c.answer) << c.keys;
    EXPECT_EQ(fake.TakeOutput(), c.shown) << c.keys;
  }
}

TEST_F(DoorTest, ReadKeyWithoutTimeLooksOnceAndWithTimeWaits) {
  EXPECT_EQ(door.ReadKey(std::chrono::milliseconds(0)), std::nullopt);
  // The three bytes of the ANSI cursor-down sequence must arrive as one extended key.
  fake.link.FeedAfter(0, "\x1b[B");
  const std::optional<Key> down = door.ReadKey(std::chrono::seconds(1));
  ASSERT_TRUE(down.has_value());
  EXPECT_TRUE(down->Extended());
  EXPECT_EQ(down->scan_code, Key::kDown);
  // The key comes after the two-second wait has run out, so the timed read gives nothing and the
  // untimed one then gets it.
  fake.link.FeedAfter(3000, "k");
  EXPECT_EQ(door.ReadKey(std::chrono::seconds(2)), std::nullopt);
  EXPECT_EQ(door.ReadKey().character, 'k');
}

TEST_F(DoorTest, TheCallerAndTheCallComeFromTheRecord) {
  fake.kit.exit_info.SetUserName("Sam Caller");
  fake.kit.exit_info.SetUserHandle("Sammy");
  fake.kit.exit_info.SetUserLocation("Springfield");
  fake.kit.exit_info.SetSecurityLevel(20);
  fake.kit.exit_info.SetScreenLength(24);
  const CallerInfo caller = door.Caller();
  EXPECT_EQ(caller.name, "Sam Caller");
  EXPECT_EQ(caller.handle, "Sammy");
  EXPECT_EQ(caller.location, "Springfield");
  EXPECT_EQ(caller.security_level, 20);
  // The 60 minutes are the test kit's starting value, not set above.
  EXPECT_EQ(door.MinutesLeft(), 60);
  door.AddMinutes(5);
  EXPECT_EQ(door.MinutesLeft(), 65);
  EXPECT_EQ(door.CallerTerminal(), Terminal::kPlain);
}

}  // namespace
}  // namespace kevo
