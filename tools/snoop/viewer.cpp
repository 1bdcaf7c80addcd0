#include "tools/snoop/viewer.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value_or_reason.h"
#include "platform/clock.h"
#include "platform/console/ncurses_console.h"
#include "platform/console/snoop_channel.h"
#include "platform/environment.h"
#include "tools/snoop/door_sockets.h"

namespace kevo {
namespace {

// The first screen comes at the door's next poll; a door that sends none in this time is stuck.
constexpr int kFirstScreenMilliseconds = 5000;

volatile std::sig_atomic_t stop_arrived = 0;

void NoteStop(int) {
  stop_arrived = 1;
}

// A hang-up of the sysop's terminal, a request to terminate and an interrupt all detach, so that
// the terminal is given back.
void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) sigaction(signal, &action, nullptr);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kevo-snoop: %s\n", message.c_str());
  return 1;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string NodeText(const NodeTarget& target) {
  std::string text = "node " + std::to_string(target.node);
  if (!target.installation.empty()) text += " of " + target.installation;
  return text;
}

// The one socket of a door on the node; the reason when there is none, or more than one and the
// sysop named no installation.
ValueOrReason<DoorSocket> FindDoor(const DoorSockets& run, const NodeTarget& target) {
  std::vector<DoorSocket> found;
  for (DoorSocket& socket : run.Sockets()) {
    if (socket.name.node != target.node) continue;
    if (!target.installation.empty() && socket.name.installation != target.installation) continue;
    found.push_back(std::move(socket));
  }
  if (found.size() == 1) return std::move(found.front());
  if (found.empty()) {
    return Reason{"no door runs on " + NodeText(target) + " (run directory " + run.Directory() +
                  ")"};
  }
  std::string names;
  for (const DoorSocket& socket : found) {
    names +=
        (names.empty() ? "" : ", ") + socket.name.installation + ":" + std::to_string(target.node);
  }
  return Reason{"more than one BBS has a door on node " + std::to_string(target.node) +
                ": name one of " + names};
}

// The connected socket; the reason when there is none.
ValueOrReason<int> Connect(const Environment& environment, const NodeTarget& target) {
  ValueOrReason<DoorSockets> run = DoorSockets::Open(environment);
  if (!run) return run.failure();
  ValueOrReason<DoorSocket> door = FindDoor(*run, target);
  if (!door) return door.failure();
  ValueOrReason<std::optional<int>> connected = run->Connect(*door);
  if (!connected) return connected.failure();
  if (!*connected) {
    return Reason{"no door runs on " + NodeText(target) + " (no live socket " + door->path + ")"};
  }
  return **connected;
}

enum class Input { kMore, kEnded, kBroken };

// Takes in what the door sent.
Input ReadDoor(int fd, ScreenFrameReader& reader) {
  char chunk[16384];
  ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
  if (got < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Input::kMore : Input::kEnded;
  }
  if (got == 0) return Input::kEnded;
  return reader.Feed(std::string_view(chunk, static_cast<std::size_t>(got))) ? Input::kMore
                                                                             : Input::kBroken;
}

// Waits for the door's first screen, however many pieces it comes in; false when the door closed
// the connection first (it refused the viewer), sent something else or sent no screen in time.
bool FirstScreen(Clock& clock, int fd, ScreenFrameReader& reader, ScreenGrid& grid,
                 ScreenPosition& cursor) {
  const std::int64_t deadline = clock.MonotonicMilliseconds() + kFirstScreenMilliseconds;
  for (std::int64_t left = kFirstScreenMilliseconds; left > 0 && stop_arrived == 0;
       left = deadline - clock.MonotonicMilliseconds()) {
    pollfd door{fd, POLLIN, 0};
    if (::poll(&door, 1, static_cast<int>(left)) <= 0) continue;
    if (ReadDoor(fd, reader) != Input::kMore) return false;
    if (reader.Take(grid, cursor)) return true;
  }
  return false;
}

enum class End { kDetached, kCallEnded, kBroken };

// Sends the sysop's keys; kDetached at the detach key.
std::optional<End> TakeKeys(NcursesConsole& console, int fd, bool watch) {
  while (console.KeyWaiting()) {
    const std::uint8_t key = console.ReadKey();
    if (key == kDetachKey) return End::kDetached;
    std::string message{kKeyMessage, static_cast<char>(key)};
    if (key == 0) message += static_cast<char>(console.ReadKey());
    if (!watch && !SendAll(fd, message)) return End::kCallEnded;
  }
  return std::nullopt;
}

End FollowDoor(NcursesConsole& console, int fd, bool watch, ScreenFrameReader& reader,
               StoredScreen& screen) {
  while (stop_arrived == 0) {
    if (std::optional<End> end = TakeKeys(console, fd, watch)) return *end;
    pollfd fds[2] = {{fd, POLLIN, 0}, {console.InputDescriptor(), POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(NcursesConsole::kDrawIntervalMilliseconds)) <= 0) continue;
    if (fds[0].revents == 0) continue;
    Input input = ReadDoor(fd, reader);
    if (input == Input::kEnded) return End::kCallEnded;
    if (input == Input::kBroken) return End::kBroken;
    if (reader.Take(screen.grid, screen.cursor)) console.Present(screen);
  }
  return End::kDetached;
}

}  // namespace

int AttachToNode(const Environment& environment, Clock& clock, const NodeTarget& target,
                 bool watch) {
  if (!TerminalIsFree(STDOUT_FILENO, {})) return Fail("standard output is not a terminal");
  InstallStopHandlers();
  ValueOrReason<int> connected = Connect(environment, target);
  if (!connected) return Fail(connected.reason());
  const int fd = *connected;
  const int node = target.node;
  ScreenFrameReader reader;
  StoredScreen screen;
  if (!SendAll(fd, watch ? kWatchHello : kKeysHello) ||
      !FirstScreen(clock, fd, reader, screen.grid, screen.cursor)) {
    ::close(fd);
    if (stop_arrived != 0) return 0;
    return Fail("the door on " + NodeText(target) + " refused the viewer");
  }
  // The way out, before the door's screen takes the terminal and, where there is room, under it.
  const std::string caption =
      "kevo-snoop: " + std::string(watch ? "watching" : "at the keyboard of") + " " +
      NodeText(target) + "; Ctrl-] detaches";
  std::printf("%s\n", caption.c_str());
  std::fflush(stdout);
  NcursesConsole console(clock);
  console.SetCaption(caption);
  console.Show({});
  if (!console.Showing()) {  // the console has said why
    ::close(fd);
    return 1;
  }
  console.Present(screen);
  End end = FollowDoor(console, fd, watch, reader, screen);
  console.Restore();
  ::close(fd);
  switch (end) {
    case End::kDetached:
      std::printf("kevo-snoop: detached from node %d\n", node);
      return 0;
    case End::kCallEnded:
      std::printf("kevo-snoop: the call on node %d has ended\n", node);
      return 0;
    case End::kBroken:
      break;
  }
  return Fail("node " + std::to_string(node) + " sent something that is not a screen");
}

}  // namespace kevo
