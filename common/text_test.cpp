/*
 * Pins down the results of the short-string routines with fixed inputs, many of them at the edges:
 * empty texts, the 32-bit limits, texts longer than the width, bytes above 127. The conversion,
 * padding, trimming and case tests need no outside state, and the date test reads a FakeClock set
 * to fixed values. The directory tests share a fixture whose file port looks up drive letters in a
 * fake environment, so a mapping has to be set before the call that depends on it.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/temp_directory.h"

namespace kevo {
namespace {

// 2147483647 has ten digits and fills the capacity of 10. A negative value gives "0", so it does
// not survive a round trip through TextToNumber.
TEST(NumberText, NumberToTextHasNoSignAndGivesZeroForNegatives) {
  EXPECT_EQ(NumberToText(2147483647), "2147483647");
  EXPECT_EQ(NumberToText(7), "7");
  EXPECT_EQ(NumberToText(0), "0");
  EXPECT_EQ(NumberToText(-5), "0");
}

// Hex digits fill 32 bits, so $FFFFFFFF is -1 and a ninth significant digit gives 0. Decimals stop
// at 2147483647 on either side of zero, so -2147483648 gives 0 too; leading zeros do not count
// towards the limit. The literal with \xff is split because the escape would otherwise take in the
// digits 42, and its length is given so that the closing NUL counts.
TEST(NumberText, TextToNumberReadsDecimalAndHexOrGivesZero) {
  struct Case {
    std::string text;
    std::int32_t value;
  } cases[] = {
      {" 42 ", 42},
      {std::string("\t\xff"
                   "42\0",
                   5),
       42},
      {"-7", -7},
      {"+7", 7},
      {"$1F", 31},
      {"$ff", 255},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
      {"$", 0},
      {"+", 0},
      {"-", 0},
      {"", 0},
      {"4x", 0},
      {"4 2", 0},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"2147483648", 0},
      {"-2147483648", 0},
      {"12345678901", 0},
      {"00000000000000000042", 42},
  };
  // The quotes in the message make blanks at either end visible when a case fails.
  for (const Case& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
}

// The last two hex digits decide the byte: "1G2" gives 1 * 16 + 2 = 18, and "123" keeps 0x23 = 35.
TEST(NumberText, HexDigitsBothWays) {
  EXPECT_EQ(HexByte(0x3C), "3C");
  EXPECT_EQ(HexByte(0x0A), "0A");
  EXPECT_EQ(HexByte(0xFF), "FF");
  EXPECT_EQ(HexToByte("1f"), 31);
  EXPECT_EQ(HexToByte("1G2"), 18);  // other characters are skipped
  EXPECT_EQ(HexToByte("123"), 35);  // the high digit falls off
  EXPECT_EQ(HexToByte(""), 0);
}

TEST(Filling, PadsOnlyWhatIsShorterThanTheWidth) {
  EXPECT_EQ(CharString('*', 3), "***");
  EXPECT_EQ(CharString('*', 0), "");
  EXPECT_EQ(PadLeft("7", 2, '0'), "07");
  EXPECT_EQ(PadLeft("123", 2, '0'), "123");
  EXPECT_EQ(PadLeftSpaces("ab", 4), "  ab");
  EXPECT_EQ(PadRight("ab", 4, '.'), "ab..");
  EXPECT_EQ(PadRightSpaces("abcde", 4), "abcde");
}

// At width 6, "abc" leaves 3 to fill: 1 goes left and 2 right, or the right part is left out
// without right_fill. "abcdefgh" is cut to 6 only when right_fill is set.
TEST(Filling, CentreTextPutsTheOddFillRightAndCutsOnlyWithRightFill) {
  struct Case {
    std::string text;
    bool right_fill;
    std::string centred;
  } cases[] = {
      {"ab", false, "**ab"},   {"ab", true, "**ab**"},          {"abc", false, "*abc"},
      {"abc", true, "*abc**"}, {"abcdefgh", false, "abcdefgh"}, {"abcdefgh", true, "abcdef"},
      {"", true, "******"},    {"abcdef", false, "abcdef"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentreText(c.text, 6, '*', c.right_fill), c.centred) << c.text << ' ' << c.right_fill;
  }
  EXPECT_EQ(CentreSpaces("ab", 6, true), "  ab  ");
}

TEST(Trimming, BlanksAreNulTabSpaceAnd255) {
  EXPECT_TRUE(IsBlank('\0'));
  EXPECT_TRUE(IsBlank('\t'));
  EXPECT_TRUE(IsBlank(' '));
  EXPECT_TRUE(IsBlank('\xff'));
  EXPECT_FALSE(IsBlank('\n'));
  EXPECT_FALSE(IsBlank('\xfe'));
  const std::string padded(
      "\0\t \xff"
      "a b\xff \t\0",
      11);
  // The inner space of "a b" stays; each routine strips its own end only, leaving 7 of the 11
  // bytes.
  EXPECT_EQ(TrimLeft(padded), std::string("a b\xff \t\0", 7));
  EXPECT_EQ(TrimRight(padded), std::string("\0\t \xff"
                                           "a b",
                                           7));
  EXPECT_EQ(Trim(padded), "a b");
  EXPECT_EQ(Trim(std::string(" \t\0\xff", 4)), "");
  EXPECT_EQ(LastChar("abc"), 'c');
  EXPECT_EQ(LastChar(""), '\0');
}

// "D:" gets no backslash, since on DOS that would turn the drive's current directory into its
// root. A path with forward slashes still gets '\' when it has no separator at its end.
TEST(Trimming, DirWithBackslashAddsOneSeparator) {
  struct Case {
    std::string directory;
    std::string result;
  } cases[] = {
      {"D:", "D:"},
      {"", ""},
      {"   ", ""},
      {" D:\\BBS ", "D:\\BBS\\"},
      {"D:\\BBS\\", "D:\\BBS\\"},
      {"/srv/bbs/", "/srv/bbs/"},
      {"/srv/bbs", "/srv/bbs\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(DirWithBackslash(c.directory), c.result) << c.directory;
}

// The pairs that stay the same matter too: '`' and '{' lie just outside a to z, 131 has no capital
// in the code page, and 154 is one already.
TEST(Case, UpCaseCharTakesAsciiAndTheAccentedLettersOfCodePage437) {
  const std::pair<unsigned char, unsigned char> capitals[] = {
      {'a', 'A'}, {'z', 'Z'}, {129, 154}, {130, 144}, {132, 142}, {134, 143},
      {135, 128}, {145, 146}, {148, 153}, {164, 165}, {'A', 'A'}, {'1', '1'},
      {'{', '{'}, {'`', '`'}, {225, 225}, {131, 131}, {154, 154}, {0, 0},
  };
  for (auto [lower, upper] : capitals) {
    // Codes above 127 may be negative as char, so both sides are compared as unsigned.
    EXPECT_EQ(static_cast<unsigned char>(UpCaseChar(static_cast<char>(lower))), upper)
        << static_cast<int>(lower);
  }
  EXPECT_EQ(UpperCase("Caf\x82 m\x81sli"), "CAF\x90 M\x9aSLI");
}

// The hundredths follow whatever part comes last, so without seconds they stand right after the
// minutes.
TEST(DateTime, TextsHaveTwoDigitsPerPart) {
  FakeClock clock;
  clock.SetDate(2007, 3, 4, 0);
  clock.SetTime(9, 5, 7, 3);
  EXPECT_EQ(TodayText(clock), "03-04-07");
  EXPECT_EQ(TimeText(clock, false, false), "09:05");
  EXPECT_EQ(TimeText(clock, true, false), "09:05:07");
  EXPECT_EQ(TimeText(clock, true, true), "09:05:07.03");
  EXPECT_EQ(TimeText(clock, false, true), "09:05.03");
  clock.SetDate(2000, 12, 31, 0);
  EXPECT_EQ(TodayText(clock), "12-31-00");
}

// Bit 0 comes first, the reverse of a written binary number: 5 sets bits 0 and 2 and gives
// "X-X-----".
TEST(Flags, OneCharacterPerBitFromBitZero) {
  EXPECT_EQ(FlagsText(5), "X-X-----");
  EXPECT_EQ(FlagsText(0), "--------");
  EXPECT_EQ(FlagsText(255), "XXXXXXXX");
  EXPECT_EQ(FlagsText(0x80), "-------X");
}

TEST(FileNames, FileNamePartDropsDriveAndDirectory) {
  EXPECT_EQ(FileNamePart("C:\\RA\\CONFIG.RA"), "CONFIG.RA");
  EXPECT_EQ(FileNamePart("/srv/bbs/items.bm"), "items.bm");
  EXPECT_EQ(FileNamePart("C:ITEMS.BM"), "ITEMS.BM");
  EXPECT_EQ(FileNamePart("ITEMS"), "ITEMS");
  EXPECT_EQ(FileNamePart("C:\\RA\\"), "");
}

// GoogleTest builds a new fixture for each test, so no mapping carries over. The environment is
// declared before files because files is constructed with it.
class FileRoutines : public ::testing::Test {
 protected:
  TempDirectory temp;
  FakeEnvironment environment;
  PosixFiles files{environment};
};

// With C: mapped to the temporary directory, upper-case names find mixed-case entries, and a dot
// file is found like the others.
TEST_F(FileRoutines, FileExistsFindsFilesDirectoriesAndWildcardsOnAnyAttribute) {
  temp.WriteFile("Bbs/Items.Txt", "x");
  temp.WriteFile("Bbs/.hidden", "x");
  environment.Set("KEVO_DRIVE_C", temp.path());
  EXPECT_FALSE(FileExists(files, ""));
  EXPECT_TRUE(FileExists(files, "C:\\BBS\\ITEMS.TXT"));
  EXPECT_TRUE(FileExists(files, "C:\\BBS"));
  EXPECT_TRUE(FileExists(files, "C:\\BBS\\*.TXT"));
  EXPECT_TRUE(FileExists(files, "C:\\BBS\\.HIDDEN"));
  EXPECT_FALSE(FileExists(files, "C:\\BBS\\*.BM"));
  EXPECT_FALSE(FileExists(files, "C:\\BBS\\ITEMS.BM"));
  EXPECT_FALSE(FileExists(files, "D:\\BBS\\ITEMS.TXT"));  // no mapping for D:
}

TEST_F(FileRoutines, ExpandDirectoryMakesAbsoluteWithOneTrailingSeparator) {
  std::string here = files.CurrentDirectory();
  // In the root directory the current path is "/" itself; emptying it keeps the expected texts
  // from starting with "//".
  std::string base = here == "/" ? "" : here;
  EXPECT_EQ(ExpandDirectory(files, "sub"), base + "/sub/");
  EXPECT_EQ(ExpandDirectory(files, "sub\\deeper\\..\\x\\"), base + "/sub/x/");
  EXPECT_EQ(ExpandDirectory(files, ""), base + "/");
  EXPECT_EQ(ExpandDirectory(files, "/srv/bbs"), "/srv/bbs/");
  environment.Set("KEVO_DRIVE_D", "/srv/d");
  EXPECT_EQ(ExpandDirectory(files, "D:\\DOORS"), "/srv/d/DOORS/");
  EXPECT_EQ(ExpandDirectory(files, "Q:"), "Q:");  // a drive without a mapping stays as it is
}

TEST_F(FileRoutines, HomeDirectoryPrefersTheVariableThenTheProgramsDirectory) {
  std::string here = files.CurrentDirectory();
  std::string base = here == "/" ? "" : here;
  environment.Set("BMUFFIN", "doors/quiz");
  EXPECT_EQ(HomeDirectory(environment, files, "BMUFFIN", "/usr/bin/bmuffin"),
            base + "/doors/quiz/");
  environment.Set("BMUFFIN", "");
  EXPECT_EQ(HomeDirectory(environment, files, "BMUFFIN", "/opt/kevo/bin/bmuffin"),
            "/opt/kevo/bin/");
  environment.Unset("BMUFFIN");
  EXPECT_EQ(HomeDirectory(environment, files, "BMUFFIN", "bmuffin"), base + "/");
  // The value is 101 characters long even before a closing separator, so the cut to 79 has to
  // show.
  environment.Set("BMUFFIN", "/" + std::string(100, 'd'));
  EXPECT_EQ(HomeDirectory(environment, files, "BMUFFIN", "x").size(), 79u);
}

}  // namespace
}  // namespace kevo
