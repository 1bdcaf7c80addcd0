// The local console with the sysop's viewers beside it: the screen goes to both, and keys come
// from both, whole keys at a time, so that an extended key (#0, then its scan code) from one never
// takes the other's scan code. The console's own keyboard goes first when both have a key.
#pragma once

#include <cstdint>
#include <span>

#include "platform/console/console.h"

namespace kevo {

class Multitasker;
class SnoopServer;

class ViewedConsole final : public Console {
 public:
  ViewedConsole(Console& local, SnoopServer& viewers, Multitasker& multitasker)
      : local_(local), viewers_(viewers), multitasker_(multitasker) {}

  void Show(std::span<const int> caller_descriptors) override { local_.Show(caller_descriptors); }
  void Present(const ScreenSource& screen) override;
  // The viewers, too, get what is due before the door waits.
  void BeforeWait() override;
  bool KeyWaiting() override;
  // Waits, releasing the time slice, while a keyboard or a viewer that sends keys is there. With
  // neither it answers as the local console does, unless it waited for a viewer that has gone:
  // then ESC, as from a keyboard whose terminal is gone, so that a sysop's prompt ends.
  std::uint8_t ReadKey() override;
  void Beep() override { local_.Beep(); }
  void Suspend() override { local_.Suspend(); }
  void Resume() override { local_.Resume(); }
  void Restore() override { local_.Restore(); }
  int InputDescriptor() const override { return local_.InputDescriptor(); }

 private:
  enum class Source { kNone, kLocal, kViewers };

  std::uint8_t ReadFrom(Source source);

  Console& local_;
  SnoopServer& viewers_;
  Multitasker& multitasker_;
  Source scan_code_from_ = Source::kNone;  // the source whose #0 was read last
};

}  // namespace kevo
