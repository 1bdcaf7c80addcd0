#include "platform/byte_set.h"

#include <gtest/gtest.h>

#include <string>

namespace kevo {
namespace {

// Each kind of set, its one member placed at every offset of a text long enough for several wide
// blocks and a tail, among bytes that are candidates of the wide search but no members.
TEST(ByteSetTest, RunWithoutEndsAtTheFirstMemberWhereverItStands) {
  const struct {
    const char* kind;
    ByteSet set;
    char member;
    char look_alike;  // a candidate of the wide search that is no member
  } kCases[] = {
      {"two probes", ByteSet("`\x1b"), '\x1b', '\x1a'},
      {"eight probes", ByteSet("`\x01\x06\x07\x0b\x17\x18\x1a"), '\x17', '\x1b'},
      {"controls and a probe", ByteSet("`\x01\x02\x03\x04\x05\x06\x07\x0b"), '\x05', '\x1b'},
      {"controls and a probe, the probe found", ByteSet("`\x01\x02\x03\x04\x05\x06\x07\x0b"), '`',
       '\r'},
      {"high bytes", ByteSet("\x80\x81\x82\x83\x84\x85\x86\x87\xff"), '\xff', '\xfe'},
      {"too many to probe: the table alone", ByteSet("abcdefghi\x01"), 'h', 'j'},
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
