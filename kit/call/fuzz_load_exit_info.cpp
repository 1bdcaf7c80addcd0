// Random bytes as EXITINFO.BBS and as DORINFO1.DEF: the record is read and written back, the port
// digit taken, and nothing but the kit's own program ends may come out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/program_end.h"
#include "kit/call/drop_files.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "tests/fakes/fake_kit.h"
#include "tests/fakes/recorded_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kevo::FakeKit fake;
  kevo::RecordedOutput output;
  kevo::Kit& kit = fake.kit;
  kit.standard_output = &output;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fake.directory.WriteFile("EXITINFO.BBS", bytes);
  fake.directory.WriteFile("DORINFO1.DEF", bytes);
  kit.state.StartDirectory = fake.directory.path() + "/";
  kit.config_ra.SetMultiLine(true);
  kit.drop_files.ExitInfoPath = kit.state.StartDirectory + "EXITINFO.BBS";
  try {
    kit.drop_files.LoadExitInfo();
    kit.drop_files.LoadDorInfo();
    kit.drop_files.SaveExitInfo();
  } catch (const kevo::ProgramEnd&) {
  } catch (const kevo::FatalError&) {
  }
  if (fake.directory.ReadFile("EXITINFO.BBS").size() != std::max(size, kevo::kExitInfoSize)) {
    __builtin_trap();
  }
  return 0;
}
