/*
 * Reads a small file into a string and turns each failure into a one-line reason that names the
 * path. A known size is held against the limit before any content is read; a file of exactly
 * `largest` bytes still passes.
 */
#include "tools/bbs/whole_file.h"

#include <cerrno>

#include "platform/files.h"

namespace kevo {

ValueOrReason<std::string> ReadWholeFile(Files& files, const std::string& path,
                                         std::int64_t largest, bool follow_link) {
  OpenResult opened = files.Open(
      path, {Access::kRead, Share::kCompatibility, Disposition::kOpenExisting, false, follow_link});
  // These two errors are tested before the general one, which would otherwise swallow their
  // clearer wording.
  if (opened.error == EISDIR) return Reason{path + " is a directory"};
  if (opened.error == ENXIO) return Reason{path + " is not a regular file"};
  if (!opened.ok()) return Reason{"cannot open " + path + ": " + FileErrorText(opened.error)};
  SizeResult size = opened.file->Size();
  if (size.ok() && size.size > largest) {
    return Reason{path + " holds more than " + std::to_string(largest) + " bytes"};
  }
  std::string text;
  IoResult read;
  if (size.ok()) read = opened.file->ReadText(text, static_cast<std::size_t>(size.size));
  const FileError error = size.ok() ? read.error : size.error;
  if (error != 0) return Reason{"cannot read " + path + ": " + FileErrorText(error)};
  return text;
}

}  // namespace kevo
