#include "platform/link/descriptor_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

using namespace std::string_literals;

#include "platform/clock.h"
#include "platform/link/caller_link.h"
#include "platform/link/charset_codec.h"
#include "platform/link/input_rate.h"
#include "platform/link/serial_link.h"
#include "platform/link/telnet_codec.h"
#include "platform/link/telnet_listen_link.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_environment.h"

namespace kevo {
namespace {

// Reads what has arrived on fd, waiting up to a second for the first byte.
std::string ReadAvailable(int fd) {
  std::string got;
  pollfd wanted{fd, POLLIN, 0};
  int timeout = 1000;
  while (::poll(&wanted, 1, timeout) > 0) {
    char chunk[4096];
    ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count <= 0) break;
    got.append(chunk, static_cast<std::size_t>(count));
    timeout = 0;
  }
  return got;
}

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool NothingToRead(int fd) {
  pollfd wanted{fd, POLLIN, 0};
  return ::poll(&wanted, 1, 0) == 0;
}

void Transmit(CallerLink& link, const std::string& bytes) {
  for (char byte : bytes) link.Transmit(static_cast<std::uint8_t>(byte));
}

std::string ReceiveCount(CallerLink& link, std::size_t count) {
  std::string got;
  while (got.size() < count && (link.Status() & kStatusCarrier) != 0) {
    got += static_cast<char>(link.Receive());
  }
  return got;
}

// Transmits until the link's queue has no room; the bytes it took. Bounded, so that a link that
// never says "no room" fails instead of running on.
std::string FillUntilNoRoom(CallerLink& link) {
  std::string taken;
  for (std::size_t i = 0; i < (1u << 22) && (link.Status() & kStatusTransmitRoom) != 0; ++i) {
    taken += static_cast<char>('a' + i % 26);
    link.Transmit(static_cast<std::uint8_t>(taken.back()));
  }
  return taken;
}

// What a caller who stops reading finds: the link fills its queue and then neither Transmit,
// Flush nor the wait for room blocks; once the caller reads again everything arrives in order.
void CheckCallerWhoStopsReading(CallerLink& link, int caller_fd) {
  // The kernel may move some bytes on a little after the queue first fills (a terminal does).
  std::string taken;
  bool took_more = true;
  for (int round = 0; round < 100 && took_more; ++round) {
    taken += FillUntilNoRoom(link);
    ASSERT_EQ(link.Status() & kStatusTransmitRoom, 0) << "the queue never filled";
    link.Flush();
    took_more = link.WaitForRoom(10);
  }
  EXPECT_FALSE(took_more) << "a line that nobody reads kept taking output";
  EXPECT_NE(link.Status() & kStatusCarrier, 0);

  std::string got;
  for (int round = 0; round < 1000 && (link.Status() & kStatusTransmitEmpty) == 0; ++round) {
    got += ReadAvailable(caller_fd);
    link.WaitForRoom(100);
  }
  got += ReadAvailable(caller_fd);
  EXPECT_EQ(got.size(), taken.size());
  EXPECT_TRUE(got == taken) << "bytes lost or out of order";
}

void MakeNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Writes as much of the repeated pattern as the kernel takes without waiting; what was written.
std::string WriteWhatFits(int fd, const std::string& pattern) {
  MakeNonBlocking(fd);
  std::string written;
  for (;;) {
    ssize_t count = ::write(fd, pattern.data(), pattern.size());
    if (count <= 0) break;
    written.append(pattern, 0, static_cast<std::size_t>(count));
    if (static_cast<std::size_t>(count) < pattern.size()) break;
  }
  return written;
}

// A socket pair: the door's end handed down as a descriptor, the caller's end kept by the test.
class HandedDownLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0); }
  void TearDown() override {
    for (int fd : ends_) {
      if (fd >= 0) ::close(fd);
    }
  }
  int door() const { return ends_[0]; }
  int caller() const { return ends_[1]; }
  void CloseCaller() {
    ::close(ends_[1]);
    ends_[1] = -1;
  }

  int ends_[2] = {-1, -1};
  SystemClock clock;
};

TEST_F(HandedDownLinkTest, OutputWaitsInTheQueueUntilFlushThenGoesInOneWrite) {
  HandedDownLink link(clock, door(), false);
  ASSERT_TRUE(link.Init());
  Transmit(link, "Hello\xff");
  EXPECT_EQ(link.Status() & kStatusTransmitEmpty, 0);
  EXPECT_TRUE(NothingToRead(caller()));
  link.Flush();
  EXPECT_NE(link.Status() & kStatusTransmitEmpty, 0);
  EXPECT_EQ(ReadAvailable(caller()), "Hello\xff");
}

// While output is queued the kernel is asked for input once per step of the clock, and at once
// after a write; with nothing queued since the last look, at every poll.
TEST_F(HandedDownLinkTest, QueuedOutputPacesTheLooksAtTheLineByTheClock) {
  FakeClock paced;
  HandedDownLink link(paced, door(), false);
  ASSERT_TRUE(link.Init());
  auto key_after_poll = [&](const std::string& key) {
    WriteAll(caller(), key);
    link.Poll();
    return (link.Status() & kStatusReceiveWaiting) != 0 && ReceiveCount(link, key.size()) == key;
  };
  EXPECT_TRUE(key_after_poll("a"));
  Transmit(link, "out");
  link.Poll();
  EXPECT_FALSE(key_after_poll("b")) << "a second look in the same millisecond";
  paced.Advance(1);
  link.Poll();
  EXPECT_TRUE(ReceiveCount(link, 1) == "b");
  Transmit(link, "more");
  link.Flush();
  EXPECT_TRUE(key_after_poll("c")) << "a look follows each write";
  EXPECT_TRUE(key_after_poll("d")) << "nothing queued since the last look";
}

TEST_F(HandedDownLinkTest, AFullQueueIsWrittenWithoutWaitingForFlush) {
  HandedDownLink link(clock, door(), false);
  ASSERT_TRUE(link.Init());
  Transmit(link, std::string(DescriptorLink::kTransmitQueueSize, 'x'));
  EXPECT_EQ(ReadAvailable(caller()).size(), DescriptorLink::kTransmitQueueSize);
}

TEST_F(HandedDownLinkTest, CallerWhoStopsReadingHoldsNothingUp) {
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "raw");
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    int small = 4096;
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    {
      HandedDownLink link(clock, ends[0], telnet);
      ASSERT_TRUE(link.Init());
      CheckCallerWhoStopsReading(link, ends[1]);
    }
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

// A caller who sends without end fills the receive queue and no more: the link stops reading, the
// kernel holds the rest back, and every byte still arrives once the door takes them (at the
// input rate, on a clock that each wait moves on).
TEST_F(HandedDownLinkTest, FloodIsReadOnlyAsFarAsTheReceiveQueueGoes) {
  FakeClock waits;
  HandedDownLink link(waits, door(), false);
  ASSERT_TRUE(link.Init());
  std::string pattern;
  for (int i = 0; i < 65536; ++i) pattern += static_cast<char>(i % 251);
  const std::string sent = WriteWhatFits(caller(), pattern);
  ASSERT_GT(sent.size(), 2 * DescriptorLink::kReceiveQueueSize);
  for (int poll = 0; poll < 100; ++poll) link.Poll();
  EXPECT_NE(link.Status() & kStatusReceiveWaiting, 0);
  EXPECT_EQ(link.InputDescriptor(), -1) << "a full queue must not wake a waiting door";

  std::string got = ReceiveCount(link, 10);
  EXPECT_EQ(link.InputDescriptor(), door());
  while (got.size() < sent.size()) {
    got += ReceiveCount(link, std::min<std::size_t>(777, sent.size() - got.size()));
    link.Poll();
  }
  EXPECT_TRUE(got == sent) << "bytes lost or out of order";
}

// Bytes that make no key never fill the receive queue; the input rate bounds how fast they are
// read all the same: a burst, then the rate as the clock goes on, however often the door looks,
// and the rest stays in the kernel. A hang-up is still seen while the rate allows no reading.
TEST_F(HandedDownLinkTest, AFloodThatMakesNoKeyIsReadAtTheInputRate) {
  FakeClock still;
  HandedDownLink link(still, door(), true);
  ASSERT_TRUE(link.Init());
  std::string nops;
  for (int i = 0; i < 32768; ++i) nops += "\xff\xf1"s;  // telnet NOP
  std::size_t written = 0;
  auto taken_after_polls = [&] {
    for (int poll = 0; poll < 300; ++poll) {
      written += WriteWhatFits(caller(), nops).size();
      link.Poll();
    }
    int unread = 0;
    EXPECT_EQ(::ioctl(door(), FIONREAD, &unread), 0);
    return written - static_cast<std::size_t>(unread);
  };
  EXPECT_EQ(taken_after_polls(), InputRate::kBurstBytes);
  EXPECT_EQ(link.InputDescriptor(), -1) << "a spent rate must not wake a waiting door";
  EXPECT_EQ(link.Status() & kStatusReceiveWaiting, 0);
  still.Advance(100);
  EXPECT_EQ(taken_after_polls(), InputRate::kBurstBytes + 100 * InputRate::kBytesPerSecond / 1000);
  // A long pause gives one burst, no more.
  still.Advance(60 * 1000);
  EXPECT_EQ(taken_after_polls(),
            2 * InputRate::kBurstBytes + 100 * InputRate::kBytesPerSecond / 1000);
  EXPECT_NE(link.Status() & kStatusCarrier, 0);
  CloseCaller();
  link.Poll();
  EXPECT_EQ(link.Status() & kStatusCarrier, 0);
}

// Requests that each change an option's state are each answered; while the caller reads none of
// the answers the link stops taking requests, so its queue stays within its size, and the answers
// that do go out are whole and in order.
TEST_F(HandedDownLinkTest, TelnetAnswersToACallerWhoReadsNothingStayBounded) {
  int small = 4096;
  ::setsockopt(door(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  HandedDownLink link(clock, door(), true);
  ASSERT_TRUE(link.Init());
  std::string toggles;
  for (int i = 0; i < 1000; ++i) toggles += "\xff\xfd\x00\xff\xfe\x00"s;
  const std::string sent = WriteWhatFits(caller(), toggles);
  for (int poll = 0; poll < 1000; ++poll) link.Poll();
  EXPECT_EQ(link.InputDescriptor(), -1);

  const std::string answers = ReadAvailable(caller());
  ASSERT_FALSE(answers.empty());
  EXPECT_EQ(answers.size() % 3, 0u);
  std::string expected;
  while (expected.size() < answers.size()) expected += "\xff\xfb\x00\xff\xfc\x00"s;
  EXPECT_TRUE(answers == expected.substr(0, answers.size()));
  EXPECT_LE(answers.size(), sent.size());
}

TEST_F(HandedDownLinkTest, RawLinkPassesEveryByteBothWays) {
  HandedDownLink link(clock, door(), false);
  ASSERT_TRUE(link.Init());
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  WriteAll(caller(), all);
  EXPECT_EQ(ReceiveCount(link, 256), all);
  Transmit(link, all);
  link.Flush();
  EXPECT_EQ(ReadAvailable(caller()), all);
}

// What a socket holds now, read without waiting.
std::string ReadNow(int fd) {
  std::string got;
  char chunk[4096];
  for (pollfd wanted{fd, POLLIN, 0}; ::poll(&wanted, 1, 0) > 0;) {
    ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count <= 0) break;
    got.append(chunk, static_cast<std::size_t>(count));
  }
  return got;
}

// What the caller gets when the link is handed the bytes in runs of run_size, the caller's end
// read whenever the link takes nothing more.
std::string SentInRuns(CallerLink& link, int caller_fd, std::string_view bytes,
                       std::size_t run_size) {
  std::string got;
  while (!bytes.empty()) {
    const std::size_t taken = link.TransmitBytes(bytes.substr(0, run_size));
    bytes.remove_prefix(taken);
    if (taken == 0) {
      got += ReadNow(caller_fd);
      link.Flush();
    }
  }
  for (int round = 0; round < 1000 && (link.Status() & kStatusTransmitEmpty) == 0; ++round) {
    got += ReadNow(caller_fd);
    link.Flush();
  }
  return got + ReadNow(caller_fd);
}

// Runs of every size, from single bytes to runs larger than the queue and the kernel's buffer,
// reach the caller as the bytes encoded one at a time: the character set first, then telnet.
TEST_F(HandedDownLinkTest, RunsReachTheCallerAsTheirBytesEncodedOneAtATime) {
  std::string text;
  for (int i = 0; text.size() < 60000; ++i) {
    text += std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
    text += i % 3 == 0 ? "\xff" : i % 3 == 1 ? "\xb0\xdb\xff\x82" : "\r\n\x1b[0m";
  }
  int small_buffer = 4096;
  ASSERT_EQ(::setsockopt(door(), SOL_SOCKET, SO_SNDBUF, &small_buffer, sizeof small_buffer), 0);
  for (const bool telnet : {false, true}) {
    for (const CharsetChoice charset : {CharsetChoice::kCp437, CharsetChoice::kUtf8}) {
      LinkCharsetCodec one_at_a_time(charset);
      std::string expected;
      for (char byte : text) {
        for (char wire : one_at_a_time.Encode(static_cast<std::uint8_t>(byte))) {
          if (telnet) {
            TelnetCodec::Encode(static_cast<std::uint8_t>(wire), expected);
          } else {
            expected += wire;
          }
        }
      }
      for (const std::size_t run_size : {std::size_t{1}, std::size_t{700}, text.size()}) {
        SCOPED_TRACE(testing::Message()
                     << "telnet " << telnet << ", UTF-8 " << (charset == CharsetChoice::kUtf8)
                     << ", runs of " << run_size);
        HandedDownLink link(clock, door(), telnet);
        link.ChooseCharset(charset);
        ASSERT_TRUE(link.Init());
        const std::string got = SentInRuns(link, caller(), text, run_size);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
      }
    }
  }
}

TEST_F(HandedDownLinkTest, TelnetLinkEncodesOutputAndCleansInput) {
  HandedDownLink link(clock, door(), true);
  ASSERT_TRUE(link.Init());
  Transmit(link,
           "a\xff"
           "b");
  link.Flush();
  EXPECT_EQ(ReadAvailable(caller()),
            "a\xff\xff"
            "b");

  WriteAll(caller(), "x\r\0y\r\nz\xff\xff\xff\xfd\x18"s);
  EXPECT_EQ(ReceiveCount(link, 6), "x\ry\rz\xff");
  EXPECT_EQ(ReadAvailable(caller()), "\xff\xfc\x18") << "unsupported option refused";
}

TEST_F(HandedDownLinkTest, TelnetBreakIsIacBrk) {
  HandedDownLink link(clock, door(), true);
  ASSERT_TRUE(link.Init());
  link.Break(true);
  link.Break(false);
  EXPECT_EQ(ReadAvailable(caller()), "\xff\xf3");
}

TEST_F(HandedDownLinkTest, CallerHangingUpDropsCarrierAfterTheLastKeys) {
  HandedDownLink link(clock, door(), false);
  ASSERT_TRUE(link.Init());
  WriteAll(caller(), "q");
  CloseCaller();
  EXPECT_EQ(link.Receive(), 'q');
  EXPECT_EQ(link.Receive(), 0) << "no key once the caller is gone";
  EXPECT_EQ(link.Status() & kStatusCarrier, 0);
  EXPECT_TRUE(link.Descriptors().empty());
}

TEST_F(HandedDownLinkTest, WriteToAGoneCallerDropsCarrier) {
  HandedDownLink link(clock, door(), false);
  ASSERT_TRUE(link.Init());
  CloseCaller();
  Transmit(link, "lost");
  link.Flush();
  EXPECT_EQ(link.Status() & kStatusCarrier, 0);
  EXPECT_NE(link.Status() & kStatusTransmitEmpty, 0) << "nothing stays queued for a gone caller";
}

TEST_F(HandedDownLinkTest, LoweringDtrHangsUpAlthoughTheBbsHoldsACopy) {
  int bbs_copy = ::dup(door());
  HandedDownLink link(clock, door(), true);
  ASSERT_TRUE(link.Init());
  Transmit(link, "Bye");
  link.SetDtr(false);
  EXPECT_EQ(ReadAvailable(caller()), "Bye");
  char byte;
  EXPECT_EQ(::read(caller(), &byte, 1), 0) << "the caller sees the connection closed";
  EXPECT_EQ(link.Status() & kStatusCarrier, 0);
  ::close(bbs_copy);
}

TEST_F(HandedDownLinkTest, PurgeDiscardsUnsentOutput) {
  HandedDownLink link(clock, door(), false);
  ASSERT_TRUE(link.Init());
  Transmit(link, "unsent");
  link.Purge();
  link.Flush();
  EXPECT_TRUE(NothingToRead(caller()));
}

TEST(CallerLinkTest, DescriptorThatIsNotOpenHasNoDriver) {
  SystemClock clock;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  HandedDownLink link(clock, fds[0], false);
  EXPECT_FALSE(link.Init());
}

TEST(CallerLinkTest, ValuesOfKevoComN) {
  SystemClock clock;
  struct Case {
    const char* value;
    bool names_a_link;
  };
  const Case cases[] = {
      {"fd:3", true},
      {"telnet-fd:4", true},
      {"stdio", true},
      {"/dev/ttyS0", true},
      {"telnet-listen:127.0.0.1:2323", true},
      {"telnet-listen:[::1]:23", true},
      {"fd:", false},
      {"fd:x", false},
      {"fd:-1", false},
      {"fd:3x", false},
      {"telnet-listen:", false},
      {"telnet-listen:host:", false},
      {"COM1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeCallerLink(c.value, clock) != nullptr, c.names_a_link) << c.value;
  }
}

TEST(CallerLinkTest, PortDigitSelectsTheVariableAndTheLinkStaysTheSame) {
  SystemClock clock;
  FakeEnvironment environment;
  environment.Set("KEVO_COM2", "fd:5");
  std::unique_ptr<CallerLinks> links = MakePosixCallerLinks(environment, clock);
  EXPECT_EQ(links->Port(0), nullptr);
  CallerLink* com2 = links->Port(1);
  ASSERT_NE(com2, nullptr);
  EXPECT_EQ(links->Port(1), com2);
}

// Why a port cannot be had, for the sysop: the variable, its value and the system's reason.
TEST(CallerLinkTest, APortThatCannotBeOpenedSaysWhy) {
  SystemClock clock;
  TelnetListenLink taken(clock, "127.0.0.1", "0");
  ASSERT_TRUE(taken.Listen());
  const std::string busy = "127.0.0.1:" + std::to_string(taken.ListeningPort());
  struct Case {
    std::optional<std::string> value;
    std::string reason;
  } cases[] = {
      {std::nullopt, "KEVO_COM1 is not set: no caller link for COM1"},
      {"tcp:2323",
       "KEVO_COM1=tcp:2323: not fd:N, telnet-fd:N, telnet-listen:HOST:PORT, stdio or /dev/..."},
      {"fd:997", "KEVO_COM1=fd:997: descriptor 997 was not handed down: Bad file descriptor"},
      {"/dev/no-such-line",
       "KEVO_COM1=/dev/no-such-line: /dev/no-such-line: No such file or directory"},
      {"/dev/null",
       "KEVO_COM1=/dev/null: /dev/null is no serial line: Inappropriate ioctl for device"},
      {"telnet-listen:" + busy, "KEVO_COM1=telnet-listen:" + busy + ": cannot listen on " + busy +
                                    ": Address already in use"},
  };
  for (const Case& c : cases) {
    FakeEnvironment environment;
    if (c.value) environment.Set("KEVO_COM1", *c.value);
    std::unique_ptr<CallerLinks> links = MakePosixCallerLinks(environment, clock);
    CallerLink* link = links->Port(0);
    EXPECT_FALSE(link != nullptr && link->Init()) << c.reason;
    EXPECT_EQ(links->Unavailable(0), c.reason);
    EXPECT_FALSE(link != nullptr && link->InitInterrupted()) << c.reason;
  }
}

int ConnectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A real telnet connection on 127.0.0.1: the door's negotiation, byte 255 and commands both ways,
// and the client's hang-up.
TEST(TelnetListenLinkTest, ConnectionOnLoopback) {
  SystemClock clock;
  TelnetListenLink link(clock, "127.0.0.1", "0");
  ASSERT_TRUE(link.Listen());
  int client = ConnectTo(link.ListeningPort());
  ASSERT_GE(client, 0);
  ASSERT_TRUE(link.Init());  // the connection waits in the backlog; Init accepts it

  EXPECT_EQ(ReadAvailable(client), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00"s);
  // The client agrees, asks for an option the door lacks, and types around commands.
  WriteAll(client,
           "\xff\xfd\x01\xff\xfb\x00"
           "A\xff\xff\xff\xf1"
           "B\r\0\xff\xfd\x27"s);
  EXPECT_EQ(ReceiveCount(link, 4),
            "A\xff"
            "B\r");
  EXPECT_EQ(ReadAvailable(client), "\xff\xfc\x27");

  Transmit(link,
           "\xff"
           "x");
  link.Flush();
  EXPECT_EQ(ReadAvailable(client),
            "\xff\xff"
            "x");

  ::close(client);
  EXPECT_EQ(link.Receive(), 0);
  EXPECT_EQ(link.Status() & kStatusCarrier, 0);
}

TEST(TelnetListenLinkTest, AddressThatCannotBeHadHasNoDriver) {
  SystemClock clock;
  TelnetListenLink link(clock, "203.0.113.1", "23");  // not an address of this machine
  EXPECT_FALSE(link.Init());
}

// A pseudo-terminal stands in for a serial line: bytes pass unchanged for the call and the line
// settings come back afterwards.
TEST(SerialLinkTest, LineIsRawForTheCallAndRestoredAfter) {
  SystemClock clock;
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios before{};
  ::tcgetattr(slave, &before);
  {
    SerialLink link(clock, name);
    ASSERT_TRUE(link.Init());
    EXPECT_NE(link.Status() & kStatusCarrier, 0);
    Transmit(link, "a\nb");
    link.Flush();
    EXPECT_EQ(ReadAvailable(master), "a\nb") << "no CR added to LF";
    WriteAll(master, "\r\x03");
    EXPECT_EQ(ReceiveCount(link, 2), "\r\x03") << "CR and ^C arrive unchanged";
    link.Deinit();
  }
  termios after{};
  ::tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  ::close(master);
  ::close(slave);
}

// The line's descriptor is in blocking mode; a terminal whose other end reads nothing must not
// hold the door either.
TEST(SerialLinkTest, CallerWhoStopsReadingHoldsNothingUp) {
  SystemClock clock;
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  {
    SerialLink link(clock, name);
    ASSERT_TRUE(link.Init());
    CheckCallerWhoStopsReading(link, master);
  }
  ::close(master);
  ::close(slave);
}

TEST(SerialLinkTest, LoweringDtrOnALineWithoutModemControlHangsUp) {
  SystemClock clock;
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  SerialLink link(clock, name);
  ASSERT_TRUE(link.Init());
  link.SetDtr(false);
  EXPECT_EQ(link.Status() & kStatusCarrier, 0);
  ::close(master);
  ::close(slave);
}

TEST(SerialLinkTest, PathThatIsNoTerminalHasNoDriver) {
  SystemClock clock;
  EXPECT_FALSE(SerialLink(clock, "/dev/null").Init());
  EXPECT_FALSE(SerialLink(clock, "/nonexistent/ttyS9").Init());
}

}  // namespace
}  // namespace kevo
