/*
 * Gives the kit shared read-only opening, whole-image reads and line-by-line reading of BBS files.
 * A failed open comes back as a null pointer for the caller to handle, while a failed read ends in
 * a fatal error.
 */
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
  // A read may bring fewer bytes than asked for, so it is repeated until the image is full or the
  // file ends.
  while (filled < image.size()) {
    IoResult read = file.Read(image.subspan(filled));
    if (!read.ok()) RaiseFatal(RunError::kReadError, KEVO_HERE);
    if (read.count == 0) break;
    filled += read.count;
  }
  return filled;
}

std::optional<std::string> TextLineReader::NextLine() {
  std::string line;
  bool any = false;
  while (true) {
    if (next_ == count_ && !Fill()) {
      // A last line without a line end still counts.
      if (any) return line;
      return std::nullopt;
    }
    const char c = static_cast<char>(buffer_[next_++]);
    // Remembered between calls, so a CR LF pair split across two blocks still ends just one line.
    const bool lf_after_cr = c == '\n' && after_cr_;
    after_cr_ = c == '\r';
    if (lf_after_cr) continue;
    any = true;
    if (c == '\r' || c == '\n') return line;
    if (line.size() < capacity_) line += c;
  }
}

bool TextLineReader::Fill() {
  IoResult read = file_.Read(buffer_);
  if (!read.ok()) RaiseFatal(RunError::kReadError, KEVO_HERE);
  next_ = 0;
  count_ = read.count;
  return count_ > 0;
}

}  // namespace kevo
