// Random bytes as the caller's .RAL text file: every text number the file claims, and a few
// beyond, is fetched. A text is never longer than a short string.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/program_end.h"
#include "kit/call/exit_info.h"
#include "kit/control/language.h"
#include "tests/fakes/fake_kit.h"
#include "tests/fakes/recorded_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kevo::FakeKit fake;
  kevo::RecordedOutput output;
  kevo::Kit& kit = fake.kit;
  kit.standard_output = &output;
  fake.directory.WriteFile("TEXTS.RAL", std::string(reinterpret_cast<const char*>(data), size));
  kevo::LanguageRecord language;
  language.SetRalPath(fake.directory.Path("TEXTS.RAL"));
  fake.directory.WriteFile(
      "LANGUAGE.RA",
      std::string(reinterpret_cast<const char*>(language.Bytes().data()), language.Bytes().size()));
  kit.state.StartDirectory = fake.directory.path() + "/";
  kit.exit_info.SetLanguageNumber(1);
  try {
    kit.language.SelectLanguage();
  } catch (const kevo::FatalError&) {
    return 0;
  }
  std::uint32_t last = std::min<std::uint32_t>(kit.language.TextCount + 2u, 2000u);
  for (std::uint32_t n = 0; n <= last; ++n) {
    if (kit.language.GetText(static_cast<std::uint16_t>(n)).size() > 255) __builtin_trap();
  }
  return 0;
}
