// Any bytes from the caller, the first byte choosing after how many milliseconds the rest
// follows the second: the key poll takes them all, never holds more than 252 characters in a
// buffer, never makes more than two key characters of one byte, and finds the hang-up after them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/program_end.h"
#include "kit/control/control_test_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  kevo::ControlTestKit t;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  t.link.Feed(bytes.substr(0, 1));
  t.link.FeedAfter(data[0], bytes.substr(1));
  t.link.hang_up_when_drained = true;
  t.link.GiveUpAfter(3600 * 1000);
  std::size_t read = 0;
  try {
    for (;;) {
      t.kit.keys.KitReadKey();
      ++read;
      if (t.kit.keys.RemoteKeyBuffer.size() > 252 || read > 2 * bytes.size()) __builtin_trap();
    }
  } catch (const kevo::ProgramEnd&) {
  }
  if (!t.link.AllReceived()) __builtin_trap();
  return 0;
}
