// The door's side of the sysop's viewers (platform/console/snoop_channel.h has the channel): a
// listening socket for the door's node in the run directory, the viewers connected to it, the
// newest local screen for them and the keys they send.
//
// The door never waits for a viewer. Every socket is non-blocking; a viewer whose socket is full
// keeps the rest of its screen and is sent the newest whole screen once it has taken that in.
// The socket work runs at most once per interval while output flows, and before each wait and at
// every key poll while the door waits, so a waiting door sees a viewer's key at once (the
// time-slice wait watches the listening socket and every viewer).
//
// Only a peer with the door's own user id, or root, is served. The run directory is made mode
// 0700 when it is missing and refused, never changed, when it cannot be trusted; the socket is
// 0600. A door holds its node's socket through a lock beside it ("demo.node1.lock"), which the
// kernel drops when the door dies: a socket whose lock is free is a dead door's and is replaced,
// and a node whose lock a live door holds is not published twice. Close (and the destructor)
// removes the socket and its lock, so they are gone at every end of the door that unwinds the
// program.
//
// A viewer that has not said its hello within kHelloMilliseconds is dropped, and so is the oldest
// of kMaximumViewers viewers still in their hello when one more comes, so that connections that
// say nothing never keep a sysop out.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/snoop_channel.h"

namespace kevo {

class Clock;
class Environment;
class Multitasker;

class SnoopServer {
 public:
  static constexpr std::int64_t kIntervalMilliseconds = 20;
  static constexpr std::size_t kMaximumViewers = 8;
  // Whole keys waiting for the door beyond this are dropped, as a full keyboard buffer drops them.
  static constexpr std::size_t kKeyQueueCapacity = 64;
  // Without a viewer, one look in this many at the clock, for a new viewer while output flows.
  static constexpr unsigned kLooksWithoutViewer = 32;

  // The clock times the interval of the socket work and the viewers' hellos.
  SnoopServer(const Environment& environment, Clock& clock, Multitasker& multitasker)
      : environment_(environment), clock_(clock), multitasker_(multitasker) {}
  SnoopServer(const SnoopServer&) = delete;
  SnoopServer& operator=(const SnoopServer&) = delete;
  ~SnoopServer() { Shut(); }

  // Publishes the socket of the installation's node (see InstallationName); the reason when
  // nothing is published: the run directory cannot be made or trusted, the socket cannot be made,
  // or a live door already holds the node.
  std::optional<std::string> Open(std::string_view installation, int node);
  // Who is on the node, for a viewer that asks.
  void SetCaller(std::string_view name) { activity_.caller = name; }
  void SetDoing(std::string_view text) { activity_.doing = text; }
  // Sends each viewer the newest screen if its socket takes it at once, closes every viewer and
  // removes the socket. Safe to call more than once. The destructor closes without sending.
  void Close();

  // The local screen as the console shows it. It is read when a viewer is due a screen, so it must
  // stay alive until the next Present or Close; without a viewer it is never read.
  void Present(const ScreenSource& screen);
  // The door is about to wait for input: what is due is sent now, and key polls pump until the
  // next Present.
  void BeforeWait();
  // A whole key from a viewer waits; the first character of the oldest key, and the next.
  bool KeyWaiting();
  std::uint8_t ReadKey();

  // Takes in new viewers and their keys and sends what is due, without waiting.
  void Pump();

  // True while a viewer that sends keys is connected.
  bool TakesKeys() const;
  std::size_t ViewerCount() const { return viewers_.size(); }
  const std::string& SocketPath() const { return path_; }

 private:
  struct Viewer {
    int fd = -1;
    enum class State { kHello, kWatching, kKeys, kInfo } state = State::kHello;
    std::int64_t connected = 0;  // the clock's milliseconds at the accept
    std::string hello;           // the hello's bytes so far
    std::string key;             // a key message's bytes so far
    std::string unsent;          // the rest of the screen being sent
    std::uint64_t frame = 0;     // the frame last queued for it; 0: none yet
  };

  void Shut();
  std::optional<std::string> MakeRunDirectory(const std::string& directory);
  std::optional<std::string> LockNode(const std::string& lock_path);
  std::optional<std::string> Listen();
  void Accept();
  void Admit(int fd);
  void DropLateHellos();
  std::size_t CountInHello() const;
  bool TakeInput(Viewer& viewer);
  bool TakeByte(Viewer& viewer, char byte);
  void RefreshFrame();
  bool Send(Viewer& viewer);
  void Drop(std::size_t index);
  void PumpWhenDue();
  // The viewer has a screen, or the rest of one, to be sent.
  bool SendDue(const Viewer& viewer) const;

  const Environment& environment_;
  Clock& clock_;
  Multitasker& multitasker_;
  int listener_ = -1;
  int lock_ = -1;  // the node's lock, held while the socket is published
  std::string path_;
  std::string lock_path_;
  dev_t device_ = 0;  // the socket's file, so that Close removes only its own
  ino_t inode_ = 0;
  std::vector<Viewer> viewers_;
  std::deque<std::uint8_t> keys_;
  NodeActivity activity_;
  const ScreenSource* presented_ = nullptr;
  std::uint64_t screen_ = 0;        // counts the screens presented
  std::uint64_t frame_screen_ = 0;  // the screen that frame_ was made from
  std::string frame_;               // the newest screen as sent
  std::uint64_t frame_number_ = 0;  // counts the frames that differ; 0: none yet
  bool door_waits_ = false;
  unsigned looks_without_viewer_ = 0;
  std::int64_t last_pump_ = 0;
};

}  // namespace kevo
