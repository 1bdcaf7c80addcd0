// Any bytes as an item source: the compiler never crashes, and a datafile it reports as written
// keeps every rule of the format.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/item_file.h"
#include "common/program_end.h"
#include "compiler/compiler.h"
#include "platform/files.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/temp_directory.h"

namespace {

class DiscardConsole : public kevo::CompilerConsole {
 public:
  void Write(std::string_view) override {}
  void Warn(std::string_view) override {}
  bool OverwritesLines() const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kevo::TempDirectory temp;
  kevo::FakeEnvironment environment;
  kevo::PosixFiles files(environment);
  kevo::FakeClock clock;
  DiscardConsole console;
  temp.WriteFile("ITEMS.TXT", std::string(reinterpret_cast<const char*>(data), size));
  files.Delete(temp.Path("ITEMS.BM"));
  int code = 0;
  try {
    std::vector<std::string> arguments{temp.Path("ITEMS.TXT")};
    kevo::RunCompiler(arguments, files, clock, console);
  } catch (const kevo::ProgramEnd& end) {
    code = end.code;
  }
  std::string image = temp.ReadFile("ITEMS.BM");
  bool written = temp.Exists("ITEMS.BM");
  if (code == 0 && written &&
      !kevo::ItemFileProblem(
           kevo::ByteView(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()))
           .empty()) {
    std::abort();
  }
  if (code != 0 && written) std::abort();  // a failed compile leaves no datafile behind
  return 0;
}
