// A directory of the program's own that it uses but may not have made itself (kevo-door's state
// directory, the viewers' run directory): another user who could write in it, or put a link in
// its place, could make the program write and run what they choose. It is trusted only when it
// is a directory, not a symbolic link, owned by the user it belongs to, and others may do in it
// no more than it allows. One that is not is refused, never chmodded.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace kevo {

// What group and others may do in the directory: read it (a state directory, whose files are no
// secret), or nothing at all (a run directory, where a socket found is trusted as the owner's).
enum class OthersMay { kRead, kNothing };

// Why the directory cannot be trusted, said of it ("is a symbolic link", "belongs to user 1001,
// not to user 1000", "may be written by group or others (mode 0777)", "is open to other users
// (mode 0711)"); nothing when it can.
std::optional<std::string> OwnDirectoryDistrust(const std::string& path, uid_t owner = ::geteuid(),
                                                OthersMay others = OthersMay::kRead);

// Makes the missing directory and every missing directory above it (mode 0700), when the nearest
// directory above it that exists is the effective user's own by the rule above; the reason when
// it cannot be made, nothing when it is there. An existing directory is left as it is.
std::optional<std::string> MakeOwnDirectory(const std::string& path);

}  // namespace kevo
