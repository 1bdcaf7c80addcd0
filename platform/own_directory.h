// A directory of the program's own that it uses but may not have made itself (kevo-door's state
// directory, the viewers' run directory): another user who could write in it, or put a link in
// its place, could make the program write and run what they choose. It is trusted only when it
// is a directory, not a symbolic link, owned by the effective user, and neither group nor others
// may write in it. One that is not is refused, never chmodded.
#pragma once

#include <optional>
#include <string>

#include "common/value_or_reason.h"

namespace kevo {

// Why the directory cannot be trusted, said of it ("is a symbolic link", "belongs to user 1001,
// not to user 1000", "may be written by group or others (mode 0777)"); nothing when it can.
std::optional<std::string> OwnDirectoryDistrust(const std::string& path);

// Makes the missing directory and every missing directory above it (mode 0700), when the nearest
// directory above it that exists can be trusted as above; the reason when it cannot be made. An
// existing directory is left as it is.
DoneOrReason MakeOwnDirectory(const std::string& path);

}  // namespace kevo
