// Random bytes as CONFIG.RA, MODEM.RA and LIMITS.RA: the installation is looked for and loaded, and
// a security level is applied with the limits. The first two bytes give the level; the rest is
// the three files' contents, the same bytes for each.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/program_end.h"
#include "kit/call/bbs_configuration.h"
#include "tests/fakes/fake_kit.h"
#include "tests/fakes/recorded_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  kevo::FakeKit fake;
  kevo::RecordedOutput output;
  kevo::Kit& kit = fake.kit;
  kit.standard_output = &output;
  auto level = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  for (const char* name : {"CONFIG.RA", "MODEM.RA", "LIMITS.RA"}) {
    fake.directory.WriteFile(name, bytes);
  }
  fake.environment.Set("RA", fake.directory.path());
  kit.state.StartDirectory = fake.directory.path() + "/";
  try {
    kit.bbs_configuration.DetectBbs();
  } catch (const kevo::ProgramEnd&) {
  } catch (const kevo::FatalError&) {
  }
  try {
    kit.bbs_configuration.ApplySecurityLevel(level);
  } catch (const kevo::FatalError&) {
  }
  return 0;
}
