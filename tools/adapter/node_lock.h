// One node, one call. kevo-door takes the node of each call in STATE/NODES.LCK: byte n of the file
// stands for node n and is locked for the whole call with an open-file-description lock (F_OFD_*),
// which the kernel lets go when its descriptor closes, so a call that dies, even by SIGKILL,
// leaves no node taken. (The door does not hold it: a program that a sysop command leaves running
// would keep the node taken. The door of a killed adapter ends at once on the hang-up it gets.)
// Byte 0 keeps the short steps that take a node and change USERON.BBS from running at the same
// time in two adapters, so that a record whose node no call holds is one that a call left behind.
#pragma once

#include <cstdint>
#include <string>

#include "common/value_or_reason.h"

namespace kevo {

class NodeLocks {
 public:
  // The lock file of the state directory, made where missing (never through a link); the reason
  // when it cannot be opened.
  static ValueOrReason<NodeLocks> Open(const std::string& state_directory);

  NodeLocks(NodeLocks&& other) noexcept;
  NodeLocks& operator=(NodeLocks&& other) noexcept;
  NodeLocks(const NodeLocks&) = delete;
  ~NodeLocks();

  // Takes the node for this call; when another call holds it and the call may move, the next
  // free node above it (or, past 255, from node 1 up). The node taken, or the reason.
  ValueOrReason<std::uint8_t> Take(std::uint8_t node, bool may_move);

  // True when another open of the lock file holds the node.
  bool HeldElsewhere(std::uint8_t node) const;

  // Holds byte 0 for its life.
  class Steps {
   public:
    explicit Steps(const NodeLocks& locks);
    ~Steps();
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;

   private:
    int fd_;
  };

 private:
  explicit NodeLocks(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace kevo
