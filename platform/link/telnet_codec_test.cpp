/*
 * Checks the telnet codec against byte strings written out by hand. A table pairs a caller's input
 * with the data and replies that Decode must append, and a parameterised test runs each case
 * through two fresh codecs, in one call and then a byte per call. Separate tests cover the option
 * state that the opening offers leave behind and the doubling of byte 255 on the way out.
 */
#include "platform/link/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace kevo {
namespace {

// The span borrows the string's bytes, so a temporary passed here lasts only until the end of the
// full expression that makes it.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Inputs that hold a NUL need the s suffix: a plain literal converted to std::string ends at its
// first NUL. The name becomes part of the test's name, so it must be unique and hold no spaces.
struct DecodeCase {
  const char* name;
  std::string input;
  std::string data;
  std::string replies;
};

// IAC = \xff, WILL = \xfb, WONT = \xfc, DO = \xfd, DONT = \xfe, SB = \xfa, SE = \xf0.
const DecodeCase kDecodeCases[] = {
    {"PlainText", "Hello", "Hello", ""},
    {"DoubledIacIsOneByte255",
     "a\xff\xff"
     "b",
     "a\xff"
     "b",
     ""},
    {"CrNulIsCr", "x\r\0y"s, "x\ry", ""},
    {"CrLfIsCr", "x\r\ny", "x\ry", ""},
    {"OnlyTheByteAfterCrIsEaten", "\r\r\n\n", "\r\r\n", ""},
    {"CrBeforeOtherByteStays", "\rq", "\rq", ""},
    {"LoneLfAndNulStay", "\n\0"s, "\n\0"s, ""},
    {"OneByteCommandsVanish",
     "a\xff\xf1"
     "b\xff\xf9"
     "c\xff\xf6"
     "d\xff\xf3",
     "abcd", ""},
    {"DoEchoAccepted", "\xff\xfd\x01", "", "\xff\xfb\x01"},
    {"DoSuppressGoAheadAccepted", "\xff\xfd\x03", "", "\xff\xfb\x03"},
    {"DoTerminalTypeRefused", "\xff\xfd\x18", "", "\xff\xfc\x18"},
    {"WillWindowSizeRefused", "\xff\xfb\x1f", "", "\xff\xfe\x1f"},
    {"WillEchoRefused", "\xff\xfb\x01", "", "\xff\xfe\x01"},
    {"WillBinaryAccepted", "\xff\xfb\x00"s, "", "\xff\xfd\x00"s},
    {"RepeatedRequestAnsweredOnce", "\xff\xfd\x01\xff\xfd\x01", "", "\xff\xfb\x01"},
    {"DontForAnOptionThatIsOffIsNotAnswered", "\xff\xfe\x01\xff\xfc\x03", "", ""},
    {"RefusedOptionAskedAgainIsNotAnsweredAgain",
     "\xff\xfb\x01\xff\xfb\x01\xff\xfd\x18\xff\xfb\x01\xff\xfd\x18", "",
     "\xff\xfe\x01\xff\xfc\x18"},
    {"SameOptionRefusedOnEachSideOnce", "\xff\xfd\x18\xff\xfb\x18\xff\xfd\x18", "",
     "\xff\xfc\x18\xff\xfe\x18"},
    {"EachChangeOfState", "\xff\xfc\x00\xff\xfb\x00\xff\xfb\x00\xff\xfc\x00"s, "",
     "\xff\xfd\x00\xff\xfe\x00"s},
    {"SubnegotiationVanishes",
     "a\xff\xfa\x18\x00VT100\xff\xf0"
     "b"s,
     "ab", ""},
    {"DoubledIacInsideSubnegotiation", "\xff\xfa\x18\xff\xff\x01\xff\xf0z", "z", ""},
    {"CrThenCommandThenLf", "\r\xff\xf1\n", "\r", ""},
};

class TelnetDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecodeTest, WholeAndByteByByte) {
  const DecodeCase& c = GetParam();
  TelnetCodec whole;
  std::string data, replies;
  whole.Decode(Bytes(c.input), data, replies);
  EXPECT_EQ(data, c.data);
  EXPECT_EQ(replies, c.replies);

  TelnetCodec split;
  std::string split_data, split_replies;
  // Any state the codec failed to keep between calls would show here: DoEchoAccepted takes three
  // calls, and its reply comes only with the third.
  for (std::uint8_t byte : Bytes(c.input)) split.Decode({&byte, 1}, split_data, split_replies);
  EXPECT_EQ(split_data, c.data);
  EXPECT_EQ(split_replies, c.replies);
}

INSTANTIATE_TEST_SUITE_P(Cases, TelnetDecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetCodecTest, OpeningNegotiationOffersTheSupportedOptionsOnce) {
  TelnetCodec codec;
  EXPECT_EQ(codec.OpeningNegotiation(),
            "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00"s);
  // The client's agreement to what was offered needs no answer; a later refusal is acknowledged.
  std::string data, replies;
  // The offers already marked these options as on, so none of the three requests changes a state.
  codec.Decode(Bytes("\xff\xfd\x01\xff\xfb\x03\xff\xfd\x00"s), data, replies);
  EXPECT_EQ(replies, "");
  // DONT echo turns option 1 from on to off, which is a change and so draws WONT.
  codec.Decode(Bytes("\xff\xfe\x01"), data, replies);
  EXPECT_EQ(replies, "\xff\xfc\x01");
}

TEST(TelnetCodecTest, EncodeDoublesOnlyIac) {
  std::string out;
  // The counter is an int because a uint8_t would wrap to 0 and never reach 256.
  for (int byte = 0; byte < 256; ++byte) TelnetCodec::Encode(static_cast<std::uint8_t>(byte), out);
  ASSERT_EQ(out.size(), 257u);
  // Bytes 0 to 253 fill the first 254 places, leaving 254 and the doubled 255.
  EXPECT_EQ(out.substr(254), "\xfe\xff\xff");
  // CR goes out with no NUL or LF added.
  EXPECT_EQ(out[13], '\r');
}

}  // namespace
}  // namespace kevo
