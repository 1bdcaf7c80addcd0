// The multitasker port: giving the processor back while the door waits. The POSIX form waits a
// few milliseconds in poll on the descriptors that bring input (the local console, the caller
// link), so a waiting door costs almost no processor time and a key still shows at once.
#pragma once

#include <vector>

namespace kevo {

class Multitasker {
 public:
  virtual ~Multitasker() = default;
  // True when releasing the time slice gives the processor to others.
  virtual bool Present() const = 0;
  // Returns after a short wait, or sooner when a watched descriptor has input.
  virtual void ReleaseTimeSlice() = 0;
  // The console and the caller link watch their input descriptors while they are open.
  virtual void WatchDescriptor(int fd) = 0;
  virtual void UnwatchDescriptor(int fd) = 0;
};

class PollMultitasker : public Multitasker {
 public:
  static constexpr int kSliceMilliseconds = 10;

  bool Present() const override { return true; }
  void ReleaseTimeSlice() override;
  void WatchDescriptor(int fd) override;
  void UnwatchDescriptor(int fd) override;

 private:
  std::vector<int> watched_;
};

}  // namespace kevo
