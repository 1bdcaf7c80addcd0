#include "kit/call/bbs_file.h"

#include "common/program_end.h"

namespace kevo {

std::unique_ptr<File> OpenSharedForReading(Files& files, std::string_view path) {
  OpenResult opened = files.Open(path, {Access::kRead, Share::kDenyWrite});
  if (!opened.ok()) return nullptr;
  return std::move(opened.file);
}

std::unique_ptr<File> OpenSharedForReading(Files& files, std::string_view first,
                                           std::string_view second) {
  std::unique_ptr<File> file = OpenSharedForReading(files, first);
  if (file == nullptr) file = OpenSharedForReading(files, second);
  return file;
}

std::size_t ReadIntoImage(File& file, ByteSpan image) {
  std::size_t filled = 0;
  while (filled < image.size()) {
    IoResult read = file.Read(image.subspan(filled));
    if (!read.ok()) RaiseFatal(RunError::kReadError, KEVO_HERE);
    if (read.count == 0) break;
    filled += read.count;
  }
  return filled;
}

}  // namespace kevo
