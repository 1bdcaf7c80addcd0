// The caller's terminal in raw mode while the door runs.
#pragma once

#include <termios.h>

#include <optional>

namespace kevo {

// Standard input, when it is a terminal, in raw mode for the object's life: a host hands the
// caller's terminal over in cooked mode, which would echo and change the caller's bytes before
// the door takes over.
class RawTerminal {
 public:
  RawTerminal();
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  std::optional<termios> saved_;
};

}  // namespace kevo
