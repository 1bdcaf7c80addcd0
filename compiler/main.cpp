// bm_comp: the item compiler, run by the sysop at the shell prompt.
#include <string>
#include <vector>

#include "common/program_end.h"
#include "compiler/compiler.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/plain_console.h"
#include "platform/removal_on_interrupt.h"

namespace {

// Collects the console text and writes it at each line end and when a block has gathered, so
// that the per-item progress rewrites do not cost a system call each.
class BufferedConsole : public kevo::CompilerConsole {
 public:
  ~BufferedConsole() override { Flush(); }
  void Write(std::string_view text) override {
    pending_.append(text);
    if (text.find('\n') != std::string_view::npos || pending_.size() >= 4096) Flush();
  }
  void Flush() {
    if (!pending_.empty()) kevo::WritePlainConsole(pending_);
    pending_.clear();
  }

 private:
  std::string pending_;
};

}  // namespace

int main(int argc, char** argv) {
  kevo::SystemClock clock;
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  BufferedConsole console;
  // An interrupted compile leaves no half-built datafile behind.
  kevo::InstallRemovalOnInterrupt();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    kevo::RunCompiler(arguments, files, clock, console);
  } catch (const kevo::ProgramEnd& end) {
    return end.code;
  }
  return 0;
}
