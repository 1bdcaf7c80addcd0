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
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value_or_reason.h"
#include "tools/adapter/host_drop_file.h"
#include "tools/adapter/node_lock.h"
#include "tools/bbs/description.h"
#include "tools/bbs/make.h"

namespace kevo {

class Environment;
class Files;

struct AdapterOptions {
  std::string settings_file;  // empty: the usual places (door_settings.h)
  std::string state_directory;
  std::string description_path;  // empty: the sample BBS
  bool telnet = false;           // the door speaks telnet on the host's socket itself
  std::string link;              // a caller link that overrides the drop file's (a KEVO_COMn value)
  std::string charset;  // the caller's character set for the door (a KEVO_CHARSET value); empty:
                        // the door takes KEVO_CHARSET from the host's environment, if any
  std::optional<std::uint8_t> node;
  std::string drop_file;
  std::vector<std::string> program;  // the door and its arguments; empty: the settings' door
};

// The options of the command line (after the program's name), the drop file and, after "--", the
// door with its arguments; the reason when they are wrong.
ValueOrReason<AdapterOptions> ParseAdapterArguments(const std::vector<std::string>& arguments);

// The option at arguments[at] (--state, --bbs, --telnet, --link, --charset or --node), taken into
// the options with its value, `at` left on the last word taken: true. False for a word that is no
// such option; the reason when its value is missing or wrong.
ValueOrReason<bool> TakeHostOption(const std::vector<std::string>& arguments, std::size_t& at,
                                   AdapterOptions& options);

// The whole of a host's file or a settings file, which is small; the reason when it cannot be read.
ValueOrReason<std::string> ReadSmallFile(Files& files, const std::string& path);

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
// sysop name, MultiLine on and the node's directory nodeN. The record's TimeOfCreation is empty:
// the kit stamps it when it writes the record back.
Installation InstallationForCall(Installation description, const HostDropFile& host,
                                 std::uint8_t node);

// The caller's link for the door, and how it was found, for the log.
struct CallerLinkChoice {
  std::optional<std::string> link;  // a KEVO_COM1 value; nothing for a local call
  std::string how;
};

// The caller's link: the one the options name; none for a local call; the handle of DOOR32.SYS
// (comm type 1 or 2); else standard input and output, or, where they are not a socket or
// terminal, the one connected socket that the host handed down. The reason when the descriptor
// is not open or is neither a socket nor a terminal, or no single socket is handed down.
ValueOrReason<CallerLinkChoice> ChooseCallerLink(const HostCall& call,
                                                 const AdapterOptions& options);

// A file of the installation beyond its records (a display file, a script), with its bytes.
struct HeldFile {
  std::string path;  // relative to the installation's directory
  std::string bytes;
  bool program = false;
};

// The display files that a description brings along: those in the description's own directory
// at its CONFIG.RA display path, the description's directory standing for its drive (for
// C:\DISPLAY\ the directory DISPLAY beside the description), to be written at that path in the
// state directory. None for a display path off the description's drive, which the door reads
// where it is.
std::vector<HeldFile> DescriptionDisplayFiles(Files& files, const Installation& installation,
                                              const std::string& description_path);

// Writes the installation's files into the state directory, with the further files (display
// files, scripts) beside them: each replaced whole, so that a door on another node never reads
// half a file, and the node's directory made afresh with nothing in it but the node's drop files.
// A directory inside the state directory that is a link, or that others may write, is refused.
// Returns the node's directory, or the reason.
ValueOrReason<std::string> WriteNodeView(Files& files, const Installation& installation,
                                         std::span<const InstallationFile> further_files,
                                         const std::string& state_directory);

// Writes the caller's record of USERON.BBS for the node, and empties the records of every other
// node that no call holds: callers whose calls ended without emptying theirs.
DoneOrReason WriteUserOnRecord(Files& files, const Installation& installation,
                               const std::string& state_directory, std::uint8_t node,
                               const NodeLocks& locks);

// The node's record as the door left it in the node's directory; the reason when there is none.
ValueOrReason<ExitInfo> ReadNodeRecord(Files& files, const std::string& node_directory);

// True when the door wrote the node's record back, as the kit does at the end of every call that
// it started (the record is handed to the door without the stamp that the kit's write puts in).
bool DoorWroteRecord(const ExitInfo& record);

// Puts the packaged sample items in place as STATE/ITEMS.BM when there is none yet: true when it
// made it; the reason when it could not.
ValueOrReason<bool> InstallSampleItems(Files& files, const std::string& sample_items,
                                       const std::string& state_directory);

// The state directory made where it is missing and its parent is the user's own, and checked as
// a directory of the user's own that no one else may write (own_directory.h); the reason, one
// line for the sysop, when it cannot be made or is refused.
DoneOrReason TrustStateDirectory(const std::string& state_directory);

// Empties the node's record of USERON.BBS after the call.
void ClearUserOnRecord(Files& files, const std::string& state_directory, std::uint8_t node);

// Gives the host's EXITINFO.BBS what the door changed in the node's record; the reason when it
// cannot be written. Nothing is written when nothing changed.
DoneOrReason WriteBackHostRecord(Files& files, const HostRecord& host, const ExitInfo& before,
                                 const ExitInfo& after);

// The environment for the door: RA, KEVO_DRIVE_x for the description's drive, KEVO_COM1,
// KEVO_INSTALLATION (the state directory's path as a short name, telling the doors of one
// installation from another's to the sysop's viewers) and KEVO_CHARSET when a character set is
// given.
std::vector<std::pair<std::string, std::string>> DoorEnvironment(
    const Installation& installation, const std::string& state_directory,
    const std::optional<std::string>& link, const std::string& charset = "");

// One call under a host, as kevo-door makes it for the door it starts and a door started from a
// drop file makes it for itself: the node taken for the call, its view written into the state
// directory, and what the door is started with.
struct HostCallView {
  HostDropFile host;
  Installation installation;  // as handed to the door
  std::uint8_t node = 1;
  std::uint8_t asked_node = 1;      // the node the call asked for; another when that one was busy
  std::optional<NodeLocks> locks;   // holding the node for as long as the view lives
  std::optional<std::string> link;  // the caller link (a KEVO_COM1 value); nothing for a local call
  std::string link_found;           // how the link was found, for the log
  std::string node_directory;       // where the door starts, ending in '/'
  std::vector<std::pair<std::string, std::string>> environment;  // set for the door
};

// The view for the host's call in the (trusted) state directory, from the sysop's description
// (the sample description's text and files when the options name none); the reason when the
// description cannot be read, the caller's link is not there, the node is busy and the host
// named it, or the view cannot be written.
ValueOrReason<HostCallView> PrepareHostCall(Files& files, HostDropFile host,
                                            const AdapterOptions& options,
                                            const std::string& state_directory,
                                            std::string_view sample_description,
                                            std::span<const InstallationFile> sample_files);

// After the door: the node's who-is-online record emptied, and the host's own record (when it
// wrote one) given what the door changed in the node's record; the reason when the host's record
// could not be given back.
DoneOrReason FinishHostCall(Files& files, const HostCallView& view,
                            const std::string& state_directory);

}  // namespace kevo
