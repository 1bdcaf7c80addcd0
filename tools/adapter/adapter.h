// kevo-door: what a BBS host of today hands a door, turned into the RemoteAccess installation the
// door kit reads. The host's drop file (DOOR32.SYS, DOOR.SYS, or DORINFO1.DEF with the
// EXITINFO.BBS the host wrote beside it) becomes, in a state directory of the adapter's own:
//
//   STATE/CONFIG.RA, MODEM.RA, LIMITS.RA, LANGUAGE.RA, *.RAL   from the BBS description
//   STATE/USERON.BBS                  who is online, one record per node, shared by all nodes
//   STATE/nodeN/EXITINFO.BBS, DORINFO1.DEF   this node's caller
//
// The kit's own log and node files go where the description's CONFIG.RA puts them (the sample's
// are in STATE). The host's directory is only read, except that an EXITINFO.BBS of the host gets
// back what the door changed, in the host's own layout and size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/value_or_reason.h"
#include "tools/adapter/host_drop_file.h"
#include "tools/bbs/description.h"

namespace kevo {

class Environment;
class Files;

struct AdapterOptions {
  std::string state_directory;
  std::string description_path;  // empty: the sample BBS
  bool telnet = false;           // the door speaks telnet on the host's socket itself
  std::string link;              // a caller link that overrides the drop file's (a KEVO_COMn value)
  std::string charset;  // the caller's character set for the door (a KEVO_CHARSET value); empty:
                        // the door takes KEVO_CHARSET from the host's environment, if any
  std::optional<std::uint8_t> node;
  std::string drop_file;
  std::vector<std::string> program;  // the door and its arguments
};

// The options of the command line (after the program's name); the reason when they are wrong.
ValueOrReason<AdapterOptions> ParseAdapterArguments(const std::vector<std::string>& arguments);

// The option at arguments[at] (--state, --bbs, --telnet, --link, --charset or --node), taken into
// the options with its value, `at` left on the last word taken: true. False for a word that is no
// such option; the reason when its value is missing or wrong.
ValueOrReason<bool> TakeHostOption(const std::vector<std::string>& arguments, std::size_t& at,
                                   AdapterOptions& options);

// The state directory when the sysop names none: $XDG_STATE_HOME/kevo-door, or
// $HOME/.local/state/kevo-door; the reason when neither variable names one.
ValueOrReason<std::string> DefaultStateDirectory(const Environment& environment);

// The state directory to use, absolute and without a trailing '/': the one the options name, or
// the default.
ValueOrReason<std::string> StateDirectoryFor(const AdapterOptions& options,
                                             const Environment& environment);

// An EXITINFO.BBS that the host wrote and reads back: its path and its bytes as they were.
struct HostRecord {
  std::string path;
  std::string bytes;  // 903 (the older layout) or 2363 bytes
};

struct HostDropFile {
  DropFileKind kind = DropFileKind::kDoor32Sys;
  HostCall call;
  std::optional<HostRecord> record;
};

// Reads the drop file (and for DORINFO1.DEF the EXITINFO.BBS beside it, when there is one); the
// reason in one line when it cannot be used.
ValueOrReason<HostDropFile> ReadHostDropFile(Files& files, const std::string& path);

// The kit's record of the caller: the host's record converted where it wrote one, else built
// from the drop file with the description's record giving the language, date format, status
// page and screen length.
ExitInfo CallerRecord(const HostDropFile& host, const ExitInfo& defaults);

// The installation for this call: the description with the drop file's caller, BBS name and
// sysop name, MultiLine on and the node's directory nodeN.
Installation InstallationForCall(Installation description, const HostDropFile& host,
                                 std::uint8_t node);

// The value of KEVO_COM1 for the call, nothing for a local call; the reason when the descriptor
// that the host named is not open or is neither a socket nor a terminal.
ValueOrReason<std::optional<std::string>> ChooseCallerLink(const HostCall& call,
                                                           const AdapterOptions& options);

// Writes the installation's files into the state directory (each replaced whole, so that a door
// on another node never reads half a file) and this node's record into USERON.BBS. Returns the
// node's directory, or the reason.
ValueOrReason<std::string> WriteNodeView(Files& files, const Installation& installation,
                                         const std::string& state_directory, std::uint8_t node);

// The node's record as the door left it in the node's directory; the reason when there is none.
ValueOrReason<ExitInfo> ReadNodeRecord(Files& files, const std::string& node_directory);

// Empties the node's record of USERON.BBS after the call.
void ClearUserOnRecord(Files& files, const std::string& state_directory, std::uint8_t node);

// Gives the host's EXITINFO.BBS what the door changed in the node's record; the reason when it
// cannot be written. Nothing is written when nothing changed.
DoneOrReason WriteBackHostRecord(Files& files, const HostRecord& host, const ExitInfo& before,
                                 const ExitInfo& after);

// The environment for the door: RA, KEVO_DRIVE_x for the description's drive, KEVO_COM1, and
// KEVO_CHARSET when a character set is given.
std::vector<std::pair<std::string, std::string>> DoorEnvironment(
    const Installation& installation, const std::string& state_directory,
    const std::optional<std::string>& link, const std::string& charset = "");

// One call under a host, as kevo-door makes it for the door it starts and a door started from a
// drop file makes it for itself: the node's view of the call written into the state directory,
// and what the door is started with.
struct HostCallView {
  HostDropFile host;
  Installation installation;  // as handed to the door
  std::uint8_t node = 1;
  std::optional<std::string> link;  // the caller link (a KEVO_COM1 value); nothing for a local call
  std::string node_directory;       // where the door starts, ending in '/'
  std::vector<std::pair<std::string, std::string>> environment;  // set for the door
};

// The view for the host's call in the state directory, from the sysop's description (the sample
// description's text when the options name none); the reason when the description cannot be
// read, the caller's link is not there or the view cannot be written.
ValueOrReason<HostCallView> PrepareHostCall(Files& files, HostDropFile host,
                                            const AdapterOptions& options,
                                            const std::string& state_directory,
                                            std::string_view sample_description);

// After the door: the node's who-is-online record emptied, and the host's own record (when it
// wrote one) given what the door changed in the node's record; the reason when the host's record
// could not be given back.
DoneOrReason FinishHostCall(Files& files, const HostCallView& view,
                            const std::string& state_directory);

}  // namespace kevo
