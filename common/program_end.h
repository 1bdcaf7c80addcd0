// Ending the program. Every "end the program with exit code n" throws ProgramEnd; every fatal
// error ("Runtime error n at ssss:oooo") throws FatalError. main() catches both, runs the exit
// handler and returns the code. Neither type derives from std::exception, so that a handler for
// ordinary exceptions can never swallow them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kevo {

// The classic DOS run-time error numbers; a fatal error's number is also the process exit code.
enum class RunError : std::uint8_t {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kReadError = 100,
  kWriteError = 101,
  kFileNotOpen = 103,
  kDivisionByZero = 200,
  kRangeCheck = 201,
  kOutOfMemory = 203,
};

// Where a fatal error was raised: an id of the source file and the line, shown as ssss:oooo.
struct CodeLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

struct ProgramEnd {
  int code = 0;
};

struct FatalError {
  RunError error = RunError::kReadError;
  CodeLocation where;
  int Number() const { return static_cast<int>(error); }
};

// A stable 16-bit id of a source file: FNV-1a of its base name, so a location survives a rebuild
// in another directory.
constexpr std::uint16_t SourceFileId(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char c : path) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

[[noreturn]] void EndProgram(int code);
[[noreturn]] void RaiseFatal(RunError error, CodeLocation where);

}  // namespace kevo

#define KEVO_HERE \
  (::kevo::CodeLocation{::kevo::SourceFileId(__FILE__), static_cast<std::uint16_t>(__LINE__)})
