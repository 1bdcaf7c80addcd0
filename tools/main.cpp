// kevo-bbs: builds a sample RemoteAccess installation from a readable description, and shows the
// fields that the door kit reads from a BBS file.
//
//   kevo-bbs make DIR [DESCRIPTION]   without one, the sample BBS of examples/bbs/sample-bbs.txt
//   kevo-bbs show FILE
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/program_end.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "tools/bbs_description.h"
#include "tools/bbs_make.h"
#include "tools/bbs_show.h"
#include "sample_description.h"


namespace {

constexpr std::string_view kUsage =
    "usage: kevo-bbs make DIR [DESCRIPTION]\n"
    "       kevo-bbs show FILE\n";

int Fail(const std::string& message) {
  std::cerr << "kevo-bbs: " << message << "\n";
  return 1;
}

// The description file's text, or the sample BBS's for an empty path.
std::optional<std::string> ReadDescription(const std::string& path) {
  if (path.empty()) return std::string(kSampleDescription);
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int Make(const std::string& directory, const std::string& description_path) {
  std::optional<std::string> text = ReadDescription(description_path);
  if (!text) return Fail("cannot read " + description_path);
  kevo::DescriptionError error;
  std::optional<kevo::Installation> installation = kevo::ParseDescription(*text, error);
  if (!installation) {
    std::string name = description_path.empty() ? "sample-bbs.txt" : description_path;
    return Fail(name + ":" + std::to_string(error.line) + ": " + error.message);
  }
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  std::string absolute = std::filesystem::absolute(directory).lexically_normal().string();
  if (auto failed = kevo::MakeInstallation(*installation, absolute)) return Fail(*failed);
  std::cout << "Made the installation in " << absolute << ". To run a door in it:\n"
            << kevo::RunHint(*installation, absolute);
  return 0;
}

int Show(const std::string& path) {
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  std::string error;
  try {
    std::optional<std::string> listing = kevo::ShowBbsFile(files, path, error);
    if (!listing) return Fail(error);
    std::cout << *listing;
  } catch (const kevo::FatalError&) {
    return Fail("read error in " + path);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && (argc == 3 || argc == 4)) {
    return Make(argv[2], argc == 4 ? argv[3] : "");
  }
  if (command == "show" && argc == 3) return Show(argv[2]);
  std::cerr << kUsage;
  return 2;
}
