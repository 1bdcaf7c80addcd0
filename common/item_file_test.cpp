/*
 * Pins the datafile layout to literal byte positions, so that a moved field or a changed byte
 * order fails even where a getter and its setter still agree. Packed times and datafile names are
 * compared with values worked out by hand. The tests of ItemFileProblem start from a small valid
 * image and break it in one place per case; they ask only that some problem is reported, not which
 * one.
 */
#include "common/item_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

namespace kevo {
namespace {

TEST(ItemFileHeader, FieldsSitAtTheirOffsetsLittleEndian) {
  ItemFileHeader header;
  header.SetMagic();
  header.SetCreated(0x44332211);
  header.SetItemCount(0x0102);
  header.SetNextItem(0x0304);
  header.SetSourceLabel("src");
  header.SetQuestionHeading("q");
  header.SetAnswerHeading("a");
  header.SetPressKeyLine("k");
  const auto& b = header.bytes;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 30), kItemFileMagic);
  EXPECT_EQ(b[30], 0x1A);
  EXPECT_EQ(b[31], 3);
  EXPECT_EQ(std::string(b.begin() + 32, b.begin() + 35), "src");
  EXPECT_EQ((std::vector<int>{b[82], b[83], b[84], b[85]}),
            (std::vector<int>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ((std::vector<int>{b[86], b[87], b[88], b[89]}),
            (std::vector<int>{0x02, 0x01, 0x04, 0x03}));
  EXPECT_EQ(b[90], 1);
  EXPECT_EQ(b[91], 'q');
  EXPECT_EQ(b[141], 1);
  EXPECT_EQ(b[142], 'a');
  EXPECT_EQ(b[192], 1);
  EXPECT_EQ(b[193], 'k');
  EXPECT_EQ(ItemIndexEntryOffset(0), 243);
  // Three entries of 6 bytes after the header: 243 + 18.
  EXPECT_EQ(ItemIndexEntryOffset(3), 261);
}

TEST(ItemFileHeader, LabelsAreCutTo50AndADamagedLengthReadsAs50) {
  ItemFileHeader header;
  header.SetSourceLabel(std::string(60, 'x'));
  EXPECT_EQ(header.bytes[31], 50);
  EXPECT_EQ(header.SourceLabel(), std::string(50, 'x'));
  header.bytes[90] = 200;  // damaged: more than the field holds
  EXPECT_EQ(header.QuestionHeading().size(), 50u);
  header.SetMagic();
  header.bytes[0] = 'z';  // case matters
  EXPECT_FALSE(header.HasMagic());
}

TEST(ItemIndexEntry, OffsetIsSigned32AndLengthsFollow) {
  ItemIndexEntry entry;
  entry.SetTextOffset(-2);
  entry.SetQuestionLength(255);
  entry.SetAnswerLength(7);
  // In two's complement -2 is 0xFFFFFFFE, stored low byte first.
  EXPECT_EQ((std::vector<int>(entry.bytes.begin(), entry.bytes.end())),
            (std::vector<int>{0xFE, 0xFF, 0xFF, 0xFF, 255, 7}));
  EXPECT_EQ(entry.TextOffset(), -2);
}

TEST(PackDosDateTime, TimeWordLowDateWordHigh) {
  // 2026-12-22 13:45:31: date (46 << 9 | 12 << 5 | 22), time (13 << 11 | 45 << 5 | 15).
  std::uint32_t packed = PackDosDateTime(Date{2026, 12, 22, 2}, TimeOfDay{13, 45, 31, 0});
  EXPECT_EQ(packed & 0xFFFF, (13u << 11) | (45u << 5) | 15u);
  EXPECT_EQ(packed >> 16, (46u << 9) | (12u << 5) | 22u);
  // 1970 is held at 1980, so the year bits are zero and only month 1 and day 1 remain.
  EXPECT_EQ(PackDosDateTime(Date{1970, 1, 1, 4}, TimeOfDay{}) >> 16, (1u << 5) | 1u);
}

// The 130-letter name is first cut to 127 characters and then to 124, which with the three of the
// extension makes 127 again.
TEST(ItemDataFileName, CutsTheExtensionOfTheFileNameOnly) {
  struct Case {
    std::string name;
    std::string datafile;
  } cases[] = {
      {"ITEMS", "ITEMS.BM"},         {"ITEMS.TXT", "ITEMS.BM"},
      {"items.src.txt", "items.BM"}, {"D:\\BBS.DIR\\ITEMS.TXT", "D:\\BBS.DIR\\ITEMS.BM"},
      {"./items.txt", "./items.BM"}, {"../quiz.d/items", "../quiz.d/items.BM"},
      {"ITEMS.BM", "ITEMS.BM"},      {std::string(130, 'a'), std::string(124, 'a') + ".BM"},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemDataFileName(c.name), c.datafile) << c.name;
}

// A well-formed file of two items, to be damaged one field at a time.
std::vector<std::uint8_t> TwoItemFile() {
  ItemFileHeader header;
  header.SetMagic();
  header.SetItemCount(2);
  header.SetSourceLabel("s");
  std::vector<std::uint8_t> file(header.bytes.begin(), header.bytes.end());
  // The header and two entries end at 243 + 12 = 255. Of the five bytes after that the texts use
  // four, and the spare one shows that unused bytes at the end are accepted.
  file.resize(255 + 5);
  for (int k = 0; k < 2; ++k) {
    ItemIndexEntry entry;
    // Item 0 takes bytes 255 and 256, item 1 takes 257 and 258.
    entry.SetTextOffset(255 + 2 * k);
    entry.SetQuestionLength(1);
    entry.SetAnswerLength(1);
    std::copy(entry.bytes.begin(), entry.bytes.end(), file.begin() + ItemIndexEntryOffset(k));
  }
  return file;
}

// A count of 200 needs an index up to 243 + 1200 = 1443, far past the 260 bytes there are. Byte
// 243 is the low byte of item 0's text offset, and 254 is one below the texts area. Byte 254 is
// item 1's answer length, and 257 + 1 + 5 = 263 is past the end.
TEST(ItemFileProblem, NamesEachBrokenInvariant) {
  EXPECT_EQ(ItemFileProblem(TwoItemFile()), "");
  struct Case {
    const char* what;
    void (*damage)(std::vector<std::uint8_t>&);
  } cases[] = {
      {"short", [](std::vector<std::uint8_t>& f) { f.resize(100); }},
      {"magic", [](std::vector<std::uint8_t>& f) { f[29] = '1'; }},
      {"eof mark", [](std::vector<std::uint8_t>& f) { f[30] = 0; }},
      {"no items", [](std::vector<std::uint8_t>& f) { f[86] = 0; }},
      {"next item", [](std::vector<std::uint8_t>& f) { f[88] = 2; }},
      {"label", [](std::vector<std::uint8_t>& f) { f[192] = 51; }},
      {"index beyond the end", [](std::vector<std::uint8_t>& f) { f[86] = 200; }},
      {"text before the texts area", [](std::vector<std::uint8_t>& f) { f[243] = 254; }},
      {"text past the end", [](std::vector<std::uint8_t>& f) { f[254] = 5; }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = TwoItemFile();
    c.damage(file);
    EXPECT_NE(ItemFileProblem(file), "") << c.what;
  }
}

}  // namespace
}  // namespace kevo
