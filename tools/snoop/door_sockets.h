// kevo-snoop's side of the run directory: it is trusted only as the doors keep it (a directory of
// the doors' user that group and others may not enter, not a link), and a door's socket is used
// only when the process listening there is the doors' user or root, as the kernel tells
// (SO_PEERCRED), so that no other user can listen in a door's place and take the sysop's keys.
// The doors' user is kevo-snoop's own; for root, who may watch any user's doors, the user whose id
// a run directory of the default's form carries (/tmp/kevo-1000: user 1000), or else the run
// directory's owner, so that a directory another user made in that user's name is refused.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "common/value_or_reason.h"
#include "platform/console/snoop_channel.h"

namespace kevo {

class Environment;

struct DoorSocket {
  NodeSocketName name;
  std::string path;
};

class DoorSockets {
 public:
  // The run directory that the environment names, checked; the reason when it is refused. A
  // directory that is missing holds no door and is no failure.
  static ValueOrReason<DoorSockets> Open(const Environment& environment);

  const std::string& Directory() const { return directory_; }
  // The sockets of the run directory by node, then installation; some may be dead doors'.
  std::vector<DoorSocket> Sockets() const;
  // A connection to the door on the socket; nothing when no door listens there; the reason when
  // the listener is refused or the socket cannot be reached.
  ValueOrReason<std::optional<int>> Connect(const DoorSocket& socket) const;

 private:
  DoorSockets(std::string directory, bool exists, uid_t doors_user)
      : directory_(std::move(directory)), exists_(exists), doors_user_(doors_user) {}

  std::string directory_;
  bool exists_;
  uid_t doors_user_;
};

}  // namespace kevo
