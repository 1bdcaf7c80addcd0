// The kit's pause: waits about the given time while keeping the call watched.
#pragma once

#include <cstdint>

namespace kevo {

class Kit;

// Before the kit has started, a plain delay. Afterwards the wait is counted in BIOS ticks of 55 ms
// (below 28 ms nothing is waited), counting on across midnight, and each pass polls the kit
// (monitor, sysop keys) and releases the time slice. A key does not end the pause.
void Pause(Kit& kit, std::uint16_t milliseconds);

}  // namespace kevo
