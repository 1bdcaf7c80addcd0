// kevo-bbs: builds a sample RemoteAccess installation from a readable description, and shows the
// fields that the door kit reads from a BBS file.
//
//   kevo-bbs make [--local] [--replace] DIR [DESCRIPTION]
//       without a description, the sample BBS of examples/bbs/sample-bbs.txt with its display
//       files, sysop scripts and items; --local makes the caller a local one (baud rate 0),
//       --replace writes over the BBS files already in DIR
//   kevo-bbs show FILE
#include <filesystem>
#include <iostream>
#include <string>

#include "common/program_end.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "sample_description.h"
#include "sample_files.h"
#include "tools/bbs/description.h"
#include "tools/bbs/make.h"
#include "tools/bbs/show.h"

namespace {

constexpr std::string_view kUsage =
    "usage: kevo-bbs make [--local] [--replace] DIR [DESCRIPTION]\n"
    "       kevo-bbs show FILE\n";

int Fail(const std::string& message) {
  std::cerr << "kevo-bbs: " << message << "\n";
  return 1;
}

struct MakeArguments {
  kevo::MakeRequest request;
  bool replace = false;
};

// The options, then DIR and an optional DESCRIPTION; nothing when they do not fit.
std::optional<MakeArguments> ParseMake(int argc, char** argv) {
  MakeArguments arguments;
  int next = 2;
  for (; next < argc; ++next) {
    std::string_view option = argv[next];
    if (option == "--local") {
      arguments.request.local_caller = true;
    } else if (option == "--replace") {
      arguments.replace = true;
    } else {
      break;
    }
  }
  const int rest = argc - next;
  if (rest < 1 || rest > 2) return std::nullopt;
  arguments.request.directory = argv[next];
  if (rest == 2) arguments.request.description = argv[next + 1];
  return arguments;
}

int Make(MakeArguments arguments) {
  kevo::MakeRequest& request = arguments.request;
  const std::string& description_path = request.description;
  kevo::ValueOrReason<kevo::Installation> installation =
      kevo::LoadDescription(description_path, kSampleDescription);
  if (!installation) return Fail(installation.reason());
  if (request.local_caller) installation->exit_info.SetBaudRate(0);
  std::error_code ignored;
  std::filesystem::create_directories(request.directory, ignored);
  request.directory = std::filesystem::absolute(request.directory).lexically_normal().string();
  const bool sample = description_path.empty();
  std::span<const kevo::InstallationFile> further;
  if (sample) further = kSampleFiles;
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  kevo::DoneOrReason made =
      kevo::MakeInstallation(files, *installation, request.directory, further, arguments.replace);
  if (!made) return Fail(made.reason());
  std::cout << "Made the installation in " << request.directory << ".\n"
            << kevo::RunHint(*installation, request, sample ? "ITEMS.TXT" : "");
  return 0;
}

int Show(const std::string& path) {
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  try {
    kevo::ValueOrReason<std::string> listing = kevo::ShowBbsFile(files, path);
    if (!listing) return Fail(listing.reason());
    std::cout << *listing;
  } catch (const kevo::FatalError&) {
    return Fail("read error in " + path);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "make") {
    if (std::optional<MakeArguments> arguments = ParseMake(argc, argv)) return Make(*arguments);
  }
  if (command == "show" && argc == 3) return Show(argv[2]);
  std::cerr << kUsage;
  return 2;
}
