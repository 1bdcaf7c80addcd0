#include "platform/console/plain_console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console/terminal_glyphs.h"
#include "platform/cp437.h"

namespace kevo {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a console that is gone loses the line, like a DOS screen would
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

// A line of plain ASCII, as most are, is the same in every locale: no table is made for it.
std::string Cp437ForConsole(std::string_view cp437) {
  if (PlainConsoleRun(cp437) == cp437.size()) return std::string(cp437);
  static const bool utf8 = LocaleIsUtf8();
  return utf8 ? Cp437ToUtf8(cp437) : Cp437ToLocale(cp437);
}

void WritePlainConsole(std::string_view cp437) {
  WriteAll(STDOUT_FILENO, Cp437ForConsole(cp437));
}

}  // namespace kevo
