/*
 * Makes a uniquely named directory in the constructor and removes its whole tree in the
 * destructor. The other methods turn a name into a path inside it through Path and work on that
 * with the standard file streams and filesystem calls.
 */
#include "tests/fakes/temp_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kevo {

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kevo-test-XXXXXX").string();
  // mkdtemp replaces the X characters in the buffer itself, so pattern afterwards holds the name
  // of the directory made.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // The overload with an error code reports failure without a filesystem exception, which would
  // end the program if it left a destructor.
  std::filesystem::remove_all(path_, ignored);
}

void TempDirectory::WriteFile(std::string_view name, std::string_view bytes) const {
  std::filesystem::path file = Path(name);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDirectory::ReadFile(std::string_view name) const {
  std::ifstream in(Path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDirectory::Exists(std::string_view name) const {
  return std::filesystem::exists(Path(name));
}

void TempDirectory::MakeDirectory(std::string_view name) const {
  std::filesystem::create_directories(Path(name));
}

}  // namespace kevo
