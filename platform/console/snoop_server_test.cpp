#include "platform/console/snoop_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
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
#include <vector>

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

TEST(SnoopChannelTest, SocketNamesCarryTheInstallationAndTheNode) {
  const struct {
    const char* name;
    std::optional<NodeSocketName> parsed;
  } cases[] = {{"demo.node1", NodeSocketName{"demo", 1}},
               {"my-BBS_2.node255", NodeSocketName{"my-BBS_2", 255}},
               {"a.node.node7", std::nullopt},  // '.' is no name byte
               {"demo.node0", std::nullopt},
               {"demo.node256", std::nullopt},
               {"demo.node-1", std::nullopt},
               {"demo.node", std::nullopt},
               {"demo.node1.lock", std::nullopt},
               {".node1", std::nullopt},
               {"node1", std::nullopt},
               {"de mo.node1", std::nullopt},
               {"demo.Node1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseNodeSocketName(c.name), c.parsed) << c.name;
  EXPECT_EQ(NodeSocketPath("/run/kevo", {"demo", 7}), "/run/kevo/demo.node7");
  EXPECT_EQ(NodeSocketPath("/run/kevo/", {"demo", 7}), "/run/kevo/demo.node7");
}

TEST(SnoopChannelTest, InstallationNameFromTheEnvironmentOrTheSystemDirectory) {
  const struct {
    std::optional<std::string> variable;
    const char* system_directory;
    std::string name;
  } cases[] = {
      {"sbbs-main", "/srv/other/", "sbbs-main"},
      {std::nullopt, "/srv/bbs/ra/", "ra"},
      {std::nullopt, "/srv/bbs/demo", "demo"},
      {"", "C:\\RA\\", "RA"},
      {std::nullopt, "C:", "bbs"},
      {std::nullopt, "/", "bbs"},
      {"../x y\x1b]0;\x07", "/srv/bbs/", "___x_y__0__"},
      {std::string(40, 'n'), "/srv/bbs/", std::string(kInstallationNameSize, 'n')},
  };
  for (const auto& c : cases) {
    FakeEnvironment environment;
    if (c.variable) environment.Set("KEVO_INSTALLATION", *c.variable);
    const std::string name = InstallationName(environment, c.system_directory);
    EXPECT_EQ(name, c.name) << c.system_directory;
    EXPECT_EQ(ParseNodeSocketName(name + ".node1"), (NodeSocketName{c.name, 1}));
  }
}

TEST(SnoopChannelTest, ActivityComesBackAsItWasSentAndGarbageIsNone) {
  const NodeActivity activity{"Sam\x1b]0;PWNED\x07\r\n", std::string(300, 'x')};
  const std::string message = EncodeNodeActivity(activity);
  EXPECT_EQ(DecodeNodeActivity(message), (NodeActivity{activity.caller, std::string(255, 'x')}));
  for (std::size_t cut = 0; cut < message.size(); ++cut) {
    EXPECT_EQ(DecodeNodeActivity(std::string_view(message).substr(0, cut)), std::nullopt) << cut;
  }
  EXPECT_EQ(DecodeNodeActivity(message + "x"), std::nullopt);
  EXPECT_EQ(DecodeNodeActivity(EncodeScreenFrame(ScreenGrid{}, {1, 1})), std::nullopt);
}

// A viewer's end of the socket, played by the test.
class Client {
 public:
  explicit Client(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    connected_ = SocketAddress(path, address) &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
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

  std::string SocketPath(int node = 3, std::string_view installation = "demo") const {
    return directory.Path("run/") + std::string(installation) + ".node" + std::to_string(node);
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

// A socket bound by a process that has not listened (yet, or any more) on it.
void BindWithoutListening(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address;
  ASSERT_TRUE(SocketAddress(path, address));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(SnoopServerTest, PublishesInAPrivateDirectoryAndRemovesItsSocketAndLock) {
  ASSERT_EQ(server.Open("demo", 3), std::nullopt);
  EXPECT_EQ(ModeOf(directory.Path("run")), 0700u);
  struct stat status {};
  ASSERT_EQ(::lstat(SocketPath().c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_TRUE(directory.Exists("run/demo.node3.lock"));
  EXPECT_EQ(multitasker.watched.size(), 1u);
  server.Close();
  EXPECT_FALSE(directory.Exists("run/demo.node3"));
  EXPECT_FALSE(directory.Exists("run/demo.node3.lock"));
  EXPECT_TRUE(multitasker.watched.empty());
  server.Close();
}

// A run directory that another user could plant a socket in, or enter, is refused with the
// reason, and keeps its mode: it may be the sysop's shared directory, or /tmp itself.
TEST_F(SnoopServerTest, RunDirectoryThatCannotBeTrustedIsRefusedAndKeepsItsMode) {
  ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
  directory.MakeDirectory("elsewhere");
  ASSERT_EQ(::chmod(directory.Path("elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(directory.Path("elsewhere").c_str(), directory.Path("link").c_str()), 0);
  directory.WriteFile("file", "");
  const struct {
    const char* name;
    mode_t mode;  // 0: as it is
    const char* reason;
  } cases[] = {
      {"link", 0, "is a symbolic link"},
      {"file", 0, "is not a directory"},
      {"shared", 02775, "is open to other users (mode 2775)"},
      {"like-tmp", 01777, "is open to other users (mode 1777)"},
      {"enterable", 0711, "is open to other users (mode 0711)"},
      {"missing/run", 0, "cannot make the run directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string run = directory.Path(c.name);
    if (c.mode != 0) {
      directory.MakeDirectory(c.name);
      ASSERT_EQ(::chmod(run.c_str(), c.mode), 0);
    }
    environment.Set("KEVO_RUN_DIR", run);
    const std::optional<std::string> refused = server.Open("demo", 3);
    ASSERT_NE(refused, std::nullopt);
    EXPECT_NE(refused->find(run), std::string::npos) << *refused;
    EXPECT_NE(refused->find(c.reason), std::string::npos) << *refused;
    if (c.mode != 0) {
      EXPECT_EQ(ModeOf(run), c.mode);
    }
    EXPECT_FALSE(directory.Exists(std::string(c.name) + "/demo.node3"));
  }
  EXPECT_FALSE(directory.Exists("elsewhere/demo.node3"));
  EXPECT_TRUE(multitasker.watched.empty());
}

TEST_F(SnoopServerTest, RunDirectoryOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
  directory.MakeDirectory("run");
  ASSERT_EQ(::chmod(directory.Path("run").c_str(), 0700), 0);
  ASSERT_EQ(::chown(directory.Path("run").c_str(), 65534, 65534), 0);
  const std::optional<std::string> refused = server.Open("demo", 3);
  ASSERT_NE(refused, std::nullopt);
  EXPECT_NE(refused->find("belongs to user 65534, not to user 0"), std::string::npos) << *refused;
  EXPECT_FALSE(directory.Exists("run/demo.node3"));
}

TEST_F(SnoopServerTest, ALiveDoorKeepsItsNodeAndADeadDoorsSocketIsReplaced) {
  ASSERT_EQ(server.Open("demo", 3), std::nullopt);
  SnoopServer second{environment, clock, multitasker};
  const std::optional<std::string> held = second.Open("demo", 3);
  ASSERT_NE(held, std::nullopt);
  EXPECT_NE(held->find("another door runs on this node"), std::string::npos) << *held;
  EXPECT_TRUE(Client(SocketPath()).connected());
  // Node 3 of another BBS is a node of its own.
  SnoopServer other_bbs{environment, clock, multitasker};
  EXPECT_EQ(other_bbs.Open("test-bbs", 3), std::nullopt);
  EXPECT_TRUE(Client(SocketPath(3, "test-bbs")).connected());
  EXPECT_TRUE(Client(SocketPath()).connected());

  // A door that has bound its socket but not yet listened on it holds the node all the same.
  const std::string starting = SocketPath(5);
  const int lock = ::open((starting + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  BindWithoutListening(starting);
  EXPECT_NE(second.Open("demo", 5), std::nullopt);
  EXPECT_TRUE(directory.Exists("run/demo.node5"));
  // Once it died (its lock is free), its socket is replaced.
  ::close(lock);
  EXPECT_FALSE(Client(starting).connected());
  EXPECT_EQ(second.Open("demo", 5), std::nullopt);
  EXPECT_TRUE(Client(starting).connected());

  // Close leaves alone a file that took the socket's place.
  ASSERT_EQ(::unlink(SocketPath().c_str()), 0);
  directory.WriteFile("run/demo.node3", "not the door's");
  server.Close();
  EXPECT_EQ(directory.ReadFile("run/demo.node3"), "not the door's");
}

TEST_F(SnoopServerTest, ViewerGetsTheScreenAndAStalledOneTheNewestWholeScreen) {
  ASSERT_EQ(server.Open("demo", 3), std::nullopt);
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
  ASSERT_EQ(server.Open("demo", 3), std::nullopt);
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
  ASSERT_EQ(server.Open("demo", 3), std::nullopt);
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

TEST_F(SnoopServerTest, AViewerThatAsksWhoIsOnIsToldAndLetGo) {
  ASSERT_EQ(server.Open("demo", 3), std::nullopt);
  server.SetCaller("Sam Caller");
  server.SetDoing("Is thinking");
  Present("the screen");
  auto asking = Attach(kInfoHello);
  bool closed = false;
  EXPECT_EQ(asking->Received(&closed), EncodeNodeActivity({"Sam Caller", "Is thinking"}));
  EXPECT_TRUE(closed);
  EXPECT_EQ(server.ViewerCount(), 0u);
  server.SetDoing("");
  auto again = Attach(kInfoHello);
  EXPECT_EQ(DecodeNodeActivity(again->Received()), (NodeActivity{"Sam Caller", ""}));
}

// Connections that never say their hello are dropped after a while, and a new viewer pushes out
// the oldest of them when they fill every place, so they keep no sysop out.
TEST_F(SnoopServerTest, SilentConnectionsKeepNoViewerOut) {
  ASSERT_EQ(server.Open("demo", 3), std::nullopt);
  std::vector<std::unique_ptr<Client>> silent;
  for (std::size_t i = 0; i < SnoopServer::kMaximumViewers; ++i) {
    silent.push_back(std::make_unique<Client>(SocketPath()));
    server.Pump();
    clock.Advance(100);
  }
  EXPECT_EQ(server.ViewerCount(), SnoopServer::kMaximumViewers);
  auto viewer = Attach(kWatchHello);
  EXPECT_EQ(server.ViewerCount(), SnoopServer::kMaximumViewers);
  bool closed = false;
  silent.front()->Received(&closed);
  EXPECT_TRUE(closed);
  silent[1]->Received(&closed);
  EXPECT_FALSE(closed);

  // The last silent one stays until its time for the hello is up; then it goes, and the viewer
  // that said its hello stays however long it watches.
  const std::int64_t last_connected = 100 * (SnoopServer::kMaximumViewers - 1);
  clock.Advance(last_connected + kHelloMilliseconds - 1 - clock.MonotonicMilliseconds());
  server.Pump();
  silent.back()->Received(&closed);
  EXPECT_FALSE(closed);
  clock.Advance(1);
  server.Pump();
  silent.back()->Received(&closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(server.ViewerCount(), 1u);
  clock.Advance(60 * 1000);
  server.Pump();
  EXPECT_EQ(server.ViewerCount(), 1u);
  viewer->Received(&closed);
  EXPECT_FALSE(closed);
}

TEST_F(SnoopServerTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ASSERT_EQ(server.Open("demo", 3), std::nullopt);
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
  ASSERT_EQ(server.Open("demo", 3), std::nullopt);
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
  ASSERT_EQ(server.Open("demo", 1), std::nullopt);
  auto viewer = std::make_unique<Client>(directory.Path("run/demo.node1"));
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
