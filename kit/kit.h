// The door kit's state lives in one Kit object: the ports it runs on and one member object per
// routine family (drop files, configuration, screen, macro codes, text device, key input, call
// monitor, status line, ...). Each member holds a Kit& so that it can call its siblings, except the
// output chain's stages, which hold only the siblings they use. A test builds a fresh Kit on fake
// ports (tests/fakes/fake_kit.h) and throws it away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kevo {

class CallerLinks;
class Clock;
class Console;
class Environment;
class Files;
class Multitasker;
class Processes;
class SnoopServer;

class AnsiDisplayStage;
class AvatarFilterStage;
class BbsConfiguration;
class CallWatch;
class ConfigRa;
class DisplayFiles;
class DoorKit;
class DropFiles;
class ExitInfo;
class Fossil;
class KeyInput;
class KitTextDevice;
class Language;
class MacroCodes;
class ModemRa;
class NodeFiles;
class OutputSink;
class Screen;
class StatusLine;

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
  ~Kit();
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  // The door's standard output: the plain console until start-up installs the kit's text device
  // as standard_output. Each call is one write call of the door.
  void Write(std::string_view text);
  void WriteLine(std::string_view text);

  Ports ports;
  CallState state;
  OutputSink* standard_output = nullptr;

 private:
  // The members below live here, so that this header needs none of their headers: a file
  // includes the header of each family it uses.
  struct Families;
  std::unique_ptr<Families> families_;

 public:
  ExitInfo& exit_info;  // the caller's record from EXITINFO.BBS
  ConfigRa& config_ra;  // the CONFIG.RA image
  ModemRa& modem_ra;    // the MODEM.RA image
  DropFiles& drop_files;
  BbsConfiguration& bbs_configuration;
  Language& language;
  NodeFiles& node_files;
  StatusLine& status_line;
  Fossil& fossil;
  Screen& screen;
  AvatarFilterStage& avatar_filter;
  AnsiDisplayStage& ansi_display;
  MacroCodes& macros;
  KitTextDevice& text_device;
  KeyInput& keys;
  CallWatch& call_watch;
  DisplayFiles& display_files;
  DoorKit& door_kit;
};

}  // namespace kevo
