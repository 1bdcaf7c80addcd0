#include "platform/byte_set.h"

#include <gtest/gtest.h>

#include <string>

namespace kevo {
namespace {

ByteSet HighBytes() {
  std::string high;
  for (int byte = 0x80; byte <= 0xFF; ++byte) high += static_cast<char>(byte);
  return ByteSet(high);
}

// Each kind of set, its one member placed at every offset of a text long enough for several wide
// blocks and a tail, among bytes next to the members' values, or candidates of the wide search,
// that are no members.
TEST(ByteSetTest, RunWithoutEndsAtTheFirstMemberWhereverItStands) {
  const ByteSet kRuns("`\x01\x06\x07\x0b\x0c\x16\x17\x18\x19\x1a");
  const ByteSet kManyControls("`\x01\x03\x05\x07\x09\x0b\x0d\x0f");
  const struct {
    const char* kind;
    ByteSet set;
    char member;
    char look_alike;  // no member
  } kCases[] = {
      {"two values", ByteSet("`\x1b"), '\x1b', '\x1a'},
      {"runs of values, a member inside a run", kRuns, '\x18', '\x1b'},
      {"runs of values, the byte below a run", kRuns, '\x16', '\x15'},
      {"runs of values, a lone value", kRuns, '`', '\x61'},
      {"a run up to 0xFF", HighBytes(), '\x80', '\x7f'},
      {"more runs than compared: controls", kManyControls, '\x05', '\x04'},
      {"more runs than compared: controls and a probe, the probe found", kManyControls, '`',
       '\x1b'},
      {"more runs than compared: high bytes", ByteSet("\x80\x82\x84\x86\x88\x8a\x8c\x8e\xff"),
       '\xff', '\xfe'},
      {"too many to compare: the table alone", ByteSet("acegikmoqsu\x01"), 'k', 'j'},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    std::string filler;
    for (int i = 0; i < 40; ++i) filler += i % 3 == 0 ? c.look_alike : 'x';
    EXPECT_EQ(c.set.RunWithout(""), 0u);
    EXPECT_EQ(c.set.RunWithout(filler), filler.size()) << "no member at all";
    for (std::size_t at = 0; at < filler.size(); ++at) {
      std::string text = filler;
      text[at] = c.member;
      text += c.member;  // a second member after the first is not the one found
      EXPECT_EQ(c.set.RunWithout(text), at) << "member at " << at;
    }
  }
}

}  // namespace
}  // namespace kevo
