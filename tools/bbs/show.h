// `kevo-bbs show FILE`: every field that the kit reads from a BBS file, one `Name = value` line
// each under the file's section header, in the form of an installation description. The file's
// kind comes from its name: CONFIG.RA, MODEM.RA, LIMITS.RA, LANGUAGE.RA, USERON.BBS,
// EXITINFO.BBS, DORINFO1.DEF or a .RAL language text file. A file whose size does not fit its
// layout is shown as the kit reads it, with a comment line on what it lacks or carries beyond.
#pragma once

#include <string>
#include <string_view>

#include "common/value_or_reason.h"

namespace kevo {

class Files;

// The listing, or the reason when the file cannot be shown. A read error in a file that opened is
// the kit's fatal read error.
ValueOrReason<std::string> ShowBbsFile(Files& files, std::string_view path);

}  // namespace kevo
