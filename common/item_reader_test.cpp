/*
 * Runs the reader on files in a temporary directory and checks the item returned, the bytes left
 * on disk and what the reader reported. Datafile builds the images, RecordingEnds keeps the lines
 * and reasons, and the fixture's Read turns an end of the program into an exit code. File
 * operations pass through FaultyFiles, where a test can make a chosen one fail. Where a test calls
 * Read repeatedly on one file, the NextItem stored by one call decides the item of the next.
 */
#include "common/item_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/faulty_files.h"
#include "tests/fakes/program_ends.h"
#include "tests/fakes/temp_directory.h"

namespace kevo {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// A datafile image as the compiler lays it out.
std::string Datafile(const Items& items, std::uint16_t next_item = 0) {
  ItemFileHeader header;
  header.SetMagic();
  header.SetItemCount(static_cast<std::uint16_t>(items.size()));
  header.SetNextItem(next_item);
  header.SetSourceLabel("The sysop");
  header.SetQuestionHeading("-Q-");
  header.SetAnswerHeading("-A-");
  header.SetPressKeyLine("-K-");
  std::string file(header.bytes.begin(), header.bytes.end());
  std::string texts;
  // Texts start one past the last index entry: at 243 + 12 = 255 for two items.
  std::int32_t offset = static_cast<std::int32_t>(ItemIndexEntryOffset(items.size()));
  for (const auto& [question, answer] : items) {
    ItemIndexEntry entry;
    // The size is taken before this item's texts are appended, so it marks the item's own start.
    // For Q0, A0, Q1, A1 the offsets are 255 and 259.
    entry.SetTextOffset(offset + static_cast<std::int32_t>(texts.size()));
    // A length byte holds at most 255; a text of 256 characters would be stored with length 0.
    entry.SetQuestionLength(static_cast<std::uint8_t>(question.size()));
    entry.SetAnswerLength(static_cast<std::uint8_t>(answer.size()));
    file.append(entry.bytes.begin(), entry.bytes.end());
    texts += question + answer;
  }
  return file + texts;
}

std::uint16_t StoredNextItem(const std::string& file) {
  // Without the casts a byte of 0x80 or more would be sign-extended where char is signed.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(file[88]) |
                                    static_cast<unsigned char>(file[89]) << 8);
}

// End is not overridden, so a failure still throws ProgramEnd once its reason is recorded.
class RecordingEnds : public ItemReaderEnds {
 public:
  void WriteLine(std::string_view line) override { lines.emplace_back(line); }
  void Unusable(std::string_view path, std::string_view reason) override {
    // Only the part after the last '/' is kept, so expected texts need not name the temporary
    // directory. Without a slash, npos + 1 wraps to 0 and the whole path stays.
    reasons.push_back(std::string(path.substr(path.find_last_of('/') + 1)) + ": " +
                      std::string(reason));
  }
  std::vector<std::string> lines;
  std::vector<std::string> reasons;  // file name: reason
};

class ReadNextItemTest : public ::testing::Test {
 protected:
  // The item read, or the exit code the reader ended the program with.
  struct Outcome {
    NextItemRead item;
    int exit_code = -1;  // -1: returned
  };

  Outcome Read(std::string_view name = "ITEMS.BM") {
    Outcome outcome;
    // When the reader throws, the assignment inside the lambda does not happen and the item stays
    // default. The value -1 cannot be mistaken for the reader's own exit code, which is 0.
    outcome.exit_code =
        EndCode([&] { outcome.item = ReadNextItem(files, temp.Path(name), ends); }).value_or(-1);
    return outcome;
  }

  TempDirectory temp;
  FakeEnvironment environment;
  // The order of these members matters: posix is built on environment, and files on posix.
  PosixFiles posix{environment};
  FaultyFiles files{posix};
  RecordingEnds ends;
};

TEST_F(ReadNextItemTest, RotatesStrictlyInTurnAndStoresTheNextIndex) {
  temp.WriteFile("ITEMS.BM", Datafile({{"Q0", "A0"}, {"Q1", "A1"}, {"Q2", "A2"}}));
  const char* expected[] = {"0", "1", "2", "0", "1"};
  // The third call shows item 2 and stores (2 + 1) % 3 = 0, which starts the next round.
  const std::uint16_t stored_after[] = {1, 2, 0, 1, 2};
  for (int call = 0; call < 5; ++call) {
    Outcome outcome = Read();
    ASSERT_EQ(outcome.exit_code, -1);
    EXPECT_EQ(outcome.item.Question, std::string("Q") + expected[call]);
    EXPECT_EQ(outcome.item.Answer, std::string("A") + expected[call]);
    EXPECT_EQ(StoredNextItem(temp.ReadFile("ITEMS.BM")), stored_after[call]);
  }
  EXPECT_TRUE(ends.lines.empty());
}

// With a single item the advance is (0 + 1) % 1 = 0, so the stored index does not move.
TEST_F(ReadNextItemTest, OneItemIsShownEveryTime) {
  temp.WriteFile("ITEMS.BM", Datafile({{"Only", "One"}}));
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(Read().item.Question, "Only");
    EXPECT_EQ(StoredNextItem(temp.ReadFile("ITEMS.BM")), 0);
  }
}

TEST_F(ReadNextItemTest, ReturnsTheLabelsAndChangesNoOtherByte) {
  std::string file = Datafile({{"Q0", "A0"}, {"Q1", "A1"}});
  file[82] = '\x12';  // Created
  // The label's nine characters take bytes 32 to 40, so byte 45 is unused space that must still
  // survive the write back.
  file[45] = 'g';     // after SourceLabel's used length
  file[90] = '\x40';  // a damaged QuestionHeading length: 64
  temp.WriteFile("ITEMS.BM", file);
  Outcome outcome = Read();
  ASSERT_EQ(outcome.exit_code, -1);
  EXPECT_EQ(outcome.item.Header.SourceLabel(), "The sysop");
  EXPECT_EQ(outcome.item.Header.QuestionHeading().size(), 50u);
  EXPECT_EQ(outcome.item.Header.AnswerHeading(), "-A-");
  EXPECT_EQ(outcome.item.Header.PressKeyLine(), "-K-");
  std::string after = temp.ReadFile("ITEMS.BM");
  // The low byte of NextItem going from 0 to 1 is the one change expected.
  file[88] = 1;
  EXPECT_EQ(after, file);
}

// Covers both limits of a length byte, 0 and 255. The '|' must come back as it stands, since the
// reader does not turn it into a line break.
TEST_F(ReadNextItemTest, EmptyAndFullLengthTextsReadWhole) {
  std::string long_text(255, 'q');
  long_text[254] = '|';
  temp.WriteFile("ITEMS.BM", Datafile({{"", ""}, {long_text, std::string(255, 'a')}}));
  Outcome first = Read();
  ASSERT_EQ(first.exit_code, -1);
  EXPECT_EQ(first.item.Question, "");
  EXPECT_EQ(first.item.Answer, "");
  Outcome second = Read();
  ASSERT_EQ(second.exit_code, -1);
  EXPECT_EQ(second.item.Question, long_text);
  EXPECT_EQ(second.item.Answer, std::string(255, 'a'));
}

// The index 7 is replaced by 0 before the advance, so 1 is stored, not 8 or a remainder of it.
TEST_F(ReadNextItemTest, AnIndexPastTheCountReadsItemZero) {
  temp.WriteFile("ITEMS.BM", Datafile({{"Q0", "A0"}, {"Q1", "A1"}, {"Q2", "A2"}}, 7));
  EXPECT_EQ(Read().item.Question, "Q0");
  EXPECT_EQ(StoredNextItem(temp.ReadFile("ITEMS.BM")), 1);
}

TEST_F(ReadNextItemTest, AFileWithoutTheMagicIsRefusedWithOneLine) {
  std::string file = Datafile({{"Q0", "A0"}});
  file[12] = 'b';  // "Brainy" with a small b
  temp.WriteFile("ITEMS.BM", file);
  EXPECT_EQ(Read().exit_code, 0);
  EXPECT_EQ(ends.lines, std::vector<std::string>{"ERROR: Not a BrainyMuffins datafile!"});
  EXPECT_EQ(ends.reasons, std::vector<std::string>{"ITEMS.BM: not a BrainyMuffins datafile"});
  EXPECT_EQ(temp.ReadFile("ITEMS.BM"), file);

  // An empty file leaves the header all zero, so the magic check fails before the short read is
  // looked at. That is why it gets the line, while a file cut at 100 bytes, with its magic whole,
  // counts as damaged.
  temp.WriteFile("EMPTY.BM", "");
  ends.lines.clear();
  EXPECT_EQ(Read("EMPTY.BM").exit_code, 0);
  EXPECT_EQ(ends.lines.size(), 1u);
}

TEST_F(ReadNextItemTest, UnreadableFilesEndSilentlyStayUnchangedAndSayWhy) {
  // The image is 263 bytes long. Cut to 246 it keeps 3 of the 6 bytes of entry 0; cut by 5 it ends
  // at 258, one byte short of item 0's answer.
  const std::string good = Datafile({{"Q0", "A0"}, {"Q1", "A1"}});
  struct Case {
    const char* what;
    std::string file;
    std::string reason;
  } cases[] = {
      {"header only, one item", good.substr(0, 243).replace(86, 2, std::string("\1\0", 2)),
       "damaged"},
      {"ends inside the header", good.substr(0, 100), "damaged"},
      {"ends inside the index", good.substr(0, 246), "damaged"},
      {"text past the end", good.substr(0, good.size() - 5), "damaged"},
      {"no items", std::string(good).replace(86, 2, std::string(2, '\0')), "no items"},
      {"negative text offset", std::string(good).replace(243, 4, "\xfe\xff\xff\xff"), "damaged"},
  };
  for (const Case& c : cases) {
    temp.WriteFile("ITEMS.BM", c.file);
    ends.reasons.clear();
    EXPECT_EQ(Read().exit_code, 0) << c.what;
    // The reader writes only after its reads have succeeded, so these failures leave each byte in
    // place.
    EXPECT_EQ(temp.ReadFile("ITEMS.BM"), c.file) << c.what;
    EXPECT_EQ(ends.reasons, std::vector<std::string>{"ITEMS.BM: " + c.reason}) << c.what;
  }
  ends.reasons.clear();
  EXPECT_EQ(Read("MISSING.BM").exit_code, 0);
  EXPECT_EQ(ends.reasons, std::vector<std::string>{"MISSING.BM: No such file or directory"});
  EXPECT_TRUE(ends.lines.empty());
}

TEST_F(ReadNextItemTest, FailedReadsAndWritesBackEndSilentlyKeepTheStoredIndexAndSayWhy) {
  const std::string file = Datafile({{"Q0", "A0"}, {"Q1", "A1"}});
  // Two successful reads let the header and the index entry through, so the third, the question's,
  // is the one that fails.
  struct Case {
    FileOperation operation;
    FileError error;
    int succeed_first;
    const char* reason;
    bool kept;  // false: the header went out before the close failed
  } cases[] = {
      {FileOperation::kOpen, 13, 0, "Permission denied", true},
      {FileOperation::kRead, 5, 0, "Input/output error", true},
      {FileOperation::kRead, 5, 2, "Input/output error", true},
      {FileOperation::kWrite, 28, 0, "No space left on device", true},
      {FileOperation::kClose, 5, 0, "Input/output error", false},
  };
  for (const Case& c : cases) {
    temp.WriteFile("ITEMS.BM", file);
    files.Clear();
    files.Inject({"ITEMS.BM", c.operation, c.error, c.succeed_first});
    ends.reasons.clear();
    EXPECT_EQ(Read().exit_code, 0) << c.reason;
    // For the failed close the file must differ, as the header with the advanced index is already
    // written by then.
    EXPECT_EQ(temp.ReadFile("ITEMS.BM") == file, c.kept) << c.reason;
    EXPECT_EQ(ends.reasons, std::vector<std::string>{std::string("ITEMS.BM: ") + c.reason})
        << c.reason;
  }
  EXPECT_TRUE(ends.lines.empty());
}

// The file is stored under a lower-case name and asked for in upper case.
TEST_F(ReadNextItemTest, NamesResolveWithoutRegardToCase) {
  temp.WriteFile("items.bm", Datafile({{"Q0", "A0"}}));
  EXPECT_EQ(Read("ITEMS.BM").item.Question, "Q0");
}

}  // namespace
}  // namespace kevo
