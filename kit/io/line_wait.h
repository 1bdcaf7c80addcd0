// Where the output chain climbs back up. A send of the caller link's Fossil waits in slices while
// the link's queue is full, and a drain until it is empty; between two slices in which the line
// took nothing the call must go on (the time limit, the carrier and inactivity watched, the
// sysop's hotkeys and status pages served), or a caller who reads nothing would hold the door.
// Fossil is given a LineWait for that: the kit's is its key input, whose poll runs all of it.
// What runs there may write into the chain whose send is waiting: text_device.h lists those calls
// and the guards that keep each from re-entering itself.
#pragma once

namespace kevo {

class LineWait {
 public:
  virtual ~LineWait() = default;
  // The line took nothing in the slice that has just ended.
  virtual void BetweenSlices() = 0;
};

}  // namespace kevo
