// A files port that passes everything to another one, except the operations a test has told it
// to fail: for a file name (compared ignoring case, without its directory), an operation fails
// with the given errno after succeeding a number of times.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace kevo {

enum class FileOperation { kOpen, kRead, kWrite, kSeek, kTruncate, kClose, kRename, kDelete };

struct FileFault {
  std::string file_name;  // "EXITINFO.BBS", or "ITEMS.BM.*" for every name that begins so;
                          // for kRename, the target's name
  FileOperation operation = FileOperation::kWrite;
  FileError error = 5;    // EIO
  int succeed_first = 0;  // calls that still succeed before the failures start
};

class FaultyFiles : public Files {
 public:
  explicit FaultyFiles(Files& real) : real_(real) {}

  void Inject(FileFault fault);
  void Clear() { faults_.clear(); }
  // Calls that failed by a fault so far.
  int FailuresSoFar() const { return failures_; }

  OpenResult Open(std::string_view path, OpenMode mode) override;
  // A kOpen fault on the new file's name removes it again and fails the creation.
  Replacement CreateReplacement(std::string_view name) override;
  std::vector<DirectoryEntry> Find(std::string_view name, std::uint8_t attributes) override {
    return real_.Find(name, attributes);
  }
  FileError Delete(std::string_view path) override;
  FileError Rename(std::string_view from, std::string_view to) override;
  std::string CurrentDirectory() override { return real_.CurrentDirectory(); }
  FileError ChangeDirectory(std::string_view path) override { return real_.ChangeDirectory(path); }
  std::string FullPath(std::string_view name) override { return real_.FullPath(name); }
  std::optional<std::string> HostPath(std::string_view name) override {
    return real_.HostPath(name);
  }

  // The error the next call of the operation on the file fails with; 0 when it goes through.
  FileError Trip(std::string_view path, FileOperation operation);

 private:
  struct ArmedFault {
    FileFault fault;
    int calls = 0;
  };

  Files& real_;
  std::vector<ArmedFault> faults_;
  int failures_ = 0;
};

}  // namespace kevo
