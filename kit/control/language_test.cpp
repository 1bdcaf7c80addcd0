/*
 * Checks the choice of language and the reading of texts against real files that each test writes
 * into the fixture's directories. Most tests write a .RAL file and a language list, set the
 * language number in the caller's record, call SelectLanguage and then compare what GetText
 * returns. Tests of the layout write the bytes by hand, so that they do not depend on
 * BuildRalFile. Tests of the fallbacks also compare the screen output, the time slept on the fake
 * clock and the number left in the record.
 */
#include "kit/control/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/call/bbs_fixture.h"
#include "kit/call/exit_info.h"
#include "kit/call/log.h"
#include "kit/call/ra_records.h"

namespace kevo {
namespace {

using namespace std::string_literals;

// The list and the text files go into the system directory. The clock starts at a fixed time and
// the log has a known path, so that a whole log line can be compared.
class LanguageTest : public BbsFixture {
 protected:
  LanguageTest() {
    fake.clock.SetTime(10, 0, 0);
    kit.config_ra.SetLogFilePath(kit.state.SystemDirectory + "RA.LOG");
  }

  static LanguageRecord Entry(std::string_view name, std::string_view ral_path) {
    LanguageRecord record;
    record.SetLanguageName(name);
    record.SetRalPath(ral_path);
    record.SetLanguageTextPath("TEXT\\" + std::string(name));
    return record;
  }
  // The order of the arguments is the numbering: the first entry becomes language 1.
  void WriteLanguageList(std::initializer_list<LanguageRecord> records) {
    std::string list;
    for (const LanguageRecord& record : records) list += ImageBytes(record);
    WriteSystem("LANGUAGE.RA", list);
  }
  // ASSERT returns only from the function it stands in, which must be void. A failure here is
  // reported, but the test that called the helper goes on.
  void WriteRal(std::string_view name, const std::vector<RalText>& texts) {
    std::optional<std::string> file = BuildRalFile(texts);
    ASSERT_TRUE(file.has_value());
    WriteSystem(name, *file);
  }
  // Selects a language whose text file holds the given texts, 1 upwards.
  void UseTexts(const std::vector<RalText>& texts) {
    WriteRal("ENGLISH.RAL", texts);
    WriteLanguageList({Entry("English", kit.state.SystemDirectory + "ENGLISH.RAL")});
    kit.exit_info.SetLanguageNumber(1);
    kit.language.SelectLanguage();
    // Shows that the new file was really opened; otherwise the built-in texts could answer in its
    // place and hide the mistake.
    ASSERT_EQ(kit.language.TextCount, texts.size());
  }
};

// SelectLanguage is not called, so no file is open. 72 falls in the gap between 71 and 98, while 0
// and 654 lie outside the two ends of the table.
TEST_F(LanguageTest, WithoutATextFileTheBuiltInTextsServe) {
  EXPECT_EQ(kit.language.GetText(64), "Sorry, daily time limit exceeded -- call back tomorrow.");
  EXPECT_EQ(kit.language.GetText(72), "");
  EXPECT_EQ(kit.language.GetText(0), "");
  EXPECT_EQ(kit.language.GetText(117), "ON ");
  EXPECT_EQ(kit.language.GetText(169),
            "Name                         Line   BaudRate   Status     Location");
  EXPECT_EQ(kit.language.GetText(251), "Sunday");
  EXPECT_EQ(kit.language.GetText(395), "Dec");
  EXPECT_EQ(kit.language.GetText(653), "Female");
  EXPECT_EQ(kit.language.GetText(654), "");
}

// Each case is text 1 of a file of its own, so "Y Yes" as the result of an empty text is built-in
// text 1. In the case with the mark in the middle, the mark stays, and the code goes after the
// first space, not after the mark.
TEST_F(LanguageTest, TextsComeWithTheirColourAsAMacroCode) {
  struct Case {
    std::uint8_t attribute;
    std::string characters;
    std::string text;
  } cases[] = {
      {14, "Y Yes\xFF", "Y `A14:Yes"},
      {14, "Y Yes", "`A14:Y Yes"},
      {0, "Y Yes\xFF", "Y Yes"},
      {12, "Hello"s + '\0' + '\0', "`A12:Hello"},
      {3, "YN=\xFF", "`A3:YN="},  // no space: the code goes in front
      {7, "a b\xFF c", "a `A7:b\xFF c"},
      {0, "", "Y Yes"},  // empty without colour: the built-in text
      {0, "\xFF"s + '\0', "Y Yes"},
      {12, "", "`A12:"},        // empty with colour: the code alone
      {255, "Plain", "Plain"},  // 255 is no colour, like 0
      {255, "", "Y Yes"},
  };
  for (const Case& c : cases) {
    UseTexts({{c.attribute, c.characters}});
    EXPECT_EQ(kit.language.GetText(1), c.text) << c.characters;
  }
}

TEST_F(LanguageTest, TextsRunToTheNextPositionAndTheLastToTheEndOfTheFile) {
  // The header takes 2 + 4 * 2 = 10 bytes, so the texts start at 10, 16, 17 and 23. Text 2 gets
  // length 17 - 16 - 1 = 0 and, without a colour, gives way to the built-in one.
  UseTexts({{0, "first"}, {0, ""}, {9, "third"}, {0, "last"}});
  EXPECT_EQ(kit.language.GetText(1), "first");
  EXPECT_EQ(kit.language.GetText(2), "N No");
  EXPECT_EQ(kit.language.GetText(3), "`A9:third");
  EXPECT_EQ(kit.language.GetText(4), "last");
  // Past the count of 4 and not in the table either, unlike 64 below.
  EXPECT_EQ(kit.language.GetText(5), "");
  EXPECT_EQ(kit.language.GetText(64), "Sorry, daily time limit exceeded -- call back tomorrow.");

  // Some files carry one more byte after their last text.
  WriteSystem("ENGLISH.RAL", ReadSystem("ENGLISH.RAL") + '\0');
  // The last text now runs one byte further and is read as "last" and a #0, which the trim
  // removes.
  kit.language.SelectLanguage();
  EXPECT_EQ(kit.language.GetText(4), "last");
}

TEST_F(LanguageTest, APositionWordCountsTwoHundredAndFiftyFiveBytesToItsHighByte) {
  // Two texts; the second's word 0x0102 puts it at offset 257, right after a 250-character first
  // text at offset 6.
  std::string file = "\x02\x00"s + "\x06\x00"s + "\x02\x01"s;
  // The #0 is the attribute of the first text, so its characters number 257 - 6 - 1 = 250. At 256
  // bytes to the high byte, the second text would start at 258, and its attribute would end up in
  // the first.
  file += '\0' + std::string(250, 'a');
  ASSERT_EQ(file.size(), 257u);
  file += "\x0E"s + "second";
  WriteSystem("ENGLISH.RAL", file);
  WriteLanguageList({Entry("English", kit.state.SystemDirectory + "ENGLISH.RAL")});
  kit.exit_info.SetLanguageNumber(1);
  kit.language.SelectLanguage();
  EXPECT_EQ(kit.language.GetText(1), std::string(250, 'a'));
  EXPECT_EQ(kit.language.GetText(2), "`A14:second");
  EXPECT_EQ(RalPositionWord(257), 0x0102);
}

TEST_F(LanguageTest, AFailedReadGivesAnEmptyTextNotTheBuiltInOne) {
  // Text 1's position lies beyond the end of the file.
  WriteSystem("ENGLISH.RAL", "\x02\x00"s + "\xF0\x00"s + "\xF8\x00"s);
  WriteLanguageList({Entry("English", kit.state.SystemDirectory + "ENGLISH.RAL")});
  kit.exit_info.SetLanguageNumber(1);
  kit.language.SelectLanguage();
  // The file is 6 bytes long and the words point to 240 and 248. Text 1 asks for 8 bytes at 240
  // and gets too few; the built-in "Y Yes" must not appear.
  EXPECT_EQ(kit.language.GetText(1), "");
  EXPECT_EQ(kit.language.GetText(2), "");
  // Number 37 is above the count of 2, so the file is not read and the table answers.
  EXPECT_EQ(kit.language.GetText(37),
            "Sorry, but your access to this system has been suspended by the sysop.");
}

TEST_F(LanguageTest, LanguageZeroBecomesOneAndGoesBackInTheRecord) {
  WriteRal("ENGLISH.RAL", {{0, "Ja Jawohl"}});
  // The list holds a DOS path. The variable set below maps drive C to the test's directory, and
  // the path has to lead to the file that WriteRal wrote.
  WriteLanguageList({Entry("English", "C:\\RA\\ENGLISH.RAL")});
  fake.environment.Set("KEVO_DRIVE_C", fake.directory.path());
  kit.exit_info.SetLanguageNumber(0);
  kit.language.SelectLanguage();
  EXPECT_EQ(kit.exit_info.LanguageNumber(), 1);
  EXPECT_EQ(kit.language.LanguageName, "English");
  EXPECT_EQ(kit.language.LanguageTextPath(), "TEXT\\English");
  EXPECT_EQ(kit.language.GetText(1), "Ja Jawohl");
  // No notice on the screen means that the first attempt succeeded, with the 0 already turned into
  // 1.
  EXPECT_EQ(output.text(), "");
}

TEST_F(LanguageTest, AnUnusableLanguageFallsBackToLanguageOne) {
  WriteRal("ENGLISH.RAL", {{0, "one"}});
  WriteLanguageList({Entry("English", kit.state.SystemDirectory + "ENGLISH.RAL"),
                     Entry("Deutsch", kit.state.SystemDirectory + "DEUTSCH.RAL")});
  for (std::uint8_t requested : {2, 3}) {  // a missing text file; no such record
    // Output is recorded across rounds, so it is emptied here; the slept time also adds up, which
    // is why the test compares a difference.
    BbsFixture::output = RecordedOutput{};
    kit.exit_info.SetLanguageNumber(requested);
    std::uint64_t slept = fake.clock.SleptMilliseconds();
    kit.language.SelectLanguage();
    EXPECT_EQ(output.text(), "Unable to use requested .RAL file. Trying language 1.\r\n");
    EXPECT_EQ(fake.clock.SleptMilliseconds() - slept, 1000u);
    // The record still names the language asked for, although the texts are those of language 1.
    EXPECT_EQ(kit.exit_info.LanguageNumber(), requested);
    EXPECT_EQ(kit.language.LanguageName, "English");
    EXPECT_EQ(kit.language.GetText(1), "one");
  }
}

TEST_F(LanguageTest, WithoutLanguageOneTheCurrentDirectorysEnglishTextsServe) {
  // No language list is written, so both attempts by number fail. The last one uses a bare file
  // name, which is why the test must enter the start directory first.
  WriteStart("english.ral", *BuildRalFile(std::vector<RalText>{{0, "local"}}));
  EnterStartDirectory();
  kit.exit_info.SetLanguageNumber(1);
  kit.language.SelectLanguage();
  EXPECT_EQ(output.text(),
            "Unable to use requested .RAL file. Trying language 1.\r\n"
            "Unable to use language 1. Trying ENGLISH.RAL\r\n");
  EXPECT_EQ(kit.exit_info.LanguageNumber(), 0);
  EXPECT_EQ(kit.language.LanguageName, "Default");
  EXPECT_EQ(kit.language.RalPath, "ENGLISH.RAL");
  EXPECT_EQ(kit.language.GetText(1), "local");
}

TEST_F(LanguageTest, WithoutAnyTextFileAWarningGoesToTheScreenAndTheLog) {
  // The start directory holds no ENGLISH.RAL here, so the last attempt fails too.
  EnterStartDirectory();
  kit.exit_info.SetLanguageNumber(1);
  kit.language.SelectLanguage();
  const std::string warning = "WARNING: Unable to open any .RAL file. Some text may be suppressed!";
  EXPECT_EQ(output.text(),
            "Unable to use requested .RAL file. Trying language 1.\r\n"
            "Unable to use language 1. Trying ENGLISH.RAL\r\n" +
                warning + "\r\n");
  EXPECT_EQ(fake.clock.SleptMilliseconds(), 2000u);
  // Both pauses of 1000 ms come before the log line is written, so it carries 10:00:02 and not the
  // starting time.
  EXPECT_EQ(ReadSystem("RA.LOG"), "> 22-Dec 10:00:02 RA01 " + warning + "\r\n");
  EXPECT_EQ(kit.language.TextCount, 0);
  EXPECT_EQ(kit.language.GetText(2), "N No");
}

// The file can be opened, so the language counts as usable, but one byte is too short for the
// count. That ends in a fatal error and not in a fallback to another language.
TEST_F(LanguageTest, ATextFileWithoutItsCountIsFatal) {
  WriteSystem("ENGLISH.RAL", "\x01");
  WriteLanguageList({Entry("English", kit.state.SystemDirectory + "ENGLISH.RAL")});
  kit.exit_info.SetLanguageNumber(1);
  EXPECT_EQ(FatalErrorOf([&] { kit.language.SelectLanguage(); }), RunError::kReadError);
}

// Closing sets the count to 0, so number 1 is out of range for the file and "Oui" gives way to the
// table.
TEST_F(LanguageTest, ClosingTheFileLeavesTheBuiltInTexts) {
  UseTexts({{0, "Oui"}});
  kit.language.CloseLanguage();
  EXPECT_EQ(kit.language.TextCount, 0);
  EXPECT_EQ(kit.language.GetText(1), "Y Yes");
}

}  // namespace
}  // namespace kevo
