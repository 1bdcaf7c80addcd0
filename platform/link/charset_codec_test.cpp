/*
 * Checks the translation between code page 437 on the kit's side and UTF-8 on the wire at three
 * levels. First the codec and the key decoder work on plain strings, with the time passed in as a
 * number. Then a real link runs over a socket pair whose other end plays the caller, so the order
 * of telnet, character set and queues counts too. Last, links are built from environment
 * variables. Tables of literal bytes drive much of it, and several tests cut the input at each
 * position to show that state survives between reads.
 */
#include "platform/link/charset_codec.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/link/descriptor_link.h"
#include "tests/fakes/fake_environment.h"

using namespace std::string_literals;

namespace kevo {
namespace {

// The span only views the string's storage. A temporary such as `typed.substr(0, cut)` is still
// good here, because it lives until the end of the full expression that holds the Decode call.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Goes through the one-byte Encode, not the one for runs. The cast matters where char is signed:
// 0x82 would otherwise be negative before it becomes a table index.
std::string Encoded(LinkCharsetCodec& codec, const std::string& cp437) {
  std::string wire;
  for (char byte : cp437) wire += codec.Encode(static_cast<std::uint8_t>(byte));
  return wire;
}

// A fresh decoder for each call, so a sequence left unfinished by one text cannot swallow the
// start of the next.
std::string Keys(const std::string& typed) {
  Utf8KeyDecoder decoder;
  std::string keys;
  decoder.Decode(Bytes(typed), keys);
  return keys;
}

TEST(LinkCharsetTest, ACp437LinkSendsEveryByteAsItIs) {
  LinkCharsetCodec codec(CharsetChoice::kCp437);
  // Byte 0 is in the range: it must come out as a view of length 1, not as an empty one.
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(codec.Encode(static_cast<std::uint8_t>(byte)),
              std::string(1, static_cast<char>(byte)));
  }
}

struct EncodeCase {
  std::string cp437;
  std::string wire;
};

// Codes and line ends below 0x80 pass as they are; 0x80-0xFF become their characters.
const EncodeCase kEncodeCases[] = {
    {"A\r\n\x1b[2J\x16\x01\x03\x0c\x19", "A\r\n\x1b[2J\x16\x01\x03\x0c\x19"},
    {"\x01\x7f"s, "\x01\x7f"},  // the PC's glyphs for controls stay controls on the wire
    {"\x82", "\u00e9"},         // é
    {"\xc9\xcd\xbb", "\u2554\u2550\u2557"},  // ╔═╗
    {"\xb0\xdb\xfe", "\u2591\u2588\u25a0"},  // ░█■
    {"\xe1\xf9\xfa", "\u00df\u2219\u00b7"},  // ß∙·
    {"\xff", "\u00a0"},                      // no IAC on a UTF-8 wire
};

TEST(LinkCharsetTest, AUtf8LinkSendsTheCharactersOfTheHighBytes) {
  LinkCharsetCodec codec(CharsetChoice::kUtf8);
  for (const EncodeCase& c : kEncodeCases) EXPECT_EQ(Encoded(codec, c.cp437), c.wire) << c.cp437;
}

// One table both ways: every high byte sent comes back as itself when the caller types it.
TEST(LinkCharsetTest, EveryHighByteTypedAsItsCharacterIsThatByte) {
  LinkCharsetCodec codec(CharsetChoice::kUtf8);
  for (int byte = 0x80; byte < 256; ++byte) {
    // For example 0x82 goes out as C3 A9, and typing those two bytes must give 0x82 again.
    const std::string wire(codec.Encode(static_cast<std::uint8_t>(byte)));
    EXPECT_EQ(Keys(wire), std::string(1, static_cast<char>(byte))) << byte;
  }
}

struct KeyCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and made of letters,
  // digits or underscores.
  const char* name;
  std::string typed;
  std::string keys;
};

// The bad sequences would decode to something if taken at face value: C1 81 to 0x41 ("A"), E0 83
// A9 and F0 80 83 A9 to U+00E9, ED A0 80 to U+D800, and F4 90 80 80 to 0x110000, one past the last
// code point. The x behind them shows that the decoder is ready for the next key at once.
const KeyCase kKeyCases[] = {
    {"AsciiAndCursorKeys", "ab\r\x1b[A\x1b", "ab\r\x1b[A\x1b"},
    {"AccentedLetters", "\u00e9\u00c4\u00f1", "\x82\x8e\xa4"},
    {"NotInCodePage437", "\u20ac\u263a\U0001F600x", "x"},  // €, ☺ (a control's glyph), 😀
    {"StrayContinuationBytes", "\xa9\x80x", "x"},
    {"CutShortByAscii", "\xc3x\xe2\x95y", "xy"},
    {"CutShortByANewLead", "\xc3\xc3\xa9", "\x82"},
    {"Overlong", "\xc1\x81\xe0\x83\xa9\xf0\x80\x83\xa9x", "x"},
    {"Surrogate", "\xed\xa0\x80x", "x"},
    {"BeyondUnicode", "\xf4\x90\x80\x80\xf5\x80\x80\x80x", "x"},
    {"NeverALead", "\xf8\xfe\xffx", "x"},
};

class Utf8KeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Utf8KeyTest, GivesTheCodePage437Keys) {
  EXPECT_EQ(Keys(GetParam().typed), GetParam().keys);
}

// However the caller's bytes are split into reads, the keys are the same.
TEST_P(Utf8KeyTest, ReadsSplitAnywhereGiveTheSameKeys) {
  const std::string& typed = GetParam().typed;
  // Both parts are non-empty, and one decoder takes both. With C3 A9 cut at 1, the first call
  // gives nothing and the second gives 0x82.
  for (std::size_t cut = 1; cut < typed.size(); ++cut) {
    Utf8KeyDecoder decoder;
    std::string keys;
    decoder.Decode(Bytes(typed.substr(0, cut)), keys);
    decoder.Decode(Bytes(typed.substr(cut)), keys);
    EXPECT_EQ(keys, GetParam().keys) << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, Utf8KeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ProbeCase {
  const char* name;
  std::string answer;  // everything the caller sends while the question is out
  LinkCharset charset;
  std::string keys;
};

// Keys typed around the report are judged in the set that it reveals: C3 A9 before a column 2
// becomes 0x82, while a raw 0x82 before a column 4 stays as it is. What only resembles a report
// must come back byte for byte; 12345 fails because a number may have at most four digits.
const ProbeCase kProbeCases[] = {
    {"OneCellIsUtf8", "\x1b[24;2R", LinkCharset::kUtf8, ""},
    {"ThreeCellsIsCp437", "\x1b[1;4R", LinkCharset::kCp437, ""},
    {"NoAnswerIsCp437", "", LinkCharset::kCp437, ""},
    {"AnyOtherColumnIsCp437", "\x1b[1;3R", LinkCharset::kCp437, ""},
    {"KeysAroundTheAnswerAreKept", "ab\x1b[12;2Rc", LinkCharset::kUtf8, "abc"},
    {"KeysTypedInUtf8", "\u00e9\x1b[1;2R\u00e4", LinkCharset::kUtf8, "\x82\x84"},
    {"KeysTypedInCp437", "\x82\x1b[1;4R\x84", LinkCharset::kCp437, "\x82\x84"},
    {"CursorKeyAndEscapeBeforeTheAnswer", "\x1b[A\x1b\x1b[1;2R", LinkCharset::kUtf8, "\x1b[A\x1b"},
    {"OnlyTheFirstReportIsTheAnswer", "\x1b[1;2R\x1b[1;4R", LinkCharset::kUtf8, "\x1b[1;4R"},
    {"UnfinishedAnswerIsKeys", "\x1b[1;2", LinkCharset::kCp437, "\x1b[1;2"},
    {"AnswerWithoutRowIsKeys", "\x1b[;2R", LinkCharset::kCp437, "\x1b[;2R"},
    {"OverlongNumberIsKeys", "\x1b[12345;2R", LinkCharset::kCp437, "\x1b[12345;2R"},
};

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {
 protected:
  // The caller's bytes arrive in two reads cut at cut; then the wait ends.
  void Probe(std::size_t cut) {
    // A new codec for each cut, since the question can be settled only once per link.
    LinkCharsetCodec codec(CharsetChoice::kAuto);
    ASSERT_TRUE(codec.Undecided());
    EXPECT_EQ(codec.Ask(), "\r\u28ff\x1b[6n");
    const std::string& answer = GetParam().answer;
    std::string keys;
    codec.Decode(Bytes(answer.substr(0, cut)), keys, 0);
    codec.Decode(Bytes(answer.substr(cut)), keys, 0);
    // Until the wait ends the set is unknown, so even plain letters must stay held rather than be
    // decoded too early.
    EXPECT_EQ(keys, "") << "a key before the wait ended";
    EXPECT_EQ(codec.Settle(keys, 0), "\r   \r");
    EXPECT_EQ(codec.Charset(), GetParam().charset) << "cut at " << cut;
    EXPECT_EQ(keys, GetParam().keys) << "cut at " << cut;
    EXPECT_FALSE(codec.Undecided());
  }
};

TEST_P(ProbeTest, TheAnswerChoosesTheSetAndTheKeysAreKept) {
  // The cuts include 0 and the full length, where one of the two reads is empty. This also gives
  // the case with no answer its one run.
  for (std::size_t cut = 0; cut <= GetParam().answer.size(); ++cut) Probe(cut);
}

INSTANTIATE_TEST_SUITE_P(Answers, ProbeTest, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinkCharsetTest, AnAnswerEndsTheWaitAtOnce) {
  LinkCharsetCodec codec(CharsetChoice::kAuto);
  codec.Ask();
  std::string keys;
  // The report counts only once its final R is in. DetectCharset leaves its waiting loop on
  // Answered, so a quick terminal does not cost the whole wait.
  codec.Decode(Bytes("\x1b[3;"), keys, 0);
  EXPECT_FALSE(codec.Answered());
  codec.Decode(Bytes("2R"), keys, 0);
  EXPECT_TRUE(codec.Answered());
}

// A report after a wait without an answer is taken out while it comes whole in one read, and only
// within the window after the wait; a lone ESC is never held.
TEST(LinkCharsetTest, ALateAnswerIsNoKey) {
  struct Case {
    std::int64_t since_wait;  // milliseconds
    std::vector<std::string> reads;
    std::string keys;
  };
  // The window is open at 2999 ms and closed at 3000. Of two late reports only the first is
  // dropped, and one split after its ESC passes through as keys.
  const Case cases[] = {
      {0, {"x\x1b[3;4Ry"}, "xy"},          {0, {"\x1b[3;4R", "\x1b[3;4R"}, "\x1b[3;4R"},
      {0, {"\x1b", "[3;4R"}, "\x1b[3;4R"}, {2999, {"\x1b[3;4R"}, ""},
      {3000, {"\x1b[3;4R"}, "\x1b[3;4R"},
  };
  // A start other than 0 shows that the window is counted from the time given to Settle: here it
  // ends at 73000.
  constexpr std::int64_t kWaitEnded = 70000;
  for (const Case& c : cases) {
    LinkCharsetCodec codec(CharsetChoice::kAuto);
    codec.Ask();
    std::string keys;
    // Nothing was decoded before this, so the wait ends without an answer and the late window
    // opens.
    codec.Settle(keys, kWaitEnded);
    for (const std::string& read : c.reads) {
      codec.Decode(Bytes(read), keys, kWaitEnded + c.since_wait);
      if (read == "\x1b") {
        EXPECT_EQ(keys, "\x1b") << "the ESC waited for the next read";
      }
    }
    EXPECT_EQ(keys, c.keys) << c.reads.front();
    EXPECT_EQ(codec.Charset(), LinkCharset::kCp437);
  }
}

TEST(LinkCharsetTest, SetsAreNamedInAnyCase) {
  EXPECT_EQ(CharsetChoiceNamed("cp437"), CharsetChoice::kCp437);
  EXPECT_EQ(CharsetChoiceNamed("UTF-8"), CharsetChoice::kUtf8);
  EXPECT_EQ(CharsetChoiceNamed("utf8"), CharsetChoice::kUtf8);
  EXPECT_EQ(CharsetChoiceNamed("Auto"), CharsetChoice::kAuto);
  EXPECT_EQ(CharsetChoiceNamed("latin1"), std::nullopt);
  EXPECT_EQ(CharsetChoiceNamed(""), std::nullopt);
}

// The door's end of a socket pair as a link of the given kind and set; the test is the caller.
class CharsetLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0); }
  // The link goes first, so that it never holds the number of a closed descriptor.
  void TearDown() override {
    link_.reset();
    for (int fd : ends_) ::close(fd);
  }

  // The descriptor's number completes the link's name, as in "fd:5". The fixture keeps ownership;
  // the reference is good until the next Open or TearDown.
  CallerLink& Open(const std::string& kind, CharsetChoice charset) {
    link_ = MakeCallerLink(kind + std::to_string(ends_[0]), clock_, charset);
    EXPECT_TRUE(link_ && link_->Init());
    return *link_;
  }

  void Send(const std::string& cp437) {
    for (char byte : cp437) link_->Transmit(static_cast<std::uint8_t>(byte));
    // Single bytes only gather in the transmit queue while it has room, so without this the
    // caller's end would have nothing to read.
    link_->Flush();
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the caller's end has received so far.
  std::string Received() {
    std::string got;
    pollfd wanted{ends_[1], POLLIN, 0};
    // A timeout of 0 is enough, because Flush has already put the bytes into the socket. Reading
    // uses them up, so a second call shows only what came since.
    while (::poll(&wanted, 1, 0) > 0) {
      char chunk[256];
      ssize_t count = ::read(ends_[1], chunk, sizeof chunk);
      if (count <= 0) break;
      got.append(chunk, static_cast<std::size_t>(count));
    }
    return got;
  }

  // The keys the link has for the door now.
  std::string KeysWaiting() {
    std::string keys;
    // This look is not skipped after a Send: the write set the time of the last look back to -1.
    link_->Poll();
    // The status is checked before each Receive, which would otherwise wait for input on an empty
    // queue.
    while ((link_->Status() & kStatusReceiveWaiting) != 0) {
      keys += static_cast<char>(link_->Receive());
    }
    return keys;
  }

  // The link gets ends_[0] and the test holds ends_[1]. If no pair could be made, closing -1
  // merely fails.
  int ends_[2] = {-1, -1};
  SystemClock clock_;
  std::unique_ptr<CallerLink> link_;
};

TEST_F(CharsetLinkTest, AUtf8CallerGetsCharactersAndTypesCp437Keys) {
  Open("fd:", CharsetChoice::kUtf8);
  EXPECT_EQ(link_->Charset(), LinkCharset::kUtf8);
  Send("\xc9\xcd A\x82");
  EXPECT_EQ(Received(), "\u2554\u2550 A\u00e9");
  // Half a character: the decoder keeps C3, and the link reports no key waiting until A9 arrives.
  Type("\xc3");
  EXPECT_EQ(KeysWaiting(), "");
  Type("\xa9x");
  EXPECT_EQ(KeysWaiting(), "\x82x");
}

// Telnet sits outside the character set: its commands come out before UTF-8 is joined, and a
// UTF-8 wire never holds the byte IAC.
TEST_F(CharsetLinkTest, OnATelnetLinkTheCommandsAreTakenOutFirst) {
  Open("telnet-fd:", CharsetChoice::kUtf8);
  Send("\xff\x82");
  EXPECT_EQ(Received(), "\u00a0\u00e9");
  // The command FF FB 03 sits between the two bytes of one character. Once telnet has removed it,
  // C3 and A9 meet and give 0x82; the CR LF pair comes through as a single CR.
  Type("\xc3\xff\xfb\x03\xa9\r\n");
  EXPECT_EQ(KeysWaiting(), "\x82\r");
}

TEST_F(CharsetLinkTest, AnAutoLinkAsksAndKeepsTheKeysTypedMeanwhile) {
  Open("fd:", CharsetChoice::kAuto);
  // The caller's keys and the terminal's answer are there when the question goes out.
  Type("\xc3\xa9\x1b[7;2Rq");
  link_->DetectCharset();
  EXPECT_EQ(Received(), "\r\u28ff\x1b[6n\r   \r");
  EXPECT_EQ(link_->Charset(), LinkCharset::kUtf8);
  // Settle put these keys straight into the receive queue, so they are there without a further
  // read.
  EXPECT_EQ(KeysWaiting(), "\x82q");
  Send("\x82");
  EXPECT_EQ(Received(), "\u00e9");
  // Asked once only.
  link_->DetectCharset();
  EXPECT_EQ(Received(), "");
}

TEST_F(CharsetLinkTest, AnAutoLinkThatHasSentIsCp437AndAsksNothing) {
  Open("fd:", CharsetChoice::kAuto);
  Send("\x82");
  // The byte already sent has fixed the set, so this returns before it writes or waits.
  link_->DetectCharset();
  EXPECT_EQ(Received(), "\x82");
  EXPECT_EQ(link_->Charset(), LinkCharset::kCp437);
}

struct ChoiceCase {
  // nullopt leaves the variable unset, which is a different case from a name that is not
  // recognised, such as latin1; both end in code page 437.
  std::optional<std::string> charset;
  std::optional<std::string> charset_com2;
  std::string wire;  // for byte 0x82 on COM2
};

TEST(CallerLinksCharsetTest, ThePortsVariableWinsOverTheCommonOne) {
  const ChoiceCase cases[] = {
      {std::nullopt, std::nullopt, "\x82"}, {"utf-8", std::nullopt, "\u00e9"},
      {"UTF8", std::nullopt, "\u00e9"},     {"latin1", std::nullopt, "\x82"},
      {"utf-8", "cp437", "\x82"},           {"cp437", "utf-8", "\u00e9"},
  };
  for (const ChoiceCase& c : cases) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    FakeEnvironment environment;
    environment.Set("KEVO_COM2", "fd:" + std::to_string(ends[0]));
    if (c.charset) environment.Set("KEVO_CHARSET", *c.charset);
    if (c.charset_com2) environment.Set("KEVO_CHARSET_COM2", *c.charset_com2);
    SystemClock clock;
    std::unique_ptr<CallerLinks> links = MakePosixCallerLinks(environment, clock);
    // Ports count from 0, so 1 is COM2.
    CallerLink* link = links->Port(1);
    ASSERT_TRUE(link != nullptr && link->Init());
    link->Transmit(0x82);
    link->Flush();
    char got[8];
    ssize_t count = ::read(ends[1], got, sizeof got);
    // A failed read gives -1, which would turn into a huge length; as 0 it shows up as a plain
    // mismatch.
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(count, 0))), c.wire)
        << c.charset.value_or("-") << " " << c.charset_com2.value_or("-");
    links.reset();
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

}  // namespace
}  // namespace kevo
