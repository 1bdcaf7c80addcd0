// The processes port: running another program in the middle of the call and waiting for it. The
// program is started with execvp and its arguments as separate words, never through a shell, so
// no text of the call that ends up in an argument can become a command. The caller link's
// descriptors reach the program only when it is to talk to the modem itself; otherwise they are
// closed in the program (a standard descriptor among them is put on /dev/null instead, so that
// the program's own output cannot reach the caller).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kevo {

struct ProgramRun {
  // A path, or a name looked up in PATH.
  std::string program;
  // The words after the program name (argv[1] onwards).
  std::vector<std::string> arguments;
  std::vector<int> link_descriptors;
  bool keep_link = false;  // the link's descriptors stay open in the program
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Runs the program and waits for it to end. Its exit code when it ended on its own (127 when it
  // could not be started), nothing when it was killed or no process could be made.
  virtual std::optional<int> Run(const ProgramRun& run) = 0;
};

// While the program runs the door ignores the terminal's interrupt and quit signals, as system()
// does, so that a Ctrl-C meant for the program cannot end the call without its record written
// back. The program starts with the default signal dispositions and an empty signal mask.
class PosixProcesses final : public Processes {
 public:
  std::optional<int> Run(const ProgramRun& run) override;
};

// For a child between fork and exec (async-signal-safe): every signal at its default action and
// none blocked, whatever this process or the one that started it ignored or blocked.
void DefaultSignalsForChild();

// The running program's file as an absolute path; the name it was started as, made absolute,
// when the system cannot tell.
std::string RunningProgramFile(const char* started_as);

}  // namespace kevo
