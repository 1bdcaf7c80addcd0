/*
 * Puts a check in front of file operations: Trip compares the file's name and operation with the
 * injected faults and returns an error or 0. Open and CreateReplacement wrap the real file in a
 * FaultyFile, whose reads, writes, seeks, truncations and closes ask the same Trip. The counts
 * therefore belong to the port and carry on when a file is closed and opened again.
 */
#include "tests/fakes/faulty_files.h"

#include <algorithm>

namespace kevo {
namespace {

std::string UpperFileName(std::string_view path) {
  // Cuts at the last slash, backslash or colon, so "C:\BBS\items.bm" and "/tmp/ITEMS.BM" both give
  // "ITEMS.BM".
  std::size_t cut = path.find_last_of("/\\:");
  std::string name(cut == path.npos ? path : path.substr(cut + 1));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return name;
}

class FaultyFile : public File {
 public:
  FaultyFile(std::unique_ptr<File> real, FaultyFiles& owner, std::string path)
      : real_(std::move(real)), owner_(owner), path_(std::move(path)) {}

  IoResult Read(std::span<std::uint8_t> buffer) override {
    if (FileError error = owner_.Trip(path_, FileOperation::kRead)) return {0, error};
    return real_->Read(buffer);
  }
  IoResult Write(std::span<const std::uint8_t> bytes) override {
    if (FileError error = owner_.Trip(path_, FileOperation::kWrite)) return {0, error};
    return real_->Write(bytes);
  }
  FileError Seek(std::int64_t position) override {
    if (FileError error = owner_.Trip(path_, FileOperation::kSeek)) return error;
    return real_->Seek(position);
  }
  SizeResult Position() override { return real_->Position(); }
  SizeResult Size() override { return real_->Size(); }
  FileError Truncate() override {
    if (FileError error = owner_.Trip(path_, FileOperation::kTruncate)) return error;
    return real_->Truncate();
  }
  FileError Close() override {
    // The real file closes even when a fault is due, so a simulated failure leaves no descriptor
    // open. The fault's error then takes the place of the real one.
    FileError real_error = real_->Close();
    if (FileError error = owner_.Trip(path_, FileOperation::kClose)) return error;
    return real_error;
  }

 private:
  std::unique_ptr<File> real_;
  FaultyFiles& owner_;
  std::string path_;
};

bool NameMatches(std::string_view fault_name, const std::string& name) {
  std::string wanted = UpperFileName(fault_name);
  // Only the star is dropped: "ITEMS.BM.*" matches "ITEMS.BM.1" but not "ITEMS.BM", which lacks
  // the dot.
  if (wanted.ends_with('*'))
    return name.starts_with(std::string_view(wanted).substr(0, wanted.size() - 1));
  return wanted == name;
}

}  // namespace

void FaultyFiles::Inject(FileFault fault) {
  faults_.push_back(ArmedFault{std::move(fault), 0});
}

FileError FaultyFiles::Trip(std::string_view path, FileOperation operation) {
  std::string name = UpperFileName(path);
  for (ArmedFault& armed : faults_) {
    if (armed.fault.operation != operation || !NameMatches(armed.fault.file_name, name)) {
      continue;
    }
    // With succeed_first at 2, calls 0 and 1 pass and the third and later ones fail. A fault that
    // lets the call pass doesn't end the search, so a later one may still fail it; a fault after
    // the failing one doesn't count the call.
    if (armed.calls++ < armed.fault.succeed_first) continue;
    ++failures_;
    return armed.fault.error;
  }
  return 0;
}

OpenResult FaultyFiles::Open(std::string_view path, OpenMode mode) {
  if (FileError error = Trip(path, FileOperation::kOpen)) return {nullptr, error};
  OpenResult result = real_.Open(path, mode);
  if (!result.ok()) return result;
  return {std::make_unique<FaultyFile>(std::move(result.file), *this, std::string(path)), 0};
}

Replacement FaultyFiles::CreateReplacement(std::string_view name) {
  Replacement made = real_.CreateReplacement(name);
  if (!made.ok()) return made;
  // The new file's path is known only once it exists, so the fault is checked afterwards. The file
  // is closed before it is deleted, and no trace of it stays behind.
  if (FileError error = Trip(made.path, FileOperation::kOpen)) {
    made.file.reset();
    real_.Delete(made.path);
    made.error = error;
    return made;
  }
  made.file = std::make_unique<FaultyFile>(std::move(made.file), *this, made.path);
  return made;
}

FileError FaultyFiles::Delete(std::string_view path) {
  if (FileError error = Trip(path, FileOperation::kDelete)) return error;
  return real_.Delete(path);
}

FileError FaultyFiles::Rename(std::string_view from, std::string_view to) {
  if (FileError error = Trip(to, FileOperation::kRename)) return error;
  return real_.Rename(from, to);
}

}  // namespace kevo
