// `kevo-bbs make DIR`: the files of an installation description written into a directory:
// CONFIG.RA, MODEM.RA, LIMITS.RA, LANGUAGE.RA, USERON.BBS and the .RAL text files in it, and
// EXITINFO.BBS and DORINFO1.DEF in the node directory on a multi-line BBS (in DIR itself
// otherwise). The paths inside the files stay as the description gives them; with a drive set,
// DIR is meant to stand for that drive through KEVO_DRIVE_<letter>.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/bbs_description.h"

namespace kevo {

// The DORINFO1.DEF of the description, its caller taken from the record.
std::string DorInfoText(const Installation& installation);

// Writes the files; the reason when one cannot be written.
std::optional<std::string> MakeInstallation(const Installation& installation,
                                            std::string_view directory);

// Shell lines that set up a door's environment for the installation in the (absolute) directory.
std::string RunHint(const Installation& installation, std::string_view directory);

}  // namespace kevo
