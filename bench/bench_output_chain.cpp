// Measures the output chain: 10 MB of mixed ANSI, AVATAR and plain text written through the text
// device (AvatarFilter, ExpandMacroChar, SendString to a caller on a socket pair, AnsiDisplay on
// the local screen), which delivers them 128 characters at a time. Beside it, the same bytes are
// copied plainly to the same kind of socket pair. Prints bytes per second and the write(2) calls
// per kilobyte (from /proc/self/io) of each; the link sends to a socket with send(2), which that
// count leaves out. The caller's end is read by a child process, so that only the door's side
// counts.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "kit/call/exit_info.h"
#include "kit/io/fossil.h"
#include "kit/io/screen.h"
#include "kit/io/text_device.h"
#include "kit/kit.h"
#include "platform/console/console.h"
#include "platform/files.h"
#include "platform/link/descriptor_link.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/fake_multitasker.h"

namespace kevo {
namespace {

constexpr std::size_t kStreamBytes = 10 * 1000 * 1000;
constexpr std::size_t kDeliveryBytes = 128;

// Door output as a mixed stream: text lines, ANSI colours, cursor moves and clears, AVATAR
// colours, moves and runs. Always whole commands, so every piece is valid wherever it is cut.
std::string MixedStream() {
  const std::string pieces[] = {
      "The quick brown fox jumps over the lazy dog.\r\n",
      "\x1b[1;33;44m",
      "Question 17: which planet has the most moons?\r\n",
      "\x1b[0m",
      "\x1b[12;30H",
      "\x16\x01\x1e",
      "\x16\x08\x05\x0a",
      "Answer in \x1b[5mnine\x1b[0m seconds\r\n",
      "\x19\xc4\x28",
      "\x1b[K",
      "\x16\x06\x16\x04",
      "\x1b[2J",
  };
  std::string stream;
  stream.reserve(kStreamBytes + 64);
  for (std::size_t i = 0; stream.size() < kStreamBytes; ++i)
    stream += pieces[i % std::size(pieces)];
  stream.resize(kStreamBytes);
  return stream;
}

std::uint64_t WriteSystemCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return 0;
}

// The caller: a child process that reads its end of a socket pair until the door closes it.
class Caller {
 public:
  Caller() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends_) != 0 || ::pipe(count_) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ends_[0]);
      char chunk[65536];
      std::uint64_t received = 0;
      for (ssize_t got; (got = ::read(ends_[1], chunk, sizeof chunk)) > 0;) received += got;
      ::_exit(::write(count_[1], &received, sizeof received) == sizeof received ? 0 : 1);
    }
    ::close(ends_[1]);
    ::close(count_[1]);
  }
  int door() const { return ends_[0]; }
  // Closes the door's end; the number of bytes the caller received.
  std::uint64_t HangUp() {
    ::close(ends_[0]);
    std::uint64_t received = 0;
    if (::read(count_[0], &received, sizeof received) != sizeof received) received = 0;
    ::close(count_[0]);
    ::waitpid(child_, nullptr, 0);
    return received;
  }

 private:
  int ends_[2] = {-1, -1};
  int count_[2] = {-1, -1};
  pid_t child_ = -1;
};

// The caller link of the measured kit: port 0 on the door's end of the socket pair, timed by the
// machine's clock as in a call.
class OneLink : public CallerLinks {
 public:
  explicit OneLink(int fd) : link_(clock_, fd, false) {}
  CallerLink* Port(std::uint16_t com_port) override { return com_port == 0 ? &link_ : nullptr; }

 private:
  SystemClock clock_;
  HandedDownLink link_;
};

void Report(const char* name, std::size_t bytes, double seconds, std::uint64_t writes,
            std::uint64_t received) {
  std::printf("%-40s %8.1f MB/s %12.0f bytes/s %7.3f write calls/KB %9llu bytes received\n", name,
              static_cast<double>(bytes) / seconds / 1e6, static_cast<double>(bytes) / seconds,
              static_cast<double>(writes) * 1000.0 / static_cast<double>(bytes),
              static_cast<unsigned long long>(received));
}

void Measure(const char* name, const std::function<void(int)>& send) {
  Caller caller;
  std::uint64_t writes_before = WriteSystemCalls();
  auto start = std::chrono::steady_clock::now();
  send(caller.door());
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::uint64_t writes = WriteSystemCalls() - writes_before;
  std::uint64_t received = caller.HangUp();
  Report(name, kStreamBytes, took.count(), writes, received);
}

void OutputChain(const std::string& stream, int fd) {
  FakeClock clock;
  FakeEnvironment environment;
  PosixFiles files{environment};
  FakeMultitasker multitasker{&clock};
  OneLink links{fd};
  HeadlessConsole console;
  Kit kit{Ports{clock, files, environment, multitasker, links, console}};
  kit.state.KitStarted = true;
  kit.state.UseAnsi = kit.state.UseAvatar = true;
  kit.exit_info.SetStatusLinePage(kNoStatusLinePage);
  kit.fossil.SetComPort(0);
  kit.fossil.FossilOpen();
  kit.standard_output = &kit.text_device;
  kit.Write(stream);
  kit.fossil.DrainOutput();
}

void PlainCopy(const std::string& stream, int fd, std::size_t piece) {
  for (std::size_t at = 0; at < stream.size();) {
    ssize_t written = ::write(fd, stream.data() + at, std::min(piece, stream.size() - at));
    if (written <= 0) return;
    at += static_cast<std::size_t>(written);
  }
}

}  // namespace
}  // namespace kevo

int main() {
  using namespace kevo;
  const std::string stream = MixedStream();
  std::printf("%zu bytes of mixed ANSI/AVATAR/text, deliveries of %zu characters\n", stream.size(),
              kDeliveryBytes);
  Measure("text device, the whole chain", [&](int fd) { OutputChain(stream, fd); });
  Measure("plain copy, 128-byte writes", [&](int fd) { PlainCopy(stream, fd, kDeliveryBytes); });
  Measure("plain copy, 64 KiB writes", [&](int fd) { PlainCopy(stream, fd, 65536); });
  return 0;
}
