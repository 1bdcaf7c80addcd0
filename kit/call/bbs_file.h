// Opening and reading the BBS's shared files. Configuration, language and drop files are opened
// read-only denying others write access, so any number of nodes may read them at once while no
// one changes them underneath.
#pragma once

#include <memory>
#include <string_view>

#include "common/bytes.h"
#include "platform/files.h"

namespace kevo {

// A read-only open that denies others write access; nothing when it fails.
std::unique_ptr<File> OpenSharedForReading(Files& files, std::string_view path);

// The first of the two paths that opens that way; nothing when neither does.
std::unique_ptr<File> OpenSharedForReading(Files& files, std::string_view first,
                                           std::string_view second);

// Reads up to image.size() bytes from the file's current position into the image and returns how
// many came: bytes beyond the end of a shorter file keep their values. A read error is fatal.
std::size_t ReadIntoImage(File& file, ByteSpan image);

}  // namespace kevo
