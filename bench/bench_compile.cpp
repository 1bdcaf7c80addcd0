// Compiles a generated source of 100,000 items and prints the items per second and the ratio of
// the compile time to a plain block copy of the same bytes, measured in the same run: the medians
// of five rounds, each a compile and a copy. A datafile holds at most 65535 items, so the items
// are split over two sources of 50,000. The compiler's console text is buffered and converted for
// a UTF-8 terminal as bm_comp does it, and its size printed.
//
// bench_compile DIRECTORY writes the two sources into the directory and measures nothing, for a
// comparison of whole processes: bm_comp against cp of the same files.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "compiler/buffered_console.h"
#include "compiler/compiler.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace {

using Seconds = std::chrono::duration<double>;

constexpr int kSources = 2;
constexpr int kItemsPerSource = 50000;
constexpr int kRounds = 5;
constexpr double kAimRatio = 1.5;  // compile time against a plain copy of the same bytes

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string GeneratedSource(int first_item) {
  std::string source = ":SOURCE: Generated for the benchmark\r\n:QUESTION: -+- Question -+-\r\n";
  for (int k = first_item; k < first_item + kItemsPerSource; ++k) {
    std::string n = std::to_string(k);
    source += "; item " + n + "\r\n";
    if (k % 4 == 0) {
      source += "?Which number comes after " + n + " when counting up+\r\n?by exactly one?\r\n";
      source += "The one after " + n + ",+\r\nof course.\r\n\r\n";
    } else {
      source += "?What is the square of " + n + " written in decimal digits?\r\n";
      source += "It is " + std::to_string(static_cast<long long>(k) * k) + ".\r\n\r\n";
    }
  }
  return source;
}

bool WriteWhole(kevo::Files& files, const std::string& path, const std::string& bytes) {
  kevo::OpenResult opened = files.Open(
      path, {kevo::Access::kWrite, kevo::Share::kDenyAll, kevo::Disposition::kCreateOrTruncate});
  return opened.ok() && opened.file->WriteText(bytes).ok() && opened.file->Close() == 0;
}

// A block copy through the same files port, 64 KiB at a time.
std::size_t CopyFile(kevo::Files& files, const std::string& from, const std::string& to) {
  kevo::OpenResult in = files.Open(from, {kevo::Access::kRead, kevo::Share::kCompatibility});
  kevo::OpenResult out = files.Open(
      to, {kevo::Access::kWrite, kevo::Share::kDenyAll, kevo::Disposition::kCreateOrTruncate});
  if (!in.ok() || !out.ok()) return 0;
  std::vector<std::uint8_t> block(64 * 1024);
  std::size_t copied = 0;
  while (true) {
    kevo::IoResult got = in.file->Read(block);
    if (!got.ok() || got.count == 0) break;
    out.file->Write(std::span<const std::uint8_t>(block.data(), got.count));
    copied += got.count;
  }
  out.file->Close();
  return copied;
}

}  // namespace

int main(int argc, char** argv) {
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  if (argc == 2) {
    bool written = true;
    for (int s = 0; s < kSources; ++s) {
      const std::string path = std::string(argv[1]) + "/items" + std::to_string(s) + ".txt";
      written = WriteWhole(files, path, GeneratedSource(s * kItemsPerSource)) && written;
    }
    return written ? 0 : 1;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "kevo-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string directory = pattern;
  kevo::SystemClock clock;
  // The console text as bm_comp gives it to a UTF-8 terminal, counted instead of written.
  std::size_t console_bytes = 0;
  kevo::BufferedConsole console(
      [&](std::string_view cp437) { console_bytes += kevo::Cp437ToUtf8(cp437).size(); },
      [](std::string_view) {}, true);

  std::vector<std::string> sources;
  for (int s = 0; s < kSources; ++s) {
    sources.push_back(directory + "/items" + std::to_string(s) + ".txt");
    WriteWhole(files, sources.back(), GeneratedSource(s * kItemsPerSource));
  }

  std::vector<double> compiles, copies;
  std::size_t copied = 0;
  int failures = 0;
  for (int round = 0; round < kRounds; ++round) {
    console_bytes = 0;
    auto compile_start = std::chrono::steady_clock::now();
    for (const std::string& source : sources) {
      std::vector<std::string> arguments{source};
      try {
        kevo::RunCompiler(arguments, files, clock, console);
        console.Flush();
      } catch (const kevo::ProgramEnd& end) {
        std::fprintf(stderr, "compile of %s ended with code %d\n", source.c_str(), end.code);
        ++failures;
      }
    }
    compiles.push_back(Seconds(std::chrono::steady_clock::now() - compile_start).count());

    auto copy_start = std::chrono::steady_clock::now();
    copied = 0;
    for (const std::string& source : sources) copied += CopyFile(files, source, source + ".copy");
    copies.push_back(Seconds(std::chrono::steady_clock::now() - copy_start).count());
  }
  const double compile = Median(compiles), copy = Median(copies);

  int items = kSources * kItemsPerSource;
  std::printf("compiled %d items (%zu source bytes, %zu console bytes) in %.3f s: %.0f items/s\n",
              items, copied, console_bytes, compile, items / compile);
  const double ratio = compile / copy;
  std::printf(
      "plain copy of the same bytes: %.3f s (the baseline); compile / copy = %.2f, %s\n", copy,
      ratio,
      ratio <= kAimRatio ? "within the aim of at most 1.5" : "missing the aim of at most 1.5");
  std::filesystem::remove_all(directory);
  return failures == 0 ? 0 : 1;
}
