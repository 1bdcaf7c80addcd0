// The door kit's state lives in one Kit object: the ports it runs on and one member object per
// routine family (drop files, configuration, screen, macro codes, text device, key input, call
// monitor, status line, ...). Each member holds a Kit& so that it can call its siblings. A test
// builds a fresh Kit on fake ports (tests/fakes/fake_kit.h) and throws it away.
#pragma once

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

class Kit {
 public:
  explicit Kit(Ports ports);
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  Ports ports;
};

}  // namespace kevo
