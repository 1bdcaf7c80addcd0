// Random bytes as a display file, with a random screen length, option, caller terminal, stop keys
// and the keys typed: the paging, the "more" prompt and the SAUCE record never crash, and every
// display that returns has put the display state back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/program_end.h"
#include "kit/call/display_files.h"
#include "kit/call/exit_info.h"
#include "kit/io/text_device.h"
#include "tests/fakes/fake_kit.h"
#include "tests/fakes/recorded_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  kevo::FakeKit fake;
  kevo::RecordedOutput output;
  kevo::Kit& kit = fake.kit;
  kit.standard_output = &output;
  kit.state.KitStarted = true;
  kit.state.LocalCall = true;
  kit.exit_info.SetScreenLength(data[0]);
  const std::uint8_t option = data[1];
  kit.state.UseAnsi = (data[2] & 1) != 0;
  kit.state.UseAvatar = (data[2] & 2) != 0;
  kit.exit_info.SetRipMode((data[2] & 4) != 0);
  const std::string stop_keys = (data[2] & 8) != 0 ? "sS" : "";
  std::size_t key_count = std::min<std::size_t>(data[3] & 15, size - 4);
  std::string keys(reinterpret_cast<const char*>(data + 4), key_count);
  // Whatever came before, a stop at a prompt ends the display (the stop-key checks take keys too).
  fake.console.Feed(keys + std::string(64, 'N'));
  fake.directory.WriteFile(
      "ART.ANS",
      std::string(reinterpret_cast<const char*>(data + 4 + key_count), size - 4 - key_count));
  try {
    kit.display_files.ShowDisplayFile(fake.directory.Path("ART.ANS"), stop_keys, option);
  } catch (const kevo::ProgramEnd&) {
    return 0;  // the call ended in the middle (inactivity): the display state no longer matters
  } catch (const kevo::FatalError&) {
    return 0;
  }
  if (kit.display_files.Displaying || !kit.text_device.StopKeys().empty()) __builtin_trap();
  return 0;
}
