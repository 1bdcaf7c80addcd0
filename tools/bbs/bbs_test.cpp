/*
 * These tests write BBS installations from text descriptions into a temporary directory and check
 * them from several sides. Descriptions go through Parse and MakeInstallation, and the files they
 * yield are then loaded by the kit, listed by ShowBbsFile or compared byte for byte. The fixture's
 * Make and Show share one fake file system with the kit under test, so a path returned by Make can
 * be handed straight to Show or to the kit's settings. The plain tests at the end cover the text
 * escapes and the parser's messages without that fixture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/call/bbs_configuration.h"
#include "kit/call/bbs_fixture.h"
#include "kit/call/drop_files.h"
#include "kit/control/language.h"
#include "sample_description.h"
#include "sample_files.h"
#include "tools/bbs/description.h"
#include "tools/bbs/field_text.h"
#include "tools/bbs/make.h"
#include "tools/bbs/show.h"

namespace kevo {
namespace {

std::string SampleDescription() {
  return std::string(kSampleDescription);
}

// A file of the source tree, as the build read it.
std::string ReadSource(const std::string& name) {
  // Without the variable the path is taken from the current directory. A file that cannot be
  // opened gives an empty string instead of a failure, so a comparison with bytes known not to be
  // empty is what exposes a wrong root.
  const char* root = std::getenv("KEVO_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A description that does not parse marks the test as failed, but the test goes on with a default
// installation; the checks that follow may then fail as well, and the first message is the one to
// read.
Installation Parse(std::string_view description) {
  ValueOrReason<Installation> installation = ParseDescription(description, "description");
  if (!installation) {
    ADD_FAILURE() << installation.reason();
    return Installation{};
  }
  return *installation;
}

// Both helpers record a failure without stopping the test, so their callers need no check of their
// own. Make passes no further files and no leave to replace, so a test that calls it twice needs
// two directory names.
class KevoBbsTest : public BbsFixture {
 protected:
  // Makes the installation in a directory of the temporary one.
  std::string Make(const Installation& installation, std::string_view name) {
    std::string directory = fake.directory.Path(name);
    DoneOrReason made = MakeInstallation(fake.files, installation, directory, {}, false);
    if (!made) ADD_FAILURE() << made.reason();
    return directory;
  }
  std::string Show(const std::string& path) {
    ValueOrReason<std::string> listing = ShowBbsFile(fake.files, path);
    if (!listing) {
      ADD_FAILURE() << listing.reason();
      return "";
    }
    return *listing;
  }
};

// Follows a door's start on the made files: detect the BBS, load the drop files, choose the
// language, then apply a security level. The values expected along the way come from the sample
// description, so an edit of the sample can require one here.
TEST_F(KevoBbsTest, TheKitRunsOnTheSampleInstallation) {
  std::string root = Make(Parse(SampleDescription()), "bbs");
  fake.environment.Set("KEVO_DRIVE_C", root);
  fake.environment.Set("RA", "C:\\");
  kit.state.StartDirectory = root + "/node1/";
  kit.state.SystemDirectory.clear();
  kit.drop_files.ExitInfoPath = kit.state.StartDirectory + "EXITINFO.BBS";
  EnterStartDirectory();

  ASSERT_EQ(EndCode([&] { kit.bbs_configuration.DetectBbs(); }), std::nullopt) << output.text();
  EXPECT_EQ(kit.state.SystemDirectory, "C:\\");
  EXPECT_TRUE(kit.config_ra.MultiLine());
  EXPECT_EQ(kit.modem_ra.ErrorCorrectedText(), "/ARQ");
  kit.drop_files.LoadExitInfo();
  kit.drop_files.LoadDorInfo();
  kit.language.SelectLanguage();
  // Detection and loading must print nothing; a warning about a made file would show up here even
  // where the values below still come out right.
  EXPECT_EQ(output.text(), "");

  EXPECT_EQ(kit.exit_info.UserName(), "Sam Caller");
  EXPECT_EQ(kit.exit_info.TimeLimit(), 60);
  EXPECT_TRUE(kit.state.UseAnsi);
  EXPECT_FALSE(kit.state.UseAvatar);
  EXPECT_EQ(kit.state.ComPortNumber, 1);
  EXPECT_EQ(kit.language.LanguageName, "English");
  EXPECT_EQ(kit.language.GetText(1), "Y `A14:Yes");
  EXPECT_EQ(kit.language.GetText(65), "`A12:WARNING -- Time remaining:");
  EXPECT_EQ(kit.language.GetText(72), "`A11:The sysop has shelled to DOS, please wait ...");
  EXPECT_EQ(kit.language.GetText(653), "Female");

  // The time limit was 60 before; with 15 minutes elapsed, applying level 30 is expected to give
  // 45, which is 15 less.
  kit.exit_info.SetElapsedMinutes(15);
  kit.bbs_configuration.ApplySecurityLevel(30);
  EXPECT_EQ(kit.exit_info.TimeLimit(), 45);
  EXPECT_EQ(kit.exit_info.DownloadLimit(), 3000);
}

// A round trip: make, list each file, parse the joined listings as a new description, make again.
// Equal bytes in both directories show that a listing loses nothing of these files that a
// description can carry, apart from the two names copied below.
TEST_F(KevoBbsTest, ShowReadsBackWhatMakeWrote) {
  Installation sample = Parse(SampleDescription());
  std::string first = Make(sample, "first");
  // The drive and the node directory are settings of the installation and not contents of a listed
  // file, so their section is written by hand in front of the listings.
  std::string listing = "[Installation]\nDrive = C\nNodeDirectory = node1\n";
  for (const char* file : {"CONFIG.RA", "MODEM.RA", "LIMITS.RA", "LANGUAGE.RA", "USERON.BBS",
                           "ENGLISH.RAL", "node1/EXITINFO.BBS", "node1/DORINFO1.DEF"}) {
    listing += Show(first + "/" + file);
  }
  Installation again = Parse(listing);
  // A listing of DORINFO1.DEF leaves these names out, as the odd file with lines A and B further
  // down shows, so they are carried over before the second make.
  again.dor_info.bbs_name = sample.dor_info.bbs_name;
  again.dor_info.sysop_name = sample.dor_info.sysop_name;
  std::string second = Make(again, "second");
  for (const char* file : {"CONFIG.RA", "MODEM.RA", "LIMITS.RA", "LANGUAGE.RA", "USERON.BBS",
                           "ENGLISH.RAL", "node1/EXITINFO.BBS", "node1/DORINFO1.DEF"}) {
    std::string name = std::string("first/") + file;
    EXPECT_EQ(fake.directory.ReadFile(name), fake.directory.ReadFile("second/" + std::string(file)))
        << file;
    // Two empty results would also compare as equal, so each file must hold something too.
    EXPECT_FALSE(fake.directory.ReadFile(name).empty()) << file;
  }
  EXPECT_NE(listing.find("UserName = Sam Caller\n"), std::string::npos);
  // Flags are written with bit 0 first, so X in the second and fourth places stands for bits 1 and
  // 3, a byte of 2 + 8 = 10.
  EXPECT_NE(listing.find("UserAttributes = -X-X----\n"), std::string::npos);
  EXPECT_NE(listing.find("Text.1 = Y Yes\\xFF\nAttribute.1 = 14\n"), std::string::npos);
  // The parser trims values, so the blank at the end of the text has to be listed as \x20 to
  // survive being read back.
  EXPECT_NE(listing.find("Text.117 = ON\\x20\n"), std::string::npos);
  EXPECT_NE(listing.find("ComPortNumber = 1\n"), std::string::npos);
}

// The hint with each command that goes on over lines put back on one line; every line of it fits
// the console.
std::string Unwrapped(const std::string& hint) {
  std::string text;
  std::size_t at = 0;
  // Only text up to a line end is taken, so a last line without one would be dropped. The width is
  // checked on the lines as printed, before they are joined.
  for (std::size_t end; (end = hint.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = hint.substr(at, end - at);
    EXPECT_LE(line.size(), 80u) << line;
    text += line;
    if (line.ends_with(" \\")) {
      // Drops the backslash but keeps the blank before it, which then separates the joined words.
      text.resize(text.size() - 1);
      // Moves on to just before the next line's first character that is not a blank, because the
      // loop step adds one. For "a \", a line end and "    b", the line end is at 3 and b at 8, so
      // end becomes 7, reading resumes at 8 and the result is "a b".
      end = hint.find_first_not_of(' ', end + 1) - 1;
    } else {
      text += '\n';
    }
  }
  return text;
}

// With MultiLine off, the drop files belong beside the system files, and the node directory must
// not be made even though the description names one. The start command therefore uses the one root
// for cd, RA and BMUFFIN.
TEST_F(KevoBbsTest, ASingleLineBbsGetsItsDropFilesInTheSystemDirectory) {
  Installation installation = Parse(
      "[Installation]\nNodeDirectory = node1\n[Config.RA]\n"
      "MultiLine = no\n[ExitInfo.BBS]\nUserName = A B\n");
  std::string root = Make(installation, "single");
  EXPECT_TRUE(fake.directory.Exists("single/EXITINFO.BBS"));
  EXPECT_TRUE(fake.directory.Exists("single/DORINFO1.DEF"));
  EXPECT_FALSE(fake.directory.Exists("single/node1"));
  const std::string hint = Unwrapped(RunHint(installation, {root, "bbs.txt", false}, ""));
  EXPECT_NE(
      hint.find("  cd '" + root + "' && RA='" + root + "' BMUFFIN='" + root + "' bmuffin ITEMS\n"),
      std::string::npos)
      << hint;
}

// What make finds in the directory before it writes: (file already there, given --replace,
// refused). Names are matched without regard to case, the BBS's and the sample's own files alike;
// the sample's own files are the sysop's to edit and are never written over.
TEST_F(KevoBbsTest, MakeRefusesADirectoryThatHoldsBbsFilesUnlessToldToReplaceThem) {
  Installation sample = Parse(SampleDescription());
  const InstallationFile further[] = {{"sysop/caller.sh", "#!/bin/sh\n", true}};
  struct Case {
    // An empty name means that the directory starts without a file; otherwise the file is written
    // in just this spelling before make runs.
    const char* existing;
    bool replace;
    bool refused;
  };
  const Case cases[] = {
      {"", false, false},
      {"notes.txt", false, false},
      {"config.ra", false, true},
      {"Node1/ExitInfo.Bbs", false, true},
      {"english.ral", false, true},
      {"SYSOP/CALLER.SH", false, false},
      {"config.ra", true, false},
      {"Node1/ExitInfo.Bbs", true, false},
      {"SYSOP/CALLER.SH", true, false},
  };
  // Numbers the directories, bbs0 to bbs8, so that no case meets files of an earlier one. The
  // result declared inside the loop has the same name and hides this counter from there on.
  int made = 0;
  for (const Case& c : cases) {
    const std::string name = "bbs" + std::to_string(made++);
    const std::string existing = name + "/" + c.existing;
    if (*c.existing != '\0') fake.directory.WriteFile(existing, "the sysop's own");
    std::vector<std::string> kept;
    DoneOrReason made =
        MakeInstallation(fake.files, sample, fake.directory.Path(name), further, c.replace, &kept);
    SCOPED_TRACE(std::string(c.existing) + (c.replace ? " replaced" : ""));
    // Marks the cases where the file already there is the sample's own script, which is never a
    // reason to refuse and is kept with or without --replace.
    const bool source = std::string_view(c.existing) == "SYSOP/CALLER.SH";
    ASSERT_EQ(!made.ok(), c.refused) << (made ? "" : made.reason());
    if (c.refused) {
      // The message must name the file in the spelling it has on disk, so that the sysop can find
      // it. The old contents and the absent MODEM.RA show that the refusal comes before these
      // files are written.
      const std::string& refusal = made.reason();
      EXPECT_NE(refusal.find("already holds BBS files (" + std::string(c.existing)),
                std::string::npos)
          << refusal;
      EXPECT_NE(refusal.find("--replace"), std::string::npos) << refusal;
      EXPECT_EQ(fake.directory.ReadFile(existing), "the sysop's own");
      EXPECT_FALSE(fake.directory.Exists(name + "/MODEM.RA"));
      continue;
    }
    for (const char* file : {"CONFIG.RA", "MODEM.RA", "node1/EXITINFO.BBS", "ENGLISH.RAL"}) {
      // Exactly one match is expected for each name, so a config.ra found there must not end up
      // beside a second CONFIG.RA.
      EXPECT_EQ(fake.files.Find(fake.directory.Path(name + "/" + file), 0).size(), 1u) << file;
    }
    // The sysop's own script stays, --replace or not; the BBS's files are written again.
    if (source) {
      EXPECT_EQ(fake.directory.ReadFile(existing), "the sysop's own");
      // The kept list gives the name as found on disk, not the lower-case path under which the
      // script was offered.
      EXPECT_EQ(kept, std::vector<std::string>{"SYSOP/CALLER.SH"});
    } else {
      EXPECT_EQ(fake.directory.ReadFile(name + "/sysop/caller.sh"), "#!/bin/sh\n");
      EXPECT_EQ(kept, std::vector<std::string>{});
    }
    if (*c.existing != '\0' && c.replace && !source) {
      // Reads under the old spelling: whatever is found there after a replace, it must no longer
      // be the earlier contents.
      EXPECT_NE(fake.directory.ReadFile(existing), "the sysop's own");
    }
  }
}

// The hint's ways to start the door, for a remote and a local caller; the other kind of call
// names the command that makes the installation again with the caller it needs.
TEST_F(KevoBbsTest, MakeTellsHowToStartTheDoorLocallyAndRemotely) {
  const std::string root = "/srv/bbs";
  const std::string start =
      "  cd '/srv/bbs/node1' && KEVO_DRIVE_C='/srv/bbs' RA='C:\\' "
      "BMUFFIN='/srv/bbs' ";
  const std::string local = start + "bmuffin ITEMS\n";
  const std::string remote = start + "KEVO_COM1=telnet-listen:127.0.0.1:2323 bmuffin ITEMS\n";
  Installation sample = Parse(SampleDescription());
  // The first half expects the hint for a remote caller, which depends on a speed other than 0 in
  // the sample; this stops the test early if the sample is changed to a local caller.
  ASSERT_NE(sample.exit_info.BaudRate(), 0);

  std::string hint = Unwrapped(RunHint(sample, {root, "", false}, "ITEMS.TXT"));
  EXPECT_NE(hint.find("  bm_comp '/srv/bbs/ITEMS.TXT'\n"), std::string::npos) << hint;
  // The colon and line end in front tie the match to a command that directly follows its
  // introduction. The command for the other kind of caller follows a kevo-bbs make line instead.
  EXPECT_NE(hint.find(":\n" + remote), std::string::npos) << hint;
  EXPECT_NE(hint.find("  kevo-bbs make --local --replace '/srv/bbs'\n" + local), std::string::npos)
      << hint;
  EXPECT_NE(hint.find("The BBS log, where the door says why a call ended: '/srv/bbs'/RA*.LOG\n"),
            std::string::npos)
      << hint;

  // A speed of 0 makes the caller local, so the same installation now gets the local command
  // first, and the remake command drops --local and names the description file, quoted because of
  // its blank.
  sample.exit_info.SetBaudRate(0);
  hint = Unwrapped(RunHint(sample, {root, "my bbs.txt", true}, ""));
  EXPECT_EQ(hint.find("bm_comp '"), std::string::npos) << hint;
  EXPECT_NE(hint.find(":\n" + local), std::string::npos) << hint;
  EXPECT_NE(hint.find("  kevo-bbs make --replace '/srv/bbs' 'my bbs.txt'\n" + remote),
            std::string::npos)
      << hint;
  EXPECT_LT(hint.find(local), hint.find(remote));

  // With the last setting false and a description file named, no make command is offered; the hint
  // names the BaudRate to change instead.
  hint = Unwrapped(RunHint(sample, {root, "my bbs.txt", false}, ""));
  EXPECT_EQ(hint.find("kevo-bbs make"), std::string::npos) << hint;
  EXPECT_NE(hint.find("a BaudRate other than 0"), std::string::npos) << hint;
}

// The sample's own files reach the installation as the sample has them, its scripts executable.
TEST_F(KevoBbsTest, TheSampleHasItsDisplayFilesScriptsAndItems) {
  std::vector<std::string> names;
  for (const InstallationFile& file : kSampleFiles) {
    names.emplace_back(file.path);
    // The executable mark must agree with the directory: files under sysop/ are programs and the
    // others are not. A script added elsewhere, or a plain text added there, fails here.
    EXPECT_EQ(file.program, names.back().starts_with("sysop/")) << file.path;
    EXPECT_FALSE(file.bytes.empty()) << file.path;
  }
  for (const char* name : {"display/Backdrop.ANS", "display/LockOut.ANS", "sysop/caller.sh",
                           "sysop/log.sh", "ITEMS.TXT"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  const std::string root = fake.directory.Path("sample");
  ASSERT_TRUE(MakeInstallation(fake.files, Parse(SampleDescription()), root, kSampleFiles, false));
  EXPECT_EQ(fake.directory.ReadFile("sample/display/Backdrop.ANS"),
            ReadSource("examples/bbs/display/Backdrop.ANS"));
  // The item list has another name in the source tree than in the installation. Comparing with the
  // sources shows that the bytes built into the program match them.
  EXPECT_EQ(fake.directory.ReadFile("sample/ITEMS.TXT"), ReadSource("examples/items.txt"));
  EXPECT_EQ(::access(fake.directory.Path("sample/sysop/caller.sh").c_str(), X_OK), 0);
  EXPECT_NE(::access(fake.directory.Path("sample/ITEMS.TXT").c_str(), X_OK), 0);
}

// Checks both directions for each pair. A backslash is left alone in C:\RA\, but before an x it
// becomes \x5C, since \xfiles would otherwise read as the start of an escape. Blanks are escaped
// at the ends only, where trimming would take them.
TEST(FieldTextTest, TextsKeepEveryByteThroughTheirDescriptionForm) {
  struct Case {
    std::string cp437;
    std::string text;
  } cases[] = {
      {"C:\\RA\\", "C:\\RA\\"},
      {"ON ", "ON\\x20"},
      {" a b ", "\\x20a b\\x20"},
      {"Y Yes\xFF", "Y Yes\\xFF"},
      {"M\x81ller", "M\xC3\xBCller"},  // u with diaeresis
      {"\xFE", "\xE2\x96\xA0"},        // the small square
      {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
      {"C:\\xfiles", "C:\\x5Cxfiles"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeText(c.cp437), c.text);
    ValueOrReason<std::string> unescaped = UnescapeText(c.text);
    ASSERT_TRUE(unescaped) << c.text;
    EXPECT_EQ(*unescaped, c.cp437) << c.text;
  }
  // Puts the 256 byte values in one string, zero included, so that escapes also stand next to each
  // other. The counter is an int because an unsigned char could never reach 256 and end the loop.
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  ValueOrReason<std::string> unescaped = UnescapeText(EscapeText(every_byte));
  ASSERT_TRUE(unescaped);
  EXPECT_EQ(*unescaped, every_byte);
  // The euro sign is not in code page 437; a cut UTF-8 sequence is no character.
  for (std::string_view text : {"\xE2\x82\xAC", "\xC3"}) {
    unescaped = UnescapeText(text);
    ASSERT_FALSE(unescaped) << text;
    EXPECT_EQ(unescaped.reason(), "holds a character that code page 437 lacks");
  }
}

TEST(DescriptionTest, MistakesAreReportedWithTheirLine) {
  struct Case {
    std::string description;
    int line;
    std::string message;
  } cases[] = {
      {"Version = 512\n", 1, "a field before the first section"},
      {"[Config.RA]\n\n[Nonsense.RA]\n", 3, "unknown section [Nonsense.RA]"},
      {"[Config.RA]\nVersoin = 512\n", 2, "no field Versoin in [Config.RA]"},
      {"[Config.RA]\nVersion = 70000\n", 2, "Version: not a number from 0 to 65535"},
      {"[Config.RA]\nPagingStart.8 = 10:00\n", 2, "no field PagingStart.8 in [Config.RA]"},
      {"[Config.RA]\nMultiLine = perhaps\n", 2, "MultiLine: not yes or no"},
      {"[ExitInfo.BBS]\nLastCallTime = 10:00:00\n", 2,
       "LastCallTime: longer than the field's 5 characters"},
      {"[ExitInfo.BBS]\nElapsedMinutes = -40000\n", 2,
       "ElapsedMinutes: not a number from -32768 to 32767"},
      {"[ExitInfo.BBS]\nUserFlags.1 = X-X\n", 2,
       "UserFlags.1: not a flag byte (eight of X and -, bit 0 first, or a number)"},
      {"[English.RAL]\nText.0 = x\n", 2, "no field Text.0 in [English.RAL]"},
      {"[DorInfo1.Def]\nComPortNumber = 12\n", 2, "ComPortNumber: not a digit"},
      {"[Installation]\nDrive = 7\n", 2, "Drive: not a drive letter"},
      {"[Config.RA\n", 1, "a section header ends in ]"},
      {"[Config.RA]\njust words\n", 2, "expected Field = value"},
  };
  for (const Case& c : cases) {
    ValueOrReason<Installation> parsed = ParseDescription(c.description, "my.txt");
    ASSERT_FALSE(parsed) << c.description;
    EXPECT_EQ(parsed.reason(), "my.txt:" + std::to_string(c.line) + ": " + c.message);
  }
}

// Section names match in either case, and a second [Limits.RA] starts a new record. Numbers in a
// description count from 1 while the accessors count from 0, so PagingEnd.7 is read back with
// PagingEnd(6).
TEST(DescriptionTest, RepeatedSectionsAddRecordsAndRepeatedFieldsTakeTheirNumber) {
  Installation installation = Parse(
      "# comment\n[Limits.RA]\nSecurityLevel = 10\n[limits.ra]\nSecurityLevel = 20\n"
      "[Config.RA]\nPagingEnd.7 = 23:00\nSysopCommand.10 = top\n"
      "[ExitInfo.BBS]\nUserFlags.4 = --X-----\nDefaultProtocol = Z\nWantsChat = yes\n"
      "[German.RAL]\nTextCount = 5\nAttribute.2 = 3\n");
  ASSERT_EQ(installation.limits.size(), 2u);
  EXPECT_EQ(installation.limits[1].SecurityLevel(), 20);
  EXPECT_EQ(installation.config.PagingEnd(6), "23:00");
  EXPECT_EQ(installation.config.SysopCommand(9), "top");
  // The X is in the third place, which is bit 2, so the byte is 4.
  EXPECT_EQ(installation.exit_info.UserFlags(3), 0x04);
  EXPECT_EQ(installation.exit_info.DefaultProtocol(), 'Z');
  EXPECT_TRUE(installation.exit_info.WantsChat());
  ASSERT_EQ(installation.text_files.size(), 1u);
  EXPECT_EQ(installation.text_files[0].name, "GERMAN.RAL");
  std::vector<RalText> texts = installation.text_files[0].Texts();
  // TextCount sets the length although just text 2 is described; the other entries exist without
  // contents of their own.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[1].attribute, 3);
}

TEST_F(KevoBbsTest, ShowTellsWhatTheKitMakesOfOddFiles) {
  ConfigRa config;
  config.SetVersion(511);
  // Cuts the image to 100 bytes, far less than the 6331 the kit reads. The listing must say so and
  // still give fields, with the version kept from the bytes that remain.
  fake.directory.WriteFile("odd/config.ra", ImageBytes(config).substr(0, 100));
  std::string listing = Show(fake.directory.Path("odd/config.ra"));
  EXPECT_TRUE(listing.starts_with("[Config.RA]\n# 100 bytes; the kit reads the first 6331"));
  EXPECT_NE(listing.find("\nVersion = 511\n"), std::string::npos);
  EXPECT_NE(listing.find("\nMultiLine = no\n"), std::string::npos);

  // Two bytes of 1 make the word 0x0101, which is 257. The 10 bytes left after the whole records
  // are reported in a remark.
  fake.directory.WriteFile("odd/LIMITS.RA", std::string(90, '\x01'));
  listing = Show(fake.directory.Path("odd/LIMITS.RA"));
  EXPECT_NE(listing.find("SecurityLevel = 257\n"), std::string::npos);
  EXPECT_NE(listing.find("# the file ends in a partial record of 10 bytes\n"), std::string::npos);

  // The length is given because the bytes hold zeros, which would otherwise end the string. The
  // literal is split before ab because those letters are hex digits and would be taken into the
  // escape in front of them.
  fake.directory.WriteFile("odd/X.RAL", std::string("\x02\x00\x06\x00\xF0\x00\x00"
                                                    "ab",
                                                    9));
  listing = Show(fake.directory.Path("odd/X.RAL"));
  EXPECT_EQ(listing,
            "[X.RAL]\nTextCount = 2\n"
            "# text 1 cannot be read: the kit gives an empty text\n"
            "# text 2 cannot be read: the kit gives an empty text\n");

  fake.directory.WriteFile("odd/DORINFO1.DEF", "A\r\nB\r\n");
  EXPECT_EQ(Show(fake.directory.Path("odd/DORINFO1.DEF")),
            "[DorInfo1.Def]\n# no port digit on line 4: the kit keeps port 0\n");

  // This test never writes a README, and the reason expected speaks of its name, so the kind must
  // be settled before the contents matter.
  ValueOrReason<std::string> refused = ShowBbsFile(fake.files, fake.directory.Path("odd/README"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.reason(),
            "cannot tell the kind of " + fake.directory.Path("odd/README") + " by its name");
}

}  // namespace
}  // namespace kevo
