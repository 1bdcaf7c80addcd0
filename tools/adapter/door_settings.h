// kevo-door's settings file, so that a host's command line need only name the drop file:
//
//   # /etc/kevo-door.conf
//   door = /usr/bin/bmuffin           the door to start
//   datafile = /srv/bbs/ITEMS         its item datafile, the door's argument
//   state = /srv/bbs/kevo-door        the state directory
//   charset = utf-8                   the caller's character set: cp437, utf-8 or auto
//   bbs = /srv/bbs/description.txt    the BBS description, in the kevo-bbs format
//
// One setting a line as `name = value`; a line that begins with '#' is a comment; paths are full
// paths. The file is --config's, else the first that exists of $XDG_CONFIG_HOME/kevo-door.conf
// (~/.config/kevo-door.conf) and /etc/kevo-door.conf. The command line wins over the file, and
// the file over the defaults: the quiz door beside kevo-door (/usr/bin/bmuffin in the package) on
// STATE/ITEMS, which the sample items the package carries (/usr/share/kevo/ITEMS.BM) become on
// the first call; the state directory $XDG_STATE_HOME/kevo-door or ~/.local/state/kevo-door; the
// sample BBS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/value_or_reason.h"
#include "tools/adapter/adapter.h"

namespace kevo {

class Environment;

struct DoorSettings {
  std::string door;
  std::string datafile;
  std::string state;
  std::string charset;
  std::string bbs;
};

// The settings of the file's text; the first fault as "NAME:LINE: message".
ValueOrReason<DoorSettings> ParseDoorSettings(std::string_view text, std::string_view name);

// The settings file to read: --config's, or the first of the usual places that exists; nothing
// when there is none.
std::optional<std::string> SettingsFilePath(const AdapterOptions& options,
                                            const Environment& environment);

// The files that the package puts beside kevo-door's own program file: the quiz door in the same
// directory, its sample items in ../share/kevo.
struct PackagedFiles {
  std::string door;
  std::string sample_items;
};
PackagedFiles PackagedFilesBeside(const std::string& program_file);

// The state directory to use, absolute and without a trailing '/': the one the options name, else
// $XDG_STATE_HOME/kevo-door or ~/.local/state/kevo-door; the reason when there is no home.
ValueOrReason<std::string> StateDirectoryFor(const AdapterOptions& options,
                                             const Environment& environment);

// Fills in what the command line left out: from the settings, else the defaults. The state
// directory becomes absolute. Gives the packaged sample items to put in place as STATE/ITEMS.BM
// when the door is to run on them; the reason when no state directory can be named (no --state,
// no setting, no home directory).
ValueOrReason<std::optional<std::string>> ApplySettings(AdapterOptions& options,
                                                        const DoorSettings& settings,
                                                        const PackagedFiles& packaged,
                                                        const Environment& environment);

// The user's home directory: HOME, else the password database's (a host may start its doors
// with an environment of its own making, without HOME).
std::optional<std::string> HomeDirectory(const Environment& environment);

}  // namespace kevo
