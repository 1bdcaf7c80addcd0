// kevo-bbs: builds a sample RemoteAccess installation from a readable description, and shows the
// fields that the door kit reads from a BBS file.
//
//   kevo-bbs make [--local] [--replace] DIR [DESCRIPTION]
//       without a description, the sample BBS of examples/bbs/sample-bbs.txt with its display
//       files, sysop scripts and items; --local makes the caller a local one (baud rate 0),
//       --replace writes over the BBS files already in DIR
//   kevo-bbs show FILE
#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/program_end.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "sample_description.h"
#include "sample_files.h"
#include "tools/bbs/description.h"
#include "tools/bbs/make.h"
#include "tools/bbs/show.h"

namespace {

constexpr std::array<std::string_view, 2> kForms = {
    "make [--local] [--replace] DIR [DESCRIPTION]",
    "show FILE",
};
// These lines only describe the options; ParseMake matches the spellings itself, so a new option
// has to be added in both places.
constexpr std::array<kevo::OptionSummary, 2> kOptions = {{
    {"--local", "make: the caller is a local one (a baud rate of 0)"},
    {"--replace", "make: write the BBS's files again where DIR holds them already"},
}};
constexpr kevo::ProgramSummary kProgram{
    "kevo-bbs", kForms,
    "Makes a RemoteAccess installation in DIR from a description (the sample BBS, with its "
    "display files, sysop scripts and items, without one), and shows every field that the door "
    "kit reads from a BBS file.",
    kOptions};

// Returns the exit status, so that a command can report and end in one statement.
int Fail(const std::string& message) {
  std::cerr << kevo::WrapText("kevo-bbs: " + message, kevo::kConsoleColumns, 2);
  return 1;
}

struct MakeArguments {
  kevo::MakeRequest request;
  bool replace = false;
};

// The options, then DIR and an optional DESCRIPTION; nothing when they do not fit.
std::optional<MakeArguments> ParseMake(int argc, char** argv) {
  MakeArguments arguments;
  // argv[1] is the command itself, so the arguments begin at 2.
  int next = 2;
  for (; next < argc; ++next) {
    std::string_view option = argv[next];
    if (option == "--local") {
      arguments.request.local_caller = true;
    } else if (option == "--replace") {
      arguments.replace = true;
    } else {
      // The first word that is not an option ends them, so options count only ahead of DIR. For
      // `make --local bbs my.txt`, argc is 5 and next stops at 3, which leaves 2 words: DIR and
      // DESCRIPTION.
      break;
    }
  }
  const int rest = argc - next;
  if (rest < 1 || rest > 2) return std::nullopt;
  arguments.request.directory = argv[next];
  if (rest == 2) arguments.request.description = argv[next + 1];
  return arguments;
}

// Loads the description before touching the disk, so a fault in it leaves no directory behind.
int Make(MakeArguments arguments) {
  kevo::MakeRequest& request = arguments.request;
  const std::string& description_path = request.description;
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  kevo::ValueOrReason<kevo::Installation> installation =
      kevo::LoadDescription(files, description_path, kSampleDescription);
  if (!installation) return Fail(installation.reason());
  // Has to come before the files are written and the hint is made: both take the baud rate from
  // this record, and RunHint treats 0 as a local caller.
  if (request.local_caller) installation->exit_info.SetBaudRate(0);
  // A failure here is not lost: MakeInstallation creates the parent directory of each file it
  // writes and reports the reason when it cannot.
  std::error_code ignored;
  std::filesystem::create_directories(request.directory, ignored);
  // The hint's commands change into the drop files' directory and then name this one again, which
  // a relative path would not survive.
  request.directory = std::filesystem::absolute(request.directory).lexically_normal().string();
  const bool sample = description_path.empty();
  std::span<const kevo::InstallationFile> further;
  // A description of the sysop's own gets just the files it sets out, without the sample's display
  // files, scripts and items.
  if (sample) further = kSampleFiles;
  std::vector<std::string> kept;
  // Without --replace, BBS files already present make this fail before the first write.
  kevo::DoneOrReason made = kevo::MakeInstallation(files, *installation, request.directory, further,
                                                   arguments.replace, &kept);
  if (!made) return Fail(made.reason());
  std::cout << kevo::WrapText("Made the installation in " + request.directory + ".");
  if (!kept.empty()) {
    std::cout << kevo::WrapText("Kept the " + std::to_string(kept.size()) +
                                " display files, scripts and items already there as they were: " +
                                "the sample writes them only where they are absent.");
  }
  // An empty items source makes the hint explain where to put one instead of giving the compile
  // command.
  std::cout << kevo::RunHint(*installation, request, sample ? "ITEMS.TXT" : "");
  return 0;
}

int Show(const std::string& path) {
  kevo::ProcessEnvironment environment;
  kevo::PosixFiles files(environment);
  try {
    kevo::ValueOrReason<std::string> listing = kevo::ShowBbsFile(files, path);
    if (!listing) return Fail(listing.reason());
    // Printed only once the whole listing exists, so a failed read puts no partial output on
    // stdout.
    std::cout << *listing;
  } catch (const kevo::FatalError&) {
    return Fail("read error in " + path);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> all(argv + 1, argv + argc);
  // Comes before the commands, so a standard option is answered without a command being run; the
  // value held is the exit status.
  if (std::optional<int> answered = kevo::AnswerStandardOptions(kProgram, all)) return *answered;
  // Stays empty when no argument is given, which the last refusal uses to word its message.
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "make") {
    if (std::optional<MakeArguments> arguments = ParseMake(argc, argv)) return Make(*arguments);
    return kevo::RefuseArguments(kProgram, "make takes a DIR and at most a DESCRIPTION");
  }
  if (command == "show") {
    if (argc == 3) return Show(argv[2]);
    return kevo::RefuseArguments(kProgram, "show takes one FILE");
  }
  return kevo::RefuseArguments(kProgram,
                               command.empty() ? "no command given" : "unknown command " + command);
}
