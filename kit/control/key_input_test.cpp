/*
 * Checks how keys from two sides, the caller's link and the sysop's console, become the one stream
 * of keys that the door reads. Most tests feed bytes to the fakes in ControlTestKit, poll with
 * KitKeyPressed or read with KitReadKey, then compare the keys, the two buffers and what still
 * waits on each side. The poll also runs hotkeys, status pages, the call monitor and the
 * inactivity count, so many tests call it for its effects and ignore its result. The later tests
 * move the fake clock to reach warnings, timeouts and the end of the call.
 */
#include "kit/control/key_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/call/exit_info.h"
#include "kit/control/control_test_kit.h"
#include "kit/control/language.h"
#include "kit/control/pause.h"
#include "kit/io/screen.h"
#include "kit/io/text_device.h"
#include "kit/kit.h"
#include "tests/fakes/program_ends.h"

namespace kevo {
namespace {

// An extended key is two characters, #0 and then the scan code. The braces build the string from
// both characters, where a plain literal would end at the #0; the explicit cast lets codes above
// 127, such as 152, through.
std::string Ext(int scan_code) {
  return std::string{'\0', char(scan_code)};
}

class KeyInputTest : public ::testing::Test {
 protected:
  // Every key the door can read now, in order.
  std::string ReadAll() {
    // Polls again before each read, so keys still waiting on the link or the console are fetched
    // too; it stops at the first poll that finds nothing ready.
    std::string keys;
    while (keys_.KitKeyPressed()) keys += keys_.KitReadKey();
    return keys;
  }

  // Must stay the first member: kit and keys_ below are references into it, and members are
  // initialised in the order they are declared.
  ControlTestKit t;
  Kit& kit = t.kit;
  KeyInput& keys_ = t.kit.keys;
};

// The bytes as they come over the link, and the keys the door must get for them.
struct CallerCase {
  const char* name;
  std::string received;
  std::string read;
};

TEST_F(KeyInputTest, CallerCharactersBecomePcKeys) {
  // A sequence that is not translated must come out whole, ESC included. The #0 row gives its
  // length because the literal would otherwise end at the #0; its ';' is character 59, so it reads
  // as scan code 59.
  const std::vector<CallerCase> cases = {
      {"plain text", "ab1", "ab1"},
      {"Ctrl-A is Ctrl-Left", "\x01", Ext(115)},
      {"Ctrl-C is PgDn", "\x03", Ext(81)},
      {"Ctrl-F is Ctrl-Right", "\x06", Ext(116)},
      {"Ctrl-G is Del", "\x07", Ext(83)},
      {"Ctrl-R is PgUp", "\x12", Ext(73)},
      {"Ctrl-V is Ins", "\x16", Ext(82)},
      {"DEL is Del", "\x7f", Ext(83)},
      {"other control characters pass", "\r\b\x02", "\r\b\x02"},
      {"#0 and a scan code", std::string("\0;", 2), Ext(59)},
      {"ESC [ A is Up", "\x1b[A", Ext(72)},
      {"ESC [ B is Down", "\x1b[B", Ext(80)},
      {"ESC [ C is Right", "\x1b[C", Ext(77)},
      {"ESC [ D is Left", "\x1b[D", Ext(75)},
      {"ESC [ H is Home", "\x1b[H", Ext(71)},
      {"ESC [ K is End", "\x1b[K", Ext(79)},
      {"ESC [ and another letter", "\x1b[Z", "\x1b[Z"},
      {"ESC and another character", "\x1bx", "\x1bx"},
      {"translations inside text", "a\x1b[Ab", "a" + Ext(72) + "b"},
  };
  for (const CallerCase& c : cases) {
    t.link.Feed(c.received);
    EXPECT_EQ(ReadAll(), c.read) << c.name;
    // The cases share one link, so a byte left over here would turn up in the next case.
    EXPECT_TRUE(t.link.AllReceived()) << c.name;
  }
}

struct EscapeTimingCase {
  const char* name;
  std::string first;            // what the caller sends at once
  std::uint64_t rest_after_ms;  // when the rest of the sequence follows
  std::string rest;
  std::string read;
};

// After ESC the caller has ten polls, 10 ms apart, for the next character, and after ESC [ as
// many for the final byte; a caller who stops after ESC [ has typed ESC and [.
TEST_F(KeyInputTest, EscapeWaitsAboutATenthOfASecondForTheRest) {
  // The waits of 90 and 100 ms sit on either side of the limit: ten polls at 0, 10 and so on to 90
  // ms still see a byte due at 90, but not one due at 100. A late rest is then read as ordinary
  // characters.
  const std::vector<EscapeTimingCase> cases = {
      {"rest at once", "\x1b", 0, "[A", Ext(72)},
      {"rest within the wait", "\x1b", 90, "[A", Ext(72)},
      {"rest after the wait: ESC alone", "\x1b", 100, "[A", "\x1b[A"},
      {"rest much later", "\x1b", 1000, "[A", "\x1b[A"},
      {"final byte within the wait", "\x1b[", 90, "B", Ext(80)},
      {"final byte after the wait", "\x1b[", 100, "B", "\x1b[B"},
      {"final byte much later", "\x1b[", 60000, "B", "\x1b[B"},
  };
  for (const EscapeTimingCase& c : cases) {
    t.link.Feed(c.first);
    t.link.FeedAfter(c.rest_after_ms, c.rest);
    // Reads by the number of characters expected, not with ReadAll, which would stop at the gap
    // before a late rest; KitReadKey waits through it.
    std::string read;
    while (read.size() < c.read.size()) read += keys_.KitReadKey();
    EXPECT_EQ(read, c.read) << c.name;
    EXPECT_TRUE(t.link.AllReceived()) << c.name;
    EXPECT_FALSE(keys_.KitKeyPressed()) << c.name;
  }
}

// The wait for the final byte keeps the call watched and the sysop's keys acting.
TEST_F(KeyInputTest, WaitAfterEscBracketRunsTheMonitorAndHotkeys) {
  // The final byte is due only after 50 ms, so the single poll below has to wait for it, and the
  // hotkey must have run by the time that poll returns. The count is checked before ReadAll can
  // poll again.
  int hotkey_calls = 0;
  keys_.HotkeyTable[16] = [&] { ++hotkey_calls; };
  t.link.Feed("\x1b[");
  t.console.Feed(Ext(16));
  t.link.FeedAfter(50, "A");
  keys_.KitKeyPressed();
  EXPECT_EQ(hotkey_calls, 1);
  EXPECT_EQ(ReadAll(), Ext(72));

  // The same unfinished sequence, now with the carrier gone: the poll must end the program with
  // code 0 rather than return.
  t.link.Feed("\x1b[");
  t.link.carrier = false;
  EXPECT_EQ(EndCode([&] { keys_.KitKeyPressed(); }), 0);
  EXPECT_NE(t.Log().find("Carrier lost."), std::string::npos);
}

TEST_F(KeyInputTest, LoneNulFromTheCallerIsDropped) {
  t.link.Feed(std::string(1, '\0'));
  t.link.FeedAfter(10, "x");
  // The #0 has nothing behind it at this poll and is dropped at once. Were it kept, the x that
  // comes 10 ms later would be taken for its scan code.
  EXPECT_FALSE(keys_.KitKeyPressed());
  t.PassMilliseconds(10);
  EXPECT_EQ(ReadAll(), "x");
}

TEST_F(KeyInputTest, CallerKeysNeverReachHotkeysOrStatusPages) {
  int calls = 0;
  // ESC [ A turns into scan code 72, the very entry filled here, and Ext(59) is F1. Starting on
  // page 4 makes a wrongly obeyed F1 visible as a change to page 1.
  keys_.HotkeyTable[72] = [&] { ++calls; };
  kit.exit_info.SetStatusLinePage(4);
  t.link.Feed("\x1b[A" + Ext(59));
  EXPECT_EQ(ReadAll(), Ext(72) + Ext(59));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(kit.exit_info.StatusLinePage(), 4);
}

TEST_F(KeyInputTest, FunctionKeysChooseStatusPagesAndNeverReachTheDoor) {
  for (int page = 1; page <= 10; ++page) {
    // Starts from a page other than the one asked for, so that a key without effect fails the
    // test. F1 to F10 have the scan codes 59 to 68, hence 58 + page.
    kit.exit_info.SetStatusLinePage(page == 3 ? 4 : 3);
    t.console.Feed(Ext(58 + page));
    EXPECT_FALSE(keys_.KitKeyPressed()) << "F" << page;
    EXPECT_EQ(kit.exit_info.StatusLinePage(), page) << "F" << page;
  }
}

TEST_F(KeyInputTest, FunctionKeyRedrawsThePageAlreadyShown) {
  kit.exit_info.SetStatusLinePage(8);
  // Spoils one cell of the bar. Page 8 is already the current one, so the mark goes away only if
  // the key draws the page again without a change of number.
  kit.screen.Local().Cells().At(1, 25).character = '#';
  t.console.Feed(Ext(66));  // F8: the blank bar
  keys_.KitKeyPressed();
  EXPECT_EQ(kit.screen.Local().Cells().At(1, 25).character, ' ');
}

TEST_F(KeyInputTest, LocalExtendedKeysWithoutHotkeyReachTheDoor) {
  t.console.Feed(Ext(46) + Ext(18) + Ext(152) + "q\r");  // Alt-C, Alt-E, Alt-Up, q, Enter
  EXPECT_EQ(ReadAll(), Ext(46) + Ext(18) + Ext(152) + "q\r");
  EXPECT_TRUE(keys_.LastKeyLocal);
}

TEST_F(KeyInputTest, HotkeyRunsWithStopKeysSetAsideAndHotkeysDisabled) {
  kit.text_device.SetStopKeys("sS");
  // These start with values that differ from the expected ones, so a hotkey that never ran cannot
  // pass.
  std::string stop_keys_inside = "unset";
  bool enabled_inside = true;
  int inner_calls = 0;
  keys_.HotkeyTable[35] = [&] { ++inner_calls; };
  // Polls from inside a hotkey, as a long-running one would. With hotkeys disabled, key 35 is not
  // acted on but buffered for the door, and so one hotkey cannot start another.
  keys_.HotkeyTable[16] = [&] {
    stop_keys_inside = kit.text_device.StopKeys();
    enabled_inside = keys_.HotkeysEnabled;
    t.console.Feed(Ext(35));  // another hotkey pressed while this one runs
    keys_.KitKeyPressed();
  };
  t.console.Feed(Ext(16));
  keys_.KitKeyPressed();
  EXPECT_EQ(stop_keys_inside, "");
  EXPECT_FALSE(enabled_inside);
  EXPECT_EQ(inner_calls, 0);
  // Both settings are back once the hotkey has returned.
  EXPECT_EQ(kit.text_device.StopKeys(), "sS");
  EXPECT_TRUE(keys_.HotkeysEnabled);
  EXPECT_EQ(ReadAll(), Ext(35));  // the inner key went to the door
}

TEST_F(KeyInputTest, LocalKeyDoesNotSplitTheCallersExtendedKey) {
  t.link.Feed("\x01z");  // Ctrl-Left, then z
  // The door now holds half a key. Local keys normally go first, but the L typed at this point
  // must wait until the scan code 115 has been read; after that it still comes before the caller's
  // z.
  EXPECT_EQ(keys_.KitReadKey(), '\0');
  t.console.Feed("L");
  EXPECT_EQ(keys_.KitReadKey(), char(115));
  EXPECT_FALSE(keys_.LastKeyLocal);
  EXPECT_EQ(keys_.KitReadKey(), 'L');
  EXPECT_TRUE(keys_.LastKeyLocal);
  EXPECT_EQ(keys_.KitReadKey(), 'z');
}

TEST_F(KeyInputTest, LocalKeysComeBeforeTheCallers) {
  t.link.Feed("r");
  t.console.Feed("l");
  keys_.KitKeyPressed();
  EXPECT_EQ(ReadAll(), "lr");
}

TEST_F(KeyInputTest, FullBufferLeavesKeysWaitingOnTheirSide) {
  // The caller's buffer takes new input while it holds fewer than 250 characters. With 249 in it,
  // ESC [ Z still gets in whole and makes 252, and "more" stays on the link. The local buffer
  // stops at 250, leaving 10 of the 260 keys on the console.
  t.link.Feed(std::string(249, 'a') + "\x1b[Z" + "more");
  t.console.Feed(std::string(260, 'b'));
  // More polls than the 256 bytes or the 260 keys waiting, so it is the limits that stop the
  // buffers from growing, not a lack of polls.
  for (int poll = 0; poll < 400; ++poll) keys_.KitKeyPressed();
  EXPECT_EQ(keys_.RemoteKeyBuffer.size(), 252u);
  EXPECT_EQ(t.link.incoming, "more");
  EXPECT_EQ(keys_.LocalKeyBuffer.size(), 250u);
  EXPECT_EQ(t.console.keys.size(), 10u);
  std::string read = ReadAll();
  // Nothing is lost: reading makes room, and the keys held back on both sides follow.
  EXPECT_EQ(read.size(), 252u + 4 + 260);
  EXPECT_EQ(read.substr(read.size() - 4), "more");
}

TEST_F(KeyInputTest, WaitForKeyInTakesOnlyTheKeysAsked) {
  // An extended key counts as #0 and its scan code (here 'y', 121) is dropped, so it never matches;
  // nor does a capital Y.
  t.console.Feed(Ext('y') + "Y");
  // The local keys are looked at first and dropped, then the x, and the n is the first match.
  t.link.Feed("xn");
  EXPECT_EQ(keys_.WaitForKeyIn("yn"), 'n');
  t.link.Feed(Ext(72) + "\r");
  // Asking for #0 accepts an extended key whatever its scan code. The string is built by length,
  // since a literal "\0" would convert to an empty one.
  EXPECT_EQ(keys_.WaitForKeyIn(std::string(1, '\0')), '\0');
  EXPECT_EQ(keys_.WaitForKeyIn("\r"), '\r');
}

TEST_F(KeyInputTest, FlushDiscardsEveryWaitingKey) {
  t.link.Feed("abc\x1b[A");
  t.console.Feed("xyz" + Ext(46));
  keys_.KitFlushKeys();
  EXPECT_TRUE(keys_.LocalKeyBuffer.empty());
  EXPECT_TRUE(keys_.RemoteKeyBuffer.empty());
  EXPECT_TRUE(t.link.AllReceived());
  EXPECT_TRUE(t.console.keys.empty());
}

// A caller who never stops sending cannot keep the door in a flush: it discards what waits and
// returns, and what arrives afterwards is read as usual.
TEST_F(KeyInputTest, FlushEndsUnderAnEndlessFlood) {
  // Three kinds of flood: a plain key, a sequence whose final byte never comes, and a #0 that
  // gives no key at all.
  for (const std::string& endless :
       {std::string("a"), std::string("\x1b["), std::string(1, '\0')}) {
    // Each flood needs its own kit, because a link that never runs dry would spill into the next
    // case.
    ControlTestKit fresh;
    fresh.link.endless = endless;
    fresh.link.GiveUpAfter(60 * 1000);
    fresh.console.Feed("xyz");
    fresh.kit.keys.KitFlushKeys();
    EXPECT_TRUE(fresh.kit.keys.LocalKeyBuffer.empty()) << endless;
    EXPECT_TRUE(fresh.kit.keys.RemoteKeyBuffer.empty()) << endless;
    EXPECT_TRUE(fresh.console.keys.empty()) << endless;
    EXPECT_EQ(fresh.link.incoming, "") << endless;
  }
}

TEST_F(KeyInputTest, BeforeTheKitStartsKeysAreTheConsolesOwn) {
  kit.state.KitStarted = false;
  // Once the kit has started, a lost carrier ends the program at the next poll; here the poll just
  // finds no key, and the caller's r is not counted as one.
  t.link.carrier = false;
  t.link.Feed("r");
  EXPECT_FALSE(keys_.KitKeyPressed());  // no monitor, no caller
  t.console.Feed(Ext(59));
  EXPECT_TRUE(keys_.KitKeyPressed());
  EXPECT_EQ(keys_.KitReadKey(), '\0');
  EXPECT_EQ(keys_.KitReadKey(), char(59));  // F1 is just a key
}

TEST_F(KeyInputTest, InactivityHookComesAfterMoreThan1092Ticks) {
  std::vector<int> minutes;
  keys_.InactivityHook = [&](std::uint16_t m) {
    minutes.push_back(m);
    return false;
  };
  keys_.KitKeyPressed();
  // A minute is 1092 ticks at about 18.2 a second, and the hook needs more than that: silent at
  // 1092, called at 1093. The second minute takes another 1093 ticks, and the hook gets the
  // running total of minutes.
  t.PassTicks(1092);
  keys_.KitKeyPressed();
  EXPECT_TRUE(minutes.empty());
  t.PassTicks(1);
  keys_.KitKeyPressed();
  EXPECT_EQ(minutes, std::vector<int>{1});
  t.PassTicks(1093);
  keys_.KitKeyPressed();
  EXPECT_EQ(minutes, (std::vector<int>{1, 2}));
}

// An idle door sleeps until something is due: the next minute of call time or of silence, the
// page-4 clock's next minute, the end of the caller's own wait, and half a second at most.
TEST_F(KeyInputTest, AWaitLastsUntilTheNextThingDue) {
  struct Case {
    const char* what;
    std::function<void(Kit&)> set_up;
    std::uint32_t asked;     // the longest wait the caller of the wait allows
    std::uint32_t expected;  // the longest wait given to the multitasker
  };
  // The expected values are ticks of 55 ms. Call time is due when the minute is full, so 3 missing
  // ticks give 165. Silence and the page-4 clock need more than a full minute: one tick short of
  // it means 2 ticks or 110 ms, three short means 4 ticks or 220 ms.
  const Case cases[] = {
      {"nothing due soon", [](Kit&) {}, 60000, kLongestWaitMilliseconds},
      {"the caller's own wait ends first", [](Kit&) {}, 120, 120},
      {"a minute of call time in 3 ticks",
       [](Kit& k) { k.call_watch.MinuteTicks = kTicksPerMinute - 3; }, 60000, 165},
      {"no call time counts while it is frozen",
       [](Kit& k) {
         k.call_watch.MinuteTicks = kTicksPerMinute - 3;
         k.call_watch.TimeFrozen = true;
       },
       60000, kLongestWaitMilliseconds},
      {"a minute of silence in 2 ticks",
       [](Kit& k) {
         k.keys.InactivityMark = 100;
         k.keys.InactivityTicks = 100 + kTicksPerMinute - 1;
       },
       60000, 110},
      {"the page-4 clock in 4 ticks",
       [](Kit& k) {
         k.exit_info.SetStatusLinePage(4);
         k.call_watch.ClockShownAt = k.call_watch.LastTickCount - kTicksPerMinute + 3;
       },
       60000, 220},
  };
  for (const Case& c : cases) {
    ControlTestKit fresh;
    c.set_up(fresh.kit);
    fresh.kit.keys.ReleaseTimeSlice(c.asked);
    // Stops the test here if no wait was recorded, since back() on an empty vector is undefined.
    ASSERT_EQ(fresh.multitasker.longest.size(), 1u) << c.what;
    EXPECT_EQ(fresh.multitasker.longest.back(), c.expected) << c.what;
  }
}

TEST_F(KeyInputTest, KeyFromEitherSideRestartsTheSilence) {
  for (bool local : {true, false}) {
    std::vector<int> minutes;
    keys_.InactivityHook = [&](std::uint16_t m) {
      minutes.push_back(m);
      return false;
    };
    // Two stretches of 1000 ticks make 2000, well over a minute, so the hook stays quiet only if
    // the key between them restarts the count.
    t.PassTicks(1000);
    keys_.KitKeyPressed();
    if (local) {
      t.console.Feed("k");
    } else {
      t.link.Feed("k");
    }
    ReadAll();
    t.PassTicks(1000);
    keys_.KitKeyPressed();
    EXPECT_TRUE(minutes.empty()) << (local ? "local" : "remote");
    EXPECT_EQ(keys_.InactivityTicks, 1000) << (local ? "local" : "remote");
    // Clears the 1000 ticks left from this round; added to the next round's first 1000 they would
    // call the hook.
    keys_.ResetInactivity();
  }
}

// No hook is set, so the kit's own handling runs. The output taken after three minutes is exactly
// one warning, which shows that minutes one and two write nothing.
TEST_F(KeyInputTest, SilentCallerIsWarnedAfterThreeMinutesAndCutOffAfterFour) {
  for (int minute = 1; minute <= 3; ++minute) {
    t.PassTicks(1093);
    keys_.KitKeyPressed();
  }
  EXPECT_EQ(t.TakeOutput(), kit.language.GetText(67) + "\a\r\n");
  t.PassTicks(1093);
  EXPECT_EQ(EndCode([&] { keys_.KitKeyPressed(); }), 0) << "the call went on";
  EXPECT_EQ(t.TakeOutput(), kit.language.GetText(66) + "\a\r\n");
  EXPECT_NE(t.Log().find("Keyboard inactivity timeout. User disconnected.\r\n"), std::string::npos);
  EXPECT_EQ(t.link.events.back(), "dtr off");
}

struct TimeLeftCase {
  std::uint16_t minutes_left;
  bool warns;
};

TEST_F(KeyInputTest, TimeLeftWarningsAtThreeTwoAndOneMinutes) {
  const std::vector<TimeLeftCase> cases = {
      {4, false}, {3, true}, {2, true}, {1, true}, {60, false}};
  for (const TimeLeftCase& c : cases) {
    keys_.WarnTimeLeft(c.minutes_left);
    std::string expected = c.warns
                               ? kit.language.GetText(65) + " " + std::to_string(c.minutes_left) +
                                     " " + kit.language.GetText(40) + "!\a\r\n"
                               : "";
    EXPECT_EQ(t.TakeOutput(), expected) << c.minutes_left;
  }
  // At zero a different text appears, with neither a number nor a bell.
  keys_.WarnTimeLeft(0);
  EXPECT_EQ(t.TakeOutput(), kit.language.GetText(64) + "\r\n");
}

struct FloodCase {
  const char* name;
  std::string flood;
};

// Whatever the caller sends, a hang-up afterwards is still found.
TEST_F(KeyInputTest, FloodsAndBrokenSequencesStillEndOnHangUp) {
  const std::vector<FloodCase> cases = {
      {"10,000 ESC", std::string(10000, '\x1b')},
      {"10,000 NUL", std::string(10000, '\0')},
      {"a lone NUL", std::string(1, '\0')},
      {"ESC [ and nothing more", "\x1b["},
      {"10,000 half sequences",
       [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "\x1b[";
         return s;
       }()},
      {"every byte",
       [] {
         // Byte 0 is followed by byte 1, so the two pass as an extended key instead of a lone #0.
         std::string s;
         for (int i = 0; i < 256; ++i) s += char(i);
         return s;
       }()},
  };
  for (const FloodCase& c : cases) {
    ControlTestKit fresh;
    fresh.link.Feed(c.flood);
    fresh.link.hang_up_when_drained = true;
    fresh.link.GiveUpAfter(3600 * 1000);
    // The loop has no exit of its own; only the program ending inside KitReadKey gets out of it.
    const std::optional<int> code = EndCode([&] {
      for (;;) fresh.kit.keys.KitReadKey();
    });
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_NE(fresh.Log().find("Carrier lost."), std::string::npos) << c.name;
    // The most the buffer can hold: 249 characters and a three-character sequence.
    EXPECT_LE(fresh.kit.keys.RemoteKeyBuffer.size(), 252u) << c.name;
  }
}

// A caller who never stops sending keeps neither a reading door nor a pausing one from ending
// the call when the time is up.
TEST_F(KeyInputTest, EndlessFloodStillEndsWhenTheTimeIsUp) {
  for (const char* endless : {"\x1b", "\x1b[", "a", "\x01\x1b[Z"}) {
    for (bool door_reads : {true, false}) {
      ControlTestKit fresh;
      fresh.kit.exit_info.SetTimeLimit(1);
      fresh.link.endless = endless;
      fresh.link.GiveUpAfter(3600 * 1000);
      const std::optional<int> code = EndCode([&] {
        for (;;) {
          if (door_reads) {
            fresh.kit.keys.KitReadKey();
            // With a key always ready, reading never has to wait, so the test itself must move the
            // clock towards the one-minute limit. Pause passes the time by its own waiting.
            fresh.PassMilliseconds(10);
          } else {
            Pause(fresh.kit, 1000);
          }
        }
      });
      EXPECT_EQ(code, 0) << endless << (door_reads ? " read" : " paused");
      EXPECT_EQ(fresh.kit.exit_info.TimeLimit(), 0) << endless;
      // The comparison is exact, so the closing text must appear once and nothing of the flood may
      // be echoed.
      EXPECT_EQ(fresh.TakeOutput(), fresh.kit.language.GetText(64) + "\r\n") << endless;
    }
  }
}

}  // namespace
}  // namespace kevo
