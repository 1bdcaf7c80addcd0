/*
 * Checks how DetectBbs finds and loads CONFIG.RA and MODEM.RA, and how ApplySecurityLevel derives
 * the caller's limits from LIMITS.RA. The tests write record images into the fixture's start and
 * system directories, run one call on the kit, then compare the kit's state and the recorded
 * output. Googletest builds a new fixture for each test, so state carries over just between the
 * passes of a loop inside one test. The search for CONFIG.RA begins in the current directory,
 * hence the calls to EnterStartDirectory before Detect.
 */
#include "kit/call/bbs_configuration.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/call/bbs_fixture.h"
#include "kit/call/drop_files.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"

namespace kevo {
namespace {

constexpr std::string_view kNoBbs = " \xFE No BBS system detected, halting !\r\n";

class RaConfigTest : public BbsFixture {
 protected:
  // A CONFIG.RA whose system path is the fixture's system directory.
  ConfigRa Config(std::uint16_t version = 512) {
    ConfigRa config;
    config.SetVersion(version);
    // Loading replaces SystemDirectory with this path, so an image without it would send the later
    // search for MODEM.RA away from the fixture's directory.
    config.SetSystemPath(kit.state.SystemDirectory);
    return config;
  }
  ModemRa Modem(std::string_view error_corrected_text) {
    ModemRa modem;
    modem.SetErrorCorrectedText(error_corrected_text);
    return modem;
  }
  // The exit code when DetectBbs ends the program, or nothing when it returns normally.
  std::optional<int> Detect() {
    return EndCode([&] { kit.bbs_configuration.DetectBbs(); });
  }
};

TEST_F(RaConfigTest, NoConfigurationAnywhereEndsTheProgram) {
  EnterStartDirectory();
  EXPECT_EQ(Detect(), 0);
  EXPECT_EQ(output.text(), kNoBbs);

  // RA now names an existing directory that holds no CONFIG.RA, which must count the same as no RA
  // at all. The output is not reset, so the notice is expected twice.
  fake.environment.Set("RA", kit.state.SystemDirectory);
  EXPECT_EQ(Detect(), 0);
  EXPECT_EQ(output.text(), std::string(kNoBbs) + std::string(kNoBbs));
}

TEST_F(RaConfigTest, TheVersionMustBeAtLeast512) {
  // The version is the first two bytes of the image, low byte first: FF 01 is 511, one too low, 00
  // 02 is 512 and 00 03 is 768. The strings that begin with a zero byte need an explicit length,
  // or they would be empty.
  struct Case {
    std::string version_bytes;
    std::string output;
    std::optional<int> end;
  } cases[] = {
      {"\xFF\x01", " \xFE Incompatible Remote Access version\r\n", 0},
      {std::string("\x00\x02", 2), "", std::nullopt},
      {std::string("\x00\x03", 2), "", std::nullopt},
  };
  EnterStartDirectory();
  for (const Case& c : cases) {
    std::string config = ImageBytes(Config());
    config.replace(0, 2, c.version_bytes);
    WriteStart("CONFIG.RA", config);
    WriteSystem("MODEM.RA", ImageBytes(Modem("/ARQ")));
    BbsFixture::output = RecordedOutput{};
    // Without this the text loaded by an earlier pass could satisfy the check of MODEM.RA below.
    kit.modem_ra.Clear();
    EXPECT_EQ(Detect(), c.end) << c.output;
    EXPECT_EQ(output.text(), c.output);
    EXPECT_EQ(kit.bbs_configuration.BbsDetected, !c.end.has_value());
    // MODEM.RA is read only for a version the kit accepts.
    EXPECT_EQ(kit.modem_ra.ErrorCorrectedText(), c.end ? "" : "/ARQ");
  }
}

TEST_F(RaConfigTest, TheStartDirectorysConfigurationWins) {
  ConfigRa start = Config();
  start.SetLogFilePath("START.LOG");
  ConfigRa system = Config();
  system.SetLogFilePath("SYSTEM.LOG");
  WriteStart("Config.RA", ImageBytes(start));
  WriteSystem("CONFIG.RA", ImageBytes(system));
  WriteSystem("MODEM.RA", ImageBytes(ModemRa{}));
  // With RA set, both files can be found, so the result depends on the order in which they are
  // opened.
  fake.environment.Set("RA", kit.state.SystemDirectory);
  EnterStartDirectory();
  ASSERT_EQ(Detect(), std::nullopt);
  EXPECT_EQ(kit.config_ra.LogFilePath(), "START.LOG");
  EXPECT_TRUE(kit.bbs_configuration.ConfigRead);
}

TEST_F(RaConfigTest, TheSystemPathOfTheConfigurationOverridesTheVariable) {
  // RA names the node directory; CONFIG.RA there names the system directory.
  fake.directory.MakeDirectory("elsewhere");
  fake.environment.Set("RA", fake.directory.Path("elsewhere"));
  fake.directory.WriteFile("elsewhere/CONFIG.RA", ImageBytes(Config()));
  WriteSystem("Modem.RA", ImageBytes(Modem("/V42")));
  kit.state.SystemDirectory.clear();
  ConfigRa config = Config();
  // The blanks around the path must be stripped before the separator is added, as the expected
  // directory shows.
  config.SetSystemPath("  " + fake.directory.Path("ra") + "  ");
  fake.directory.WriteFile("elsewhere/CONFIG.RA", ImageBytes(config));
  ASSERT_EQ(Detect(), std::nullopt);
  EXPECT_EQ(kit.state.SystemDirectory, fake.directory.Path("ra") + "\\");
  EXPECT_EQ(kit.modem_ra.ErrorCorrectedText(), "/V42");
  EXPECT_EQ(output.text(), "");
}

TEST_F(RaConfigTest, DosPathsResolveThroughTheDriveMapping) {
  // Drive C stands for the temporary directory, so C:\RA reaches the directory created as "ra"
  // whatever the case of its name. SystemDirectory stays in DOS form, while ExitInfoPath becomes a
  // host path.
  fake.environment.Set("KEVO_DRIVE_C", fake.directory.path());
  fake.environment.Set("RA", "C:\\RA");
  ConfigRa config = Config();
  config.SetSystemPath("C:\\RA\\");
  WriteSystem("CONFIG.RA", ImageBytes(config));
  WriteSystem("modem.ra", ImageBytes(Modem("/MNP")));
  EnterStartDirectory();
  ASSERT_EQ(Detect(), std::nullopt);
  EXPECT_EQ(kit.state.SystemDirectory, "C:\\RA\\");
  EXPECT_EQ(kit.modem_ra.ErrorCorrectedText(), "/MNP");
  EXPECT_EQ(kit.drop_files.ExitInfoPath, fake.directory.Path("RA/EXITINFO.BBS"));
}

TEST_F(RaConfigTest, OnlyASingleLineBbsTakesTheRecordFromTheSystemDirectory) {
  for (bool multi_line : {false, true}) {
    ConfigRa config = Config();
    config.SetMultiLine(multi_line);
    WriteStart("CONFIG.RA", ImageBytes(config));
    WriteStart("MODEM.RA", ImageBytes(ModemRa{}));
    // The single-line pass moves this path to the system directory, so it is set back before the
    // multi-line pass, which must leave it alone.
    kit.drop_files.ExitInfoPath = kit.state.StartDirectory + "EXITINFO.BBS";
    EnterStartDirectory();
    ASSERT_EQ(Detect(), std::nullopt);
    EXPECT_EQ(kit.drop_files.ExitInfoPath, multi_line ? kit.state.StartDirectory + "EXITINFO.BBS"
                                                      : fake.directory.Path("ra/EXITINFO.BBS"));
  }
}

TEST_F(RaConfigTest, AShortConfigurationKeepsTheImagesDefaults) {
  kit.config_ra.SetStatusLineBackground(7);
  kit.config_ra.SetChatMarkerForeground(7);
  kit.config_ra.SetLogFilePath("/door/KEVO.LOG");
  // ReadIntoImage accepts a short file and leaves the bytes after the first 1200 as they were. The
  // three values set above lie in that part and must survive, while the system path comes from the
  // file.
  WriteStart("CONFIG.RA", ImageBytes(Config()).substr(0, 1200));
  WriteStart("MODEM.RA", "");
  EnterStartDirectory();
  ASSERT_EQ(Detect(), std::nullopt);
  EXPECT_EQ(kit.state.SystemDirectory, fake.directory.Path("ra") + "/");
  EXPECT_EQ(kit.config_ra.StatusLineBackground(), 7);
  EXPECT_EQ(kit.config_ra.ChatMarkerForeground(), 7);
  EXPECT_EQ(kit.config_ra.LogFilePath(), "/door/KEVO.LOG");
}

TEST_F(RaConfigTest, AConfigurationFoundButNotOpenedIsNoBbs) {
  WriteStart("CONFIG.RA", ImageBytes(Config()));
  // The directory search still finds the file, but opening it fails. The untouched image then has
  // too low a version, which clears BbsDetected, and since ConfigRead is still false the "No BBS"
  // line follows the open error.
  fake.files.Inject({"CONFIG.RA", FileOperation::kOpen, 13});
  EnterStartDirectory();
  EXPECT_EQ(Detect(), 0);
  EXPECT_EQ(output.text(), "\xFE Error opening CONFIG.RA!\r\n" + std::string(kNoBbs));
  EXPECT_FALSE(kit.bbs_configuration.ConfigRead);
}

TEST_F(RaConfigTest, AMissingModemConfigurationIsANotice) {
  WriteStart("CONFIG.RA", ImageBytes(Config()));
  kit.modem_ra.SetBreakAfterPurge(true);
  EnterStartDirectory();
  ASSERT_EQ(Detect(), std::nullopt);
  EXPECT_EQ(output.text(), "\xFE Error opening MODEM.RA\r\n");
  EXPECT_TRUE(kit.bbs_configuration.BbsDetected);
}

TEST_F(RaConfigTest, AReadErrorIsFatal) {
  WriteStart("CONFIG.RA", ImageBytes(Config()));
  fake.files.Inject({"CONFIG.RA", FileOperation::kRead});
  EnterStartDirectory();
  EXPECT_EQ(FatalErrorOf([&] { kit.bbs_configuration.DetectBbs(); }), RunError::kReadError);
}

class SecurityLevelTest : public BbsFixture {
 protected:
  // The download limit encodes its origin: base 2000 at speed 2400 gives 2000 + 24 = 2024, so a
  // wrong record or speed shows in the number.
  static LimitsRecord Limits(std::uint16_t level, std::uint16_t minutes, std::uint16_t base) {
    LimitsRecord record;
    record.SetSecurityLevel(level);
    record.SetDailyMinutes(minutes);
    for (std::uint16_t speed : {0, 300, 1200, 2400, 4800, 7200, 9600, 12000, 14400, 16800, 19200}) {
      record.SetDownloadLimitAt(speed, static_cast<std::uint16_t>(base + speed / 100));
    }
    // This is the value for speeds without a field of their own; 999 keeps it apart from the speed
    // / 100 pattern.
    record.SetDownloadLimitAt(38400, static_cast<std::uint16_t>(base + 999));
    return record;
  }
  void WriteLimits(std::initializer_list<LimitsRecord> records, std::string_view tail = {}) {
    std::string file;
    for (const LimitsRecord& record : records) file += ImageBytes(record);
    WriteSystem("LIMITS.RA", file + std::string(tail));
  }
};

TEST_F(SecurityLevelTest, TheBestRecordIsTheHighestNotAboveTheNewLevel) {
  // Level 30 takes the first level-20 record: 60 minutes less 45 elapsed leaves 15, and at 60 or
  // more elapsed the limit stays at 1. Level 5 finds no record, so 0 minutes are allowed; with -3
  // elapsed, 0 - (-3) gives 3.
  struct Case {
    std::uint16_t level;
    std::int16_t elapsed;
    std::uint16_t baud;
    std::uint16_t time_limit, download_limit;
  } cases[] = {
      {30, 45, 2400, 15, 2024},                            // level 20: 60 minutes
      {30, 60, 2400, 1, 2024},                             // time used up
      {30, 75, 2400, 1, 2024},   {20, 0, 9600, 60, 2096},  // the level itself
      {50, 10, 38400, 80, 5999},                      // no field for the speed: any other speed
      {50, 10, 0, 80, 5000},                          // a local call
      {65535, 0, 300, 90, 5003}, {5, 0, 2400, 1, 0},  // no record qualifies
      {5, -3, 2400, 3, 0},       {9, 0, 1200, 1, 0},      {10, 0, 1200, 30, 1012},
  };
  // Unsorted, with a tie and a level-0 record that never qualifies.
  WriteLimits({Limits(50, 90, 5000), Limits(0, 500, 9000), Limits(10, 30, 1000),
               Limits(20, 60, 2000), Limits(20, 99, 3000)});
  for (const Case& c : cases) {
    // Elapsed time and speed are inputs to the calculation, so they must be set before the level
    // is applied.
    kit.exit_info.SetElapsedMinutes(c.elapsed);
    kit.exit_info.SetBaudRate(c.baud);
    kit.bbs_configuration.ApplySecurityLevel(c.level);
    EXPECT_EQ(kit.exit_info.SecurityLevel(), c.level);
    EXPECT_EQ(kit.exit_info.TimeLimit(), c.time_limit) << c.level << " " << c.elapsed;
    EXPECT_EQ(kit.exit_info.DownloadLimit(), c.download_limit) << c.level << " " << c.baud;
  }
}

TEST_F(SecurityLevelTest, TheStartDirectorysLimitsWin) {
  WriteLimits({Limits(10, 30, 0)});
  WriteStart("limits.ra", ImageBytes(Limits(10, 40, 0)));
  kit.bbs_configuration.ApplySecurityLevel(10);
  EXPECT_EQ(kit.exit_info.TimeLimit(), 40);
}

TEST_F(SecurityLevelTest, WithoutLimitsOnlyTheLevelChanges) {
  kit.exit_info.SetTimeLimit(33);
  kit.exit_info.SetDownloadLimit(44);
  kit.bbs_configuration.ApplySecurityLevel(100);
  EXPECT_EQ(kit.exit_info.SecurityLevel(), 100);
  EXPECT_EQ(kit.exit_info.TimeLimit(), 33);
  EXPECT_EQ(kit.exit_info.DownloadLimit(), 44);
}

TEST_F(SecurityLevelTest, APartialRecordIsFatal) {
  // The seven extra bytes are less than a record. The scan reads to the end of the file even after
  // a match, so it meets them although level 10 was already found.
  WriteLimits({Limits(10, 30, 0)}, "partial");
  EXPECT_EQ(FatalErrorOf([&] { kit.bbs_configuration.ApplySecurityLevel(10); }),
            RunError::kReadError);
}

}  // namespace
}  // namespace kevo
