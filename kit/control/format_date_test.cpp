/*
 * Checks FormatDate through a kit whose caller record and language files each test can change. The
 * first test passes explicit formats, the second leaves the choice to the caller's record, and the
 * third replaces month names through a language file written for the test.
 */
#include "kit/control/format_date.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/call/bbs_fixture.h"
#include "kit/call/exit_info.h"
#include "kit/control/language.h"

namespace kevo {
namespace {

class FormatDateTest : public BbsFixture {};

TEST_F(FormatDateTest, EachFormatLaysOutTheStoredDate) {
  struct Case {
    std::string date;
    std::uint8_t format;
    std::string text;
  } cases[] = {
      {"12-31-95", 1, "31-12-95 "},
      {"12-31-95", 2, "12-31-95 "},
      {"12-31-95", 3, "95-12-31 "},
      {"12-31-95", 4, "31-Dec-95"},
      {"12-31-95", 9, "31-Dec-95"},
      {"01-05-27", 4, "05-Jan-27"},
      {"02-31-95", 2, "02-31-95 "},  // day and month are not compared
      {"12/31/95", 1, "31-12-95 "},  // the separators are not looked at
      {"12-31-95 and more", 3, "95-12-31 "},
      {"13-01-95", 2, "Invalid  "},
      {"00-01-95", 2, "Invalid  "},
      {"12-32-95", 2, "Invalid  "},
      {"12-00-95", 2, "Invalid  "},
      {"12-31-00", 1, "31-12-00 "},
      {"12-31-+x", 2, "Invalid  "},  // a year that does not parse
      {"12-31-9", 2, "12-31-9 "},
      {"1x-31-95", 4, "Invalid  "},
      {"", 1, "Invalid  "},
  };
  for (const Case& c : cases) {
    // The format is streamed as an int because a uint8_t would print as a character.
    EXPECT_EQ(FormatDate(kit.language, kit.exit_info, c.date, c.format), c.text)
        << c.date << " " << int(c.format);
  }
}

TEST_F(FormatDateTest, FormatZeroIsTheCallersOwn) {
  // An own format of 0 is not looked up again: it falls to the default case, the month-name
  // layout.
  for (auto [own, text] :
       {std::pair<std::uint8_t, std::string>{3, "95-12-31 "}, {1, "31-12-95 "}, {0, "31-Dec-95"}}) {
    kit.exit_info.SetDateFormat(own);
    EXPECT_EQ(FormatDate(kit.language, kit.exit_info, "12-31-95", 0), text) << int(own);
  }
}

TEST_F(FormatDateTest, MonthNamesComeFromTheLanguageTexts) {
  // Text number n sits at index n - 1, so December, text 383 + 12 = 395, is the last element.
  std::vector<RalText> texts(395);
  texts[383] = {0, "January"};
  texts[394] = {0, "Dez"};
  texts[388] = {0, std::string(255, 'x')};  // June's name fills a whole short string
  WriteSystem("ENGLISH.RAL", *BuildRalFile(texts));
  LanguageRecord english;
  english.SetRalPath(kit.state.SystemDirectory + "ENGLISH.RAL");
  WriteSystem("LANGUAGE.RA", ImageBytes(english));
  kit.exit_info.SetLanguageNumber(1);
  // Selecting comes last, as it depends on both files and the language number.
  kit.language.SelectLanguage();
  EXPECT_EQ(FormatDate(kit.language, kit.exit_info, "01-05-27", 4), "05-January-27");
  EXPECT_EQ(FormatDate(kit.language, kit.exit_info, "12-24-27", 4), "24-Dez-27");
  // February's entry was left empty, so the built-in name is expected.
  EXPECT_EQ(FormatDate(kit.language, kit.exit_info, "02-24-27", 4), "24-Feb-27");
  // "01-" takes 3 of the 255 characters, leaving 252 of the name and none of "-27".
  EXPECT_EQ(FormatDate(kit.language, kit.exit_info, "06-01-27", 4), "01-" + std::string(252, 'x'));
}

}  // namespace
}  // namespace kevo
