// Fuzzes the whole output chain: bytes written through the text device pass the AVATAR stage,
// the macro codes, the caller link and the local ANSI display. The first byte picks the caller's
// terminal, the rest is cut into write calls: a length byte, then that many bytes.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/program_end.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/io/fossil.h"
#include "kit/io/macro_codes.h"
#include "kit/io/screen.h"
#include "kit/io/text_device.h"
#include "kit/kit.h"
#include "platform/files.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/fake_link.h"
#include "tests/fakes/fake_multitasker.h"

namespace kevo {
namespace {

// No file opens: display-file and data codes must not reach the machine's own files.
class NoFiles : public Files {
 public:
  OpenResult Open(std::string_view, OpenMode) override { return {nullptr, ENOENT}; }
  Replacement CreateReplacement(std::string_view) override { return {.error = ENOENT}; }
  std::vector<DirectoryEntry> Find(std::string_view, std::uint8_t) override { return {}; }
  FileError Delete(std::string_view) override { return ENOENT; }
  FileError Rename(std::string_view, std::string_view) override { return ENOENT; }
  std::string CurrentDirectory() override { return "/nonexistent"; }
  FileError ChangeDirectory(std::string_view) override { return ENOENT; }
  std::string FullPath(std::string_view name) override { return std::string(name); }
  std::optional<std::string> HostPath(std::string_view) override { return std::nullopt; }
};

struct Rig {
  explicit Rig(std::uint8_t terminal) {
    kit.state.UseAnsi = (terminal & 1) != 0;
    kit.state.UseAvatar = (terminal & 2) != 0;
    kit.state.KitStarted = true;
    kit.exit_info.SetTimeLimit(60);
    kit.exit_info.SetStatusLinePage(10);
    kit.config_ra.SetAllowExecMacro(true);
    kit.macros.RunExternal = [this](std::string_view) { ++commands; };
    // Enough Enter keys for every ^A a write can hold.
    link.Feed(std::string(4096, '\r'));
    kit.fossil.SetComPort(0);
    kit.fossil.FossilOpen();
    kit.standard_output = &kit.text_device;
  }

  FakeClock clock;
  FakeEnvironment environment;
  NoFiles files;
  FakeMultitasker multitasker{&clock, 55};  // one tick per wait: pauses cost few polls
  FakeCallerLinks links;
  FakeCallerLink& link = links.Add(0);
  FakeConsole console;
  Kit kit{Ports{clock, files, environment, multitasker, links, console}};
  int commands = 0;
};

}  // namespace
}  // namespace kevo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kevo::Rig rig(data[0]);
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    while (!rest.empty()) {
      const std::size_t length =
          std::min<std::size_t>(static_cast<unsigned char>(rest[0]), rest.size() - 1);
      rig.kit.Write(rest.substr(1, length));
      rest.remove_prefix(length + 1);
    }
  } catch (const kevo::ProgramEnd&) {
    // A hang-up code or the end of the caller's time ends the call; that is a proper end.
  }
  const kevo::ScreenPosition cursor = rig.kit.screen.Local().Cursor();
  if (!kevo::ScreenGrid::Contains(cursor.column, cursor.row)) __builtin_trap();
  return 0;
}
