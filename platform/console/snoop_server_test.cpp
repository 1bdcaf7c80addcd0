#include "platform/console/snoop_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console/snoop_channel.h"
#include "platform/console/viewed_console.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/fake_multitasker.h"
#include "tests/fakes/temp_directory.h"

namespace kevo {
namespace {

ScreenGrid GridWith(std::string_view top_row, std::uint8_t attribute = 7) {
  ScreenGrid grid;
  for (std::size_t i = 0; i < top_row.size(); ++i) {
    grid.At(static_cast<int>(i) + 1, 1) = {static_cast<std::uint8_t>(top_row[i]), attribute};
  }
  return grid;
}

TEST(ScreenFrameTest, FramesSurviveAnySplitAndOnlyTheNewestIsTaken) {
  const ScreenGrid first = GridWith("first", 0x1E), second = GridWith("second\xdb", 0x8F);
  const std::string stream = EncodeScreenFrame(first, {3, 4}) + EncodeScreenFrame(second, {80, 25});
  for (std::size_t cut : {std::size_t{1}, std::size_t{3}, kScreenFrameSize, kScreenFrameSize + 7}) {
    ScreenFrameReader reader;
    ScreenGrid grid;
    ScreenPosition cursor;
    ASSERT_TRUE(reader.Feed(std::string_view(stream).substr(0, cut)));
    EXPECT_EQ(reader.Take(grid, cursor), cut >= kScreenFrameSize) << cut;
    ASSERT_TRUE(reader.Feed(std::string_view(stream).substr(cut)));
    ASSERT_TRUE(reader.Take(grid, cursor)) << cut;
    EXPECT_EQ(grid, second);
    EXPECT_EQ(cursor, (ScreenPosition{80, 25}));
    EXPECT_FALSE(reader.Take(grid, cursor));
  }
  ScreenFrameReader reader;
  EXPECT_FALSE(reader.Feed("HTTP/1.0 200 OK\r\n"));
}

TEST(ScreenFrameTest, SocketNamesGiveTheirNode) {
  const struct {
    const char* name;
    std::optional<int> node;
  } cases[] = {{"node1", 1},
               {"node255", 255},
               {"node0", std::nullopt},
               {"node256", std::nullopt},
               {"node-1", std::nullopt},
               {"node", std::nullopt},
               {"node1.old", std::nullopt},
               {"Node1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(NodeOfSocketName(c.name), c.node) << c.name;
  EXPECT_EQ(NodeSocketPath("/run/kevo", 7), "/run/kevo/node7");
  EXPECT_EQ(NodeSocketPath("/run/kevo/", 7), "/run/kevo/node7");
}

// A viewer's end of the socket, played by the test.
class Client {
 public:
  explicit Client(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  void Send(std::string_view bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // What has arrived, without waiting; nothing once the door closed the connection.
  std::string Received(bool* closed = nullptr) {
    std::string all;
    char chunk[65536];
    ssize_t got;
    while ((got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) all.append(chunk, got);
    if (closed != nullptr) *closed = got == 0;
    return all;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class SnoopServerTest : public ::testing::Test {
 protected:
  SnoopServerTest() { environment.Set("KEVO_RUN_DIR", directory.Path("run")); }

  std::string SocketPath(int node = 3) const {
    return directory.Path("run/node") + std::to_string(node);
  }

  // A viewer that has said its hello and been taken in.
  std::unique_ptr<Client> Attach(std::string_view hello) {
    auto client = std::make_unique<Client>(SocketPath());
    client->Send(hello);
    server.Pump();  // accepts
    server.Pump();  // takes the hello
    return client;
  }

  // The door's screen changes: its top row is the text.
  void Present(std::string_view top_row) {
    screen.grid = GridWith(top_row);
    server.Present(screen);
  }

  TempDirectory directory;
  FakeEnvironment environment;
  FakeClock clock;
  FakeMultitasker multitasker;
  SnoopServer server{environment, clock, multitasker};
  StoredScreen screen;
};

TEST_F(SnoopServerTest, PublishesInAPrivateDirectoryAndRemovesItsSocket) {
  ASSERT_TRUE(server.Open(3));
  struct stat status {};
  ASSERT_EQ(::stat(directory.Path("run").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat(SocketPath().c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(multitasker.watched.size(), 1u);
  server.Close();
  EXPECT_FALSE(directory.Exists("run/node3"));
  EXPECT_TRUE(multitasker.watched.empty());
  server.Close();
}

TEST_F(SnoopServerTest, RunDirectoryThatIsNotOursIsNotUsed) {
  ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
  directory.MakeDirectory("elsewhere");
  ASSERT_EQ(::symlink(directory.Path("elsewhere").c_str(), directory.Path("run").c_str()), 0);
  EXPECT_FALSE(server.Open(3));
  EXPECT_FALSE(directory.Exists("elsewhere/node3"));

  // A directory of ours that others may enter is closed to them.
  environment.Set("KEVO_RUN_DIR", directory.Path("elsewhere"));
  ASSERT_EQ(::chmod(directory.Path("elsewhere").c_str(), 0755), 0);
  EXPECT_TRUE(server.Open(3));
  struct stat status {};
  ASSERT_EQ(::stat(directory.Path("elsewhere").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(SnoopServerTest, LiveDoorKeepsItsNodeAndADeadOnesSocketIsReplaced) {
  ASSERT_TRUE(server.Open(3));
  SnoopServer second{environment, clock, multitasker};
  EXPECT_FALSE(second.Open(3));
  EXPECT_TRUE(Client(SocketPath()).connected());

  // A socket file whose door is gone: bound, then its listener closed without removing it.
  directory.MakeDirectory("run");
  int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string stale = SocketPath(4);
  std::memcpy(address.sun_path, stale.c_str(), stale.size() + 1);
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(dead);
  EXPECT_TRUE(second.Open(4));
  EXPECT_TRUE(Client(stale).connected());

  // Close leaves alone a file that took the socket's place.
  ASSERT_EQ(::unlink(SocketPath().c_str()), 0);
  directory.WriteFile("run/node3", "not the door's");
  server.Close();
  EXPECT_EQ(directory.ReadFile("run/node3"), "not the door's");
}

TEST_F(SnoopServerTest, ViewerGetsTheScreenAndAStalledOneTheNewestWholeScreen) {
  ASSERT_TRUE(server.Open(3));
  Present("first");
  auto viewer = Attach(kWatchHello);
  server.Pump();
  ScreenFrameReader reader;
  ScreenGrid shown;
  ScreenPosition cursor;
  ASSERT_TRUE(reader.Feed(viewer->Received()));
  ASSERT_TRUE(reader.Take(shown, cursor));
  EXPECT_EQ(shown, screen.grid);

  // The viewer stops reading while the screen changes many times; the door goes on.
  for (int i = 0; i < 500; ++i) {
    screen.cursor = {2, 2};
    Present("screen " + std::to_string(i));
    server.Pump();
  }
  EXPECT_EQ(server.ViewerCount(), 1u);
  // Reading again, it finds little old screen before the newest.
  std::string received;
  for (int round = 0; round < 20; ++round) {
    received += viewer->Received();
    server.Pump();
  }
  EXPECT_LE(received.size(), 6 * kScreenFrameSize);
  ASSERT_TRUE(reader.Feed(received));
  ASSERT_TRUE(reader.Take(shown, cursor));
  EXPECT_EQ(shown, screen.grid);
}

// While output flows, the socket work waits for its interval on the clock; before a wait it runs
// at once.
TEST_F(SnoopServerTest, FlowingOutputReachesViewersOncePerInterval) {
  ASSERT_TRUE(server.Open(3));
  Present("first");
  auto viewer = Attach(kWatchHello);
  server.Pump();
  viewer->Received();
  ScreenFrameReader reader;
  ScreenGrid shown;
  ScreenPosition cursor;
  auto newest = [&] {
    EXPECT_TRUE(reader.Feed(viewer->Received()));
    return reader.Take(shown, cursor) ? shown : ScreenGrid{};
  };

  clock.Advance(SnoopServer::kIntervalMilliseconds - 1);
  Present("second");
  EXPECT_EQ(viewer->Received(), "");
  clock.Advance(1);
  server.Present(screen);
  EXPECT_EQ(newest(), GridWith("second"));

  Present("third");
  EXPECT_EQ(viewer->Received(), "");
  server.BeforeWait();
  EXPECT_EQ(newest(), GridWith("third"));
}

TEST_F(SnoopServerTest, BadViewersAreDroppedAndTheirKeysGoNowhere) {
  ASSERT_TRUE(server.Open(3));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"wrong hello", "GET / HTTP/1.0\r\n"},
      {"a watching viewer's key", std::string(kWatchHello) + "Kq"},
      {"no key message", std::string(kKeysHello) + "q"},
      {"a key, then garbage", std::string(kKeysHello) + "Kx\x01"},
  };
  for (const auto& c : cases) {
    auto viewer = Attach(c.bytes);
    server.Pump();
    bool closed = false;
    viewer->Received(&closed);
    EXPECT_TRUE(closed) << c.name;
    EXPECT_EQ(server.ViewerCount(), 0u) << c.name;
  }
  // The whole key before the garbage counts; the others never became keys.
  ASSERT_TRUE(server.KeyWaiting());
  EXPECT_EQ(server.ReadKey(), 'x');
  EXPECT_FALSE(server.KeyWaiting());
  EXPECT_EQ(multitasker.watched.size(), 1u);  // the listener alone
}

TEST_F(SnoopServerTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ASSERT_TRUE(server.Open(3));
  ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(directory.Path("run").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(SocketPath().c_str(), 0777), 0);
  int connected[2];
  ASSERT_EQ(::pipe(connected), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // nobody's user and group ids on Debian
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    Client client(SocketPath());
    if (!client.connected()) ::_exit(3);
    client.Send(std::string(kKeysHello) + "Kq");
    if (::write(connected[1], "c", 1) != 1) ::_exit(4);
    // The door closes the connection; a served viewer would hear nothing in this time.
    timeval limit{5, 0};
    ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte;
    const ssize_t got = ::recv(client.fd(), &byte, 1, 0);
    ::_exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : 5);
  }
  char signal;
  ASSERT_EQ(::read(connected[0], &signal, 1), 1);
  server.Pump();
  EXPECT_EQ(server.ViewerCount(), 0u);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(connected[0]);
  ::close(connected[1]);
  server.Pump();
  EXPECT_FALSE(server.KeyWaiting());
}

TEST_F(SnoopServerTest, KeysFromTheKeyboardAndViewersArriveWholeKeyByKey) {
  ASSERT_TRUE(server.Open(3));
  FakeConsole local;
  ViewedConsole console{local, server, multitasker};
  auto first = Attach(kKeysHello);
  auto second = Attach(kKeysHello);
  // The first viewer's F1 comes in two pieces; the second viewer's 'x' and the keyboard's Alt-Q
  // come between them.
  first->Send(std::string("K\0", 2));
  second->Send("Kx");
  local.Feed(std::string("\0\x10", 2));
  server.Pump();
  std::string keys;
  while (console.KeyWaiting()) {
    keys += static_cast<char>(console.ReadKey());
    if (keys.size() == 3) first->Send("\x3b");
    server.Pump();
  }
  EXPECT_EQ(keys, std::string("\0\x10x\0\x3b", 5));
  // With no keyboard and no viewer that sends keys, a read answers as the console does.
  first.reset();
  second.reset();
  server.Pump();
  EXPECT_EQ(console.ReadKey(), 0);
  EXPECT_EQ(multitasker.releases, 0);
}

// A multitasker whose time slice lets the test act, as another process would meanwhile.
class ActingMultitasker : public FakeMultitasker {
 public:
  void ReleaseTimeSlice(std::uint32_t longest_milliseconds) override {
    FakeMultitasker::ReleaseTimeSlice(longest_milliseconds);
    if (act) act(releases);
  }
  std::function<void(int)> act;
};

// A sysop's prompt (Alt-S, Alt-O) reads the answer straight from the console.
TEST(ViewedConsoleTest, PromptWaitsForTheViewersAnswerAndEndsWhenItGoes) {
  TempDirectory directory;
  FakeEnvironment environment;
  environment.Set("KEVO_RUN_DIR", directory.Path("run"));
  FakeClock clock;
  ActingMultitasker multitasker;
  SnoopServer server{environment, clock, multitasker};
  FakeConsole local;
  ViewedConsole console{local, server, multitasker};
  ASSERT_TRUE(server.Open(1));
  auto viewer = std::make_unique<Client>(directory.Path("run/node1"));
  viewer->Send(kKeysHello);
  server.Pump();
  server.Pump();
  multitasker.act = [&](int release) {
    if (release == 3) viewer->Send("Ky");
  };
  EXPECT_EQ(console.ReadKey(), 'y');
  EXPECT_GE(multitasker.releases, 3);

  multitasker.act = [&](int release) {
    if (release == 10) viewer.reset();
  };
  EXPECT_EQ(console.ReadKey(), 0x1B);
}

}  // namespace
}  // namespace kevo
