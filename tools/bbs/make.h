// `kevo-bbs make DIR`: the files of an installation description written into a directory:
// CONFIG.RA, MODEM.RA, LIMITS.RA, LANGUAGE.RA, USERON.BBS and the .RAL text files in it, and
// EXITINFO.BBS and DORINFO1.DEF in the node directory on a multi-line BBS (in DIR itself
// otherwise), with any further files of the installation (display files, the sysop's scripts, an
// item source). The paths inside the files stay as the description gives them; with a drive set,
// DIR is meant to stand for that drive through KEVO_DRIVE_<letter>.
//
// A directory that already holds any of the BBS's own files (the records, the drop files, the
// .RAL files), whatever the case of its name, is left as it is unless the files are to be
// replaced: a BBS's own installation is never written over by mistake. The further files (display
// files, scripts, an item source) are the sysop's to edit and are only ever written where absent,
// so that making the installation again (with a local caller instead of a remote one, say) keeps
// the sysop's changes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/value_or_reason.h"
#include "tools/bbs/description.h"

namespace kevo {

class Files;

// A file of the installation beyond the BBS's own records.
struct InstallationFile {
  std::string_view path;  // relative to the installation's directory, '/' between components
  std::string_view bytes;
  bool program = false;  // written executable
};

// The DORINFO1.DEF of the description, its caller taken from the record.
std::string DorInfoText(const Installation& installation);

// Writes the files into the (absolute) directory, found through the files port; the reason when
// one cannot be written, or when the directory already holds one of the BBS's files and `replace`
// is false. Replaced files keep the spelling of their names. The further files found already
// there, kept as they are, are named in `kept` (relative to the directory).
DoneOrReason MakeInstallation(Files& files, const Installation& installation,
                              std::string_view directory,
                              std::span<const InstallationFile> further_files, bool replace,
                              std::vector<std::string>* kept = nullptr);

// How the installation was asked for on the command line.
struct MakeRequest {
  std::string directory;    // absolute
  std::string description;  // empty for the sample BBS
  bool local_caller = false;
};

// How to start the door on the installation, as the BBS would: shell lines for a local and a remote
// call (with the command that makes the installation again with the other kind of caller), and
// where the BBS log is, fitted to 80 columns (a long command goes on over lines that end in a
// backslash). The door's datafile is ITEMS.BM in the directory; `items_source`, when the
// installation has one, is the item source (relative to the directory) that bm_comp compiles.
std::string RunHint(const Installation& installation, const MakeRequest& request,
                    std::string_view items_source);

}  // namespace kevo
