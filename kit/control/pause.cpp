/*
 * Hands the wait to the clock-based Pause and, once the kit has started, gives it an adapter that
 * turns each poll into KitKeyPressed; before that, a null poll makes a plain delay.
 */
#include "kit/control/pause.h"

#include "common/timers.h"
#include "kit/control/key_input.h"
#include "kit/kit.h"

namespace kevo {
namespace {

class KeyPoll final : public KitPoll {
 public:
  explicit KeyPoll(KeyInput& keys) : keys_(keys) {}
  void PollKit() override { keys_.KitKeyPressed(); }
  void ReleaseTimeSlice(std::uint32_t longest_milliseconds) override {
    keys_.ReleaseTimeSlice(longest_milliseconds);
  }

 private:
  KeyInput& keys_;
};

}  // namespace

void Pause(Kit& kit, std::uint16_t milliseconds) {
  KeyPoll poll(kit.keys);
  Pause(kit.ports.clock, milliseconds, kit.state.KitStarted ? &poll : nullptr);
}

}  // namespace kevo
