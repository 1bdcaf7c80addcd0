/*
 * Checks the exact bytes Cp437ToUtf8 returns, first for short inputs that mix glyphs, line
 * controls and ASCII, then for one long text that grows threefold.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace kevo {
namespace {

TEST(Cp437ToUtf8, ShowsThePcGlyphsAndKeepsTheLineControls) {
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, so that the case starting with a zero byte keeps
    // its three bytes.
    std::string cp437;
    std::string utf8;
  };
  // In the longer-runs case, with SSE2, bytes 0-15 are copied whole, while \xfe at 26 sends bytes
  // 16-31 through the table.
  const Case cases[] = {
      {"ASCII stays", "- Entries: 12\r\n", "- Entries: 12\r\n"},
      {"CR, LF, BS, BEL and TAB stay controls", "\r\n\b\a\t", "\r\n\b\a\t"},
      {"other control bytes are the PC's glyphs", std::string("\x00\x01\x1a", 3),
       " \xE2\x98\xBA\xE2\x86\x92"},
      {"the house", "\x7f", "\xE2\x8C\x82"},
      {"letters and blocks of the upper half", "\x82\xfe\xdb", "\xC3\xA9\xE2\x96\xA0\xE2\x96\x88"},
      {"glyphs among longer runs of ASCII",
       "- Entries: 1\r- Entries: 2\r\xfe- Entries: 3\r- Entries: 4\x01\r\n",
       "- Entries: 1\r- Entries: 2\r\xE2\x96\xA0- Entries: 3\r- Entries: 4\xE2\x98\xBA\r\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8) << c.name;
}

TEST(Cp437ToUtf8, ALongTextOfThreeByteGlyphsKeepsEveryOne) {
  std::string expected;
  // 5000 bytes become 15000, within the four per byte set aside.
  for (int k = 0; k < 5000; ++k) expected += "\xE2\x96\x88";
  EXPECT_EQ(Cp437ToUtf8(std::string(5000, '\xdb')), expected);
}

}  // namespace
}  // namespace kevo
