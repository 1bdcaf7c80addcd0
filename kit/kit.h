// The door kit's state lives in one Kit object: the ports it runs on and one member object per
// routine family (drop files, configuration, screen, macro codes, text device, key input, call
// monitor, status line, ...). Each member holds a Kit& so that it can call its siblings. A test
// builds a fresh Kit on fake ports (tests/fakes/fake_kit.h) and throws it away.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/call/display_files.h"
#include "kit/call/door_kit.h"
#include "kit/call/drop_files.h"
#include "kit/call/exit_info.h"
#include "kit/call/node_files.h"
#include "kit/call/ra_config.h"
#include "kit/call/ra_records.h"
#include "kit/control/call_monitor.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/control/status_line.h"
#include "kit/io/ansi_display.h"
#include "kit/io/avatar_filter.h"
#include "kit/io/fossil.h"
#include "kit/io/macro_codes.h"
#include "kit/io/screen.h"
#include "kit/io/text_device.h"

namespace kevo {

class CallerLinks;
class Clock;
class Console;
class Environment;
class Files;
class Multitasker;
class Processes;
class SnoopServer;

// The platform the kit runs on. Every port outlives the Kit.
struct Ports {
  Clock& clock;
  Files& files;
  Environment& environment;
  Multitasker& multitasker;
  CallerLinks& links;              // the serial ports, each made from KEVO_COMn
  Console& console;                // the sysop's screen and keyboard
  Processes* processes = nullptr;  // other programs; none: nothing can be run
  SnoopServer* viewers = nullptr;  // the sysop's viewers of the console; none: not published
};

// State of the call that several routine families share. Directories end in a separator.
struct CallState {
  bool KitStarted = false;  // the kit has taken over the call
  bool LocalCall = false;   // BaudRate is 0: no modem link
  bool UseAnsi = false;     // the caller's terminal takes ANSI
  bool UseAvatar = false;   // the caller's terminal takes AVATAR; wins over ANSI
  std::uint8_t NodeNumber = 1;
  std::uint8_t ComPortNumber = 0;  // the COM digit of DORINFO1.DEF
  std::string ProgramDirectory;    // directory of the program file
  std::string StartDirectory;      // current directory at program start
  std::string SystemDirectory;     // the BBS system directory from CONFIG.RA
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
  CallState state;
  OutputSink* standard_output = nullptr;
  ExitInfo exit_info;  // the caller's record from EXITINFO.BBS
  ConfigRa config_ra;  // the CONFIG.RA image
  ModemRa modem_ra;    // the MODEM.RA image
  DropFiles drop_files{*this};
  BbsConfiguration bbs{*this};
  Language language{*this};
  NodeFiles node_files{*this};
  StatusLine status_line{*this};
  Fossil fossil{*this};
  Screen screen{*this};
  AvatarFilterStage avatar_filter{*this};
  AnsiDisplayStage ansi_display{*this};
  MacroCodes macros{*this};
  KitTextDevice text_device{*this};
  KeyInput keys{*this};
  CallWatch monitor{*this};
  DisplayFiles display_files{*this};
  DoorKit door_kit{*this};
};

}  // namespace kevo
