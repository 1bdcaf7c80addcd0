// Removing an unfinished file when the program is interrupted. A program that builds a file under
// a temporary name names it here while the file exists; a SIGINT, SIGTERM, SIGHUP or SIGQUIT then
// removes the file, and the program ends as the signal would have ended it. Until the program has
// installed the handlers, a name is only remembered.
#pragma once

#include <string_view>

namespace kevo {

void InstallRemovalOnInterrupt();

// The POSIX path of the file to remove; an empty path forgets the file. One file at a time.
void RemoveOnInterrupt(std::string_view host_path);

}  // namespace kevo
