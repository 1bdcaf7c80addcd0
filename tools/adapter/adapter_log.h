// Where kevo-door's messages go. The caller may be on standard input, output and error, so none
// of them is ever written there: once the state directory is known they go to its log,
// STATE/kevo-door.log, and before that (or when the log cannot be opened) to standard error only
// where that is where the host keeps a door's messages (a pipe or a file that is not the caller's
// line), else to the system log.
//
// A log line is one line, whatever it holds: text from callers and BBS files goes in through
// EscapeText (tools/bbs/field_text.h), as `kevo-bbs show` writes it (control bytes as \xHH), so a
// caller's name can neither forge a line nor reach the sysop's terminal as control codes; a
// message that still holds a control byte is escaped whole.
#pragma once

#include <string>
#include <string_view>

#include "common/value_or_reason.h"

namespace kevo {

class AdapterLog {
 public:
  // STATE/kevo-door.log opened for appending: created where missing, never through a link, and
  // only a regular file; the reason when it cannot be.
  static ValueOrReason<AdapterLog> Open(const std::string& state_directory);

  AdapterLog(AdapterLog&& other) noexcept;
  AdapterLog& operator=(AdapterLog&&) = delete;
  AdapterLog(const AdapterLog&) = delete;
  ~AdapterLog();

  // Appends the message as one line, stamped with the time and the adapter's process id.
  void Line(std::string_view message) const;

 private:
  explicit AdapterLog(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A message for the sysop before the log is open.
void ReportBeforeLog(std::string_view message);

}  // namespace kevo
