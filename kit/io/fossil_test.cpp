/*
 * Checks the serial link class against a fake caller link that records queued bytes, sent bytes
 * and the order of events. The fixture puts a remote call on the port the fake link serves, Open
 * runs the start-up's port selection, and a test then sends, flushes, purges or hangs up and reads
 * those records. Waiting is measured on the fake kit's clock. Whatever shapes the opening, such as
 * the COM number or whether the link answers, must be set before Open.
 */
#include "kit/io/fossil.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/call/ra_records.h"
#include "kit/io/output_sink.h"
#include "tests/fakes/fake_kit.h"
#include "tests/fakes/program_ends.h"
#include "tests/fakes/recorded_output.h"

namespace kevo {
namespace {

// A remote call on COM2 (FOSSIL port 1) with a link that answers.
class FossilTest : public ::testing::Test {
 protected:
  // The no-driver message goes to standard_output, so that is pointed at the recorder. Descriptor
  // 9 is the number the watch list must show once the port is open.
  FossilTest() {
    fake.kit.state.ComPortNumber = 2;
    fake.kit.standard_output = &output;
    link.input_descriptor = 9;
  }

  void Open() { fossil().SelectPort("Ann Caller"); }
  Fossil& fossil() { return fake.kit.fossil; }

  FakeKit fake;
  // Bound to an entry inside fake.links, so fake must be declared before it.
  FakeCallerLink& link = fake.links.Add(1);
  RecordedOutput output;
};

TEST_F(FossilTest, LocalCallOpensNoPortAndEveryOperationIsInert) {
  fake.kit.state.LocalCall = true;
  Open();
  fossil().SendString("Hello");
  fossil().Flush();
  fossil().DrainOutput();
  fossil().PurgeOutput();
  fossil().SetDtr(false);
  link.Feed("k");

  EXPECT_EQ(fossil().ComPort(), Fossil::kNoPort);
  EXPECT_TRUE(fake.links.asked.empty());
  EXPECT_EQ(fossil().FossilStatus(), 0);
  EXPECT_FALSE(fossil().CarrierDetected());
  EXPECT_FALSE(fossil().CharWaiting());
  EXPECT_EQ(fossil().ReceiveChar(), 0);
  EXPECT_TRUE(link.events.empty());
  EXPECT_EQ(link.sent, "");
}

TEST_F(FossilTest, CallerWithoutNameOpensNoPort) {
  fossil().SelectPort("");
  EXPECT_EQ(fossil().ComPort(), Fossil::kNoPort);
  EXPECT_TRUE(fake.links.asked.empty());
}

TEST_F(FossilTest, RemoteCallOpensPortOneBelowTheComDigit) {
  Open();
  EXPECT_EQ(fossil().ComPort(), 1);
  EXPECT_EQ(link.events, std::vector<std::string>{"init"});
  EXPECT_TRUE(fossil().CarrierDetected());
}

// A row with port_served false gets COM digit 5 whatever its com_digit says, so its reason must
// speak of COM5.
struct NoDriverCase {
  const char* name;
  std::uint8_t com_digit;
  bool port_served;
  bool answers_init;
  std::string reason;  // the line after the kit's own
};

class FossilNoDriverTest : public FossilTest, public ::testing::WithParamInterface<NoDriverCase> {
 protected:
  std::string Log() { return fake.directory.ReadFile("KEVO.LOG"); }
};

// The kit's line stays as it is, the reason follows on a line of its own, and the log has both.
TEST_P(FossilNoDriverTest, StopsWithMessageReasonBellsAndExitCodeZero) {
  const NoDriverCase& c = GetParam();
  fake.kit.config_ra.SetLogFilePath(fake.directory.Path("KEVO.LOG"));
  fake.kit.state.ComPortNumber = c.com_digit;
  link.answers_init = c.answers_init;
  if (!c.port_served) fake.kit.state.ComPortNumber = 5;  // no link added for port 4

  EXPECT_EQ(EndCode([&] { Open(); }), 0);
  EXPECT_EQ(output.text(), "Unable to initialize fossil driver!!\r\n" + c.reason + "\r\n\a\a\a");
  EXPECT_TRUE(Log().ends_with(" Unable to initialize fossil driver!! " + c.reason + "\r\n"))
      << Log();
  // Digit 0 less one would wrap to 65535 in 16 bits; the kit has to stop before it asks for a link
  // under that number.
  EXPECT_EQ(fake.links.asked.count(0xFFFF), 0u) << "port 65535 must not be asked for";
}

// Each name becomes part of a test name, so it must be unique and made of letters and digits. The
// reasons give the COM number, not the port: port 4 is reported as COM5.
INSTANTIATE_TEST_SUITE_P(
    Cases, FossilNoDriverTest,
    ::testing::Values(NoDriverCase{"NoLinkForThePort", 5, false, true, "COM5 has no link"},
                      NoDriverCase{"DriverDoesNotAnswer", 2, true, false, "COM2 did not open"},
                      NoDriverCase{"NoComDigit", 0, true, true,
                                   "DORINFO1.DEF gives no COM port (it is missing, or says COM0)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A link that waits for its caller (a telnet listener) and is cut short by a hang-up or a request
// to terminate: the call ends as in every other wait, without the no-driver message.
TEST_F(FossilTest, ASignalDuringTheWaitForTheCallerEndsTheCallInOrder) {
  fake.kit.config_ra.SetLogFilePath(fake.directory.Path("KEVO.LOG"));
  link.answers_init = false;
  // With answers_init alone this would be the "COM2 did not open" case; the interruption is what
  // makes it the end of a call.
  link.init_interrupted = true;
  EXPECT_EQ(EndCode([&] { Open(); }), 0);
  EXPECT_EQ(output.text(), "");
  EXPECT_TRUE(fake.directory.ReadFile("KEVO.LOG").ends_with(" Carrier lost.\r\n"));
}

TEST_F(FossilTest, OutputIsWrittenOncePerFlushAndStatusChecksCostNoPoll) {
  Open();
  int polls_before = link.polls;
  fossil().SendString(std::string(300, 'x'));
  EXPECT_EQ(link.writes, 0);
  EXPECT_EQ(link.polls, polls_before) << "SendChar's status check must not poll the line";
  EXPECT_EQ(fossil().FossilStatus() & kStatusTransmitEmpty, 0);

  fossil().Flush();
  EXPECT_EQ(link.writes, 1);
  EXPECT_EQ(link.sent, std::string(300, 'x'));
  EXPECT_NE(fossil().FossilStatus() & kStatusTransmitEmpty, 0);
}

TEST_F(FossilTest, CarrierLostMidOutputDropsTheRest) {
  Open();
  link.carrier_lost_after = 3;
  fossil().SendString("Hello");
  fossil().DrainOutput();
  // Three of the five bytes are taken before the carrier goes. Queue and sent are joined because
  // the test leaves open how far those three got.
  EXPECT_EQ(link.queued + link.sent, "Hel");
  EXPECT_FALSE(fossil().CarrierDetected());
}

TEST_F(FossilTest, DrainOutputWritesWhatIsQueued) {
  Open();
  fossil().SendString("Bye");
  fossil().DrainOutput();
  EXPECT_EQ(link.sent, "Bye");
  EXPECT_EQ(link.queued, "");
}

// A caller who reads nothing: each wait for the line gives up once the line has taken nothing for
// the stall limit of the kit's clock, what waits for it is dropped, and nothing more waits until
// the line takes output again.
TEST_F(FossilTest, LineThatTakesNothingStallsAfterTheLimit) {
  // The entries reach the wait in different ways: 40 bytes overfill the queue of 16, so SendString
  // itself waits for room, while the 6 bytes of "queued" fit and DrainOutput does the waiting.
  const std::vector<std::pair<const char*, void (*)(Fossil&)>> waits = {
      {"room for more output", [](Fossil& fossil) { fossil.SendString(std::string(40, 'x')); }},
      {"the queue drained",
       [](Fossil& fossil) {
         fossil.SendString("queued");
         fossil.DrainOutput();
       }},
  };
  for (const auto& [name, wait] : waits) {
    FakeKit kit;
    kit.kit.state.ComPortNumber = 2;
    FakeCallerLink& line = kit.links.Add(1);
    Fossil& fossil = kit.kit.fossil;
    fossil.SelectPort("Ann Caller");
    line.caller_reads = false;
    line.queue_size = 16;
    const std::uint64_t start = kit.clock.MillisecondsSinceMidnight();
    wait(fossil);
    const std::uint64_t waited = kit.clock.MillisecondsSinceMidnight() - start;
    // 182 ticks of about 55 ms make about 10,000 ms; the bounds leave room for the clock's steps.
    EXPECT_GE(waited, 9900u) << name;
    EXPECT_LT(waited, 10500u) << name;
    EXPECT_EQ(line.queued, "") << name;

    const int room_waits = line.room_waits;
    fossil.SendString(std::string(40, 'y'));
    fossil.DrainOutput();
    EXPECT_EQ(line.room_waits, room_waits) << name << ": a stalled line is not waited for";
    EXPECT_EQ(kit.clock.MillisecondsSinceMidnight() - start, waited) << name;

    // The Flush comes before the send because bytes sent while the line still counts as stalled
    // are dropped. That sent holds just "back" proves the earlier bytes were not kept and
    // delivered late.
    line.caller_reads = true;
    fossil.Flush();
    fossil.SendString("back");
    fossil.Flush();
    EXPECT_EQ(line.sent, "back") << name;
  }
}

TEST_F(FossilTest, KeysAreReceivedInOrderOnlyWhileWaiting) {
  Open();
  EXPECT_FALSE(fossil().CharWaiting());
  link.Feed("ab");
  ASSERT_TRUE(fossil().CharWaiting());
  EXPECT_EQ(fossil().ReceiveChar(), 'a');
  EXPECT_EQ(fossil().ReceiveChar(), 'b');
  EXPECT_FALSE(fossil().CharWaiting());
}

TEST_F(FossilTest, PurgeWithoutBreakSettingSendsNoBreakAndDoesNotWait) {
  Open();
  fossil().SendString("unsent");
  fossil().PurgeOutput();
  // Flush would write anything the purge had left in the queue, so an empty sent proves it was
  // discarded.
  fossil().Flush();
  EXPECT_EQ(link.sent, "");
  EXPECT_EQ(link.events, (std::vector<std::string>{"init", "purge"}));
  EXPECT_EQ(fake.clock.SleptMilliseconds(), 0u);
}

TEST_F(FossilTest, PurgeWithBreakSettingHoldsABreakAndWaitsAfterIt) {
  fake.kit.modem_ra.SetBreakAfterPurge(true);
  Open();
  fossil().PurgeOutput();
  EXPECT_EQ(link.events, (std::vector<std::string>{"init", "purge", "break on", "break off"}));
  // The clock adds up all sleeping, so 500 covers the held break and the wait after it together.
  EXPECT_EQ(fake.clock.SleptMilliseconds(), 500u);
}

TEST_F(FossilTest, LoweringDtrHangsUpAndStopsWatchingTheLine) {
  Open();
  EXPECT_EQ(fake.multitasker.watched, std::vector<int>{9});
  fossil().SetDtr(false);
  EXPECT_EQ(link.events.back(), "dtr off");
  EXPECT_FALSE(fossil().CarrierDetected());
  EXPECT_TRUE(fake.multitasker.watched.empty());
}

TEST_F(FossilTest, CloseHandsThePortBackAndReopenFindsItAgain) {
  Open();
  fossil().SendString("before");
  // Closing must write the queued text before it gives up the port; the second Open then goes
  // through the whole port selection and initialises the same link again.
  fossil().FossilClose();
  EXPECT_EQ(link.sent, "before");
  Open();
  EXPECT_EQ(link.events, (std::vector<std::string>{"init", "deinit", "init"}));
}

}  // namespace
}  // namespace kevo
