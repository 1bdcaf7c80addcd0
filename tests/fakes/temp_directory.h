// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes.
#pragma once

#include <string>
#include <string_view>

namespace kevo {

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  // The directory, without a trailing '/'.
  const std::string& path() const { return path_; }
  // The path of a name inside the directory ("sub/NAME.EXT" is fine).
  std::string Path(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Creates or replaces a file with the bytes (parent directories are made as needed).
  void WriteFile(std::string_view name, std::string_view bytes) const;
  // The file's bytes; empty when it cannot be read.
  std::string ReadFile(std::string_view name) const;
  bool Exists(std::string_view name) const;
  void MakeDirectory(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace kevo
