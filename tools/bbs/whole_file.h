// The whole of a small file that a sysop's program reads (a description, a host's drop file, a
// settings file), through the files port: so never waiting in open() for a FIFO's peer, and only
// ever a regular file.
#pragma once

#include <cstdint>
#include <string>

#include "common/value_or_reason.h"

namespace kevo {

class Files;

// The file's bytes when it holds at most `largest`; the reason in one line when it cannot be read
// ("cannot open NAME: ...", "NAME is a directory", "NAME is not a regular file", "NAME holds more
// than N bytes"). Without `follow_link` a symbolic link at the name is refused.
ValueOrReason<std::string> ReadWholeFile(Files& files, const std::string& path,
                                         std::int64_t largest, bool follow_link = true);

}  // namespace kevo
