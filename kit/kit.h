// The door kit's state lives in one Kit object: the ports it runs on and one member object per
// routine family (drop files, configuration, screen, macro codes, text device, key input, call
// monitor, status line, ...). Each member holds a Kit& so that it can call its siblings. A test
// builds a fresh Kit on fake ports (tests/fakes/fake_kit.h) and throws it away.
#pragma once

#include <string_view>

namespace kevo {

class Clock;
class Environment;
class Files;

// The platform the kit runs on. Every port outlives the Kit.
struct Ports {
  Clock& clock;
  Files& files;
  Environment& environment;
};

// A text channel that takes the door's standard output.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(std::string_view text) = 0;
};

class Kit {
 public:
  explicit Kit(Ports ports);
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  // The door's standard output: the plain console until start-up installs the kit's text device
  // as standard_output. Each call is one write call of the door.
  void Write(std::string_view text);
  void WriteLine(std::string_view text);

  Ports ports;
  OutputSink* standard_output = nullptr;
};

}  // namespace kevo
