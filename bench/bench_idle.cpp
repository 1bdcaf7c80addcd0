// What a door costs the machine while it waits: the processor time used by KitReadKey waiting
// for a key on a quiet caller link, and by Pause(10000), on the real clock, multitasker and
// link ports. Prints the figures; the aim is well under 1% of one core.
//
//   bench_idle [SECONDS]   how long the key wait lasts (default 30)
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/call_watch.h"
#include "kit/control/key_input.h"
#include "kit/control/pause.h"
#include "kit/io/fossil.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/link/caller_link.h"
#include "platform/multitasker.h"

namespace kevo {
namespace {

class SocketLinks final : public CallerLinks {
 public:
  SocketLinks(Clock& clock, int fd) : link_(MakeCallerLink("fd:" + std::to_string(fd), clock)) {}
  CallerLink* Port(std::uint16_t com_port) override {
    return com_port == 0 ? link_.get() : nullptr;
  }

 private:
  std::unique_ptr<CallerLink> link_;
};

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the wait and prints its wall time and processor time.
template <typename Wait>
void Measure(const char* what, Wait wait) {
  double processor_before = ProcessorSeconds();
  auto wall_before = std::chrono::steady_clock::now();
  wait();
  std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_before;
  double processor = ProcessorSeconds() - processor_before;
  std::printf("%-40s %6.1f s waited, %7.3f s of processor time, %5.2f%% of one core\n", what,
              wall.count(), processor, 100.0 * processor / wall.count());
}

int Run(int seconds) {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
    std::perror("socketpair");
    return 1;
  }
  ProcessEnvironment environment;
  SystemClock clock;
  PosixFiles files(environment);
  PollMultitasker multitasker;
  SocketLinks links(clock, sockets[0]);
  HeadlessConsole console;
  Kit kit{Ports{clock, files, environment, multitasker, links, console}};
  kit.state.KitStarted = true;
  kit.state.ComPortNumber = 1;
  kit.config_ra.SetLogFilePath("/dev/null");
  kit.exit_info.SetTimeLimit(60);
  kit.exit_info.SetStatusLinePage(10);
  kit.fossil.SetComPort(0);
  kit.fossil.FossilOpen();
  kit.call_watch.CallMonitor();

  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    ssize_t written = write(sockets[1], "k", 1);
    (void)written;
  });
  Measure("KitReadKey on an idle link", [&] { kit.keys.KitReadKey(); });
  caller.join();
  Measure("Pause(10000)", [&] { Pause(kit, 10000); });
  close(sockets[1]);
  return 0;
}

}  // namespace
}  // namespace kevo

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: bench_idle [SECONDS]\n");
    return 2;
  }
  return kevo::Run(seconds);
}
