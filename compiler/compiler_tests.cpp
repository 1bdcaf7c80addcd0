/*
 * Runs the compiler in-process on real files in a temporary directory and checks what it leaves
 * behind: the datafile, the console lines, the warnings and the exit code. The fixture passes
 * arguments to RunCompiler through a fault-injecting file layer, a fake clock and a console that
 * records its text. The datafile's bytes are then decoded back into a header and items for
 * comparison with the expected ones. Many tests are tables of sources run in one loop, so files
 * and console text carry over from case to case unless the loop resets them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/item_file.h"
#include "common/item_reader.h"
#include "compiler/compiler.h"
#include "platform/files.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/faulty_files.h"
#include "tests/fakes/program_ends.h"
#include "tests/fakes/temp_directory.h"

namespace kevo {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Keeps console lines and warnings apart, so that a test can show that a warning leaves the
// console text unchanged. Text adds up over several runs until Clear is called.
class RecordingConsole : public CompilerConsole {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void Warn(std::string_view line) override { warnings.emplace_back(line); }
  bool OverwritesLines() const override { return terminal; }
  // What was written after the banner and its empty line.
  std::string AfterBanner() const {
    // The banner ends at the first empty line, so the search is for two line ends in a row and the
    // result starts 4 characters later. Without such a line the whole text is returned, which
    // makes a missing banner end visible in the failed comparison.
    std::size_t end = text_.find("\r\n\r\n");
    return end == std::string::npos ? text_ : text_.substr(end + 4);
  }
  const std::string& All() const { return text_; }
  void Clear() {
    text_.clear();
    warnings.clear();
  }

  // False stands for a file or pipe, where the count of items is written once; true makes each
  // count overwrite the one before it.
  bool terminal = false;  // set by the test
  std::vector<std::string> warnings;

 private:
  std::string text_;
};

struct Datafile {
  ItemFileHeader header;
  Items items;
};

// Follows the index as a reader of the format would: entry k gives the text offset and two
// lengths, and the answer starts where the question ends. For "ab" and "cd" at offset 255, the
// question is bytes 255 to 256 and the answer 257 to 258. The index and texts must lie inside the
// image, since entries are copied without a check against its size.
Datafile Decode(const std::string& image) {
  Datafile file;
  // The copy is limited to the image's size, so an image shorter than a header is not read past
  // its end.
  std::copy_n(image.begin(), std::min(image.size(), kItemFileHeaderSize),
              file.header.bytes.begin());
  for (std::uint32_t k = 0; k < file.header.ItemCount(); ++k) {
    ItemIndexEntry entry;
    std::copy_n(image.begin() + ItemIndexEntryOffset(k), kItemIndexEntrySize, entry.bytes.begin());
    file.items.emplace_back(
        image.substr(entry.TextOffset(), entry.QuestionLength()),
        image.substr(entry.TextOffset() + entry.QuestionLength(), entry.AnswerLength()));
  }
  return file;
}

class CompilerTest : public ::testing::Test {
 protected:
  // Runs bm_comp on the arguments; the exit code.
  int Run(std::vector<std::string> arguments) {
    // RunCompiler returns normally at "- Ready", which yields no end code and so counts as 0. Some
    // failures also end with 0, so a test that needs to know whether a datafile was made must look
    // at the file or the console as well.
    return EndCode([&] { RunCompiler(arguments, files, clock, console); }).value_or(0);
  }

  // Compiles the source text as ITEMS.TXT; the datafile's image, checked against the invariants.
  Datafile Compile(const std::string& source) {
    temp.WriteFile("ITEMS.TXT", source);
    // These are EXPECT checks, so a failed compile is reported with the console text and the
    // helper still goes on to decode whatever image there is.
    EXPECT_EQ(Run({temp.Path("ITEMS.TXT")}), 0) << console.All();
    std::string image = temp.ReadFile("ITEMS.BM");
    EXPECT_EQ(ItemFileProblem(
                  ByteView(reinterpret_cast<const std::uint8_t*>(image.data()), image.size())),
              "");
    return Decode(image);
  }

  // The names in the temporary directory.
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    // Subdirectories are listed too, and a temporary output left beside the datafile would show up
    // as an extra name.
    for (const DirectoryEntry& entry : files.Find(temp.Path("*.*"), kAnyFile)) {
      names.push_back(entry.name);
    }
    return names;
  }

  // The order of these members matters: posix is built on environment and files on posix, and
  // members are constructed in the order of declaration.
  TempDirectory temp;
  FakeEnvironment environment;
  PosixFiles posix{environment};
  FaultyFiles files{posix};
  FakeClock clock;
  RecordingConsole console;
};

constexpr const char* kEightLines =
    ":SOURCE: The sysop\r\n"
    "?How many legs has a spider?\r\n"
    "Eight\r\n"
    "; a comment\r\n"
    "?Name the colours+\r\n"
    "?of the flag.\r\n"
    "Red, white+\r\n"
    "and blue.\r\n";

TEST_F(CompilerTest, TheEightLineExampleGivesItsTwoItems) {
  clock.SetDate(2026, 12, 22, 2);
  clock.SetTime(13, 45, 31);
  Datafile file = Compile(kEightLines);
  EXPECT_EQ(file.items, (Items{{"How many legs has a spider?", "Eight"},
                               {"Name the colours|of the flag.", "Red, white|and blue."}}));
  EXPECT_EQ(file.header.SourceLabel(), "The sysop");
  EXPECT_EQ(file.header.QuestionHeading(), "-+- Question -+-");
  EXPECT_EQ(file.header.AnswerHeading(), "-+- Answer -+-");
  EXPECT_EQ(file.header.PressKeyLine(), "-+- Press a key to continue -+-");
  EXPECT_EQ(file.header.NextItem(), 0);
  // Packed values are compared because DOS time counts seconds in steps of two, so the odd second
  // 31 could not be read back exactly.
  EXPECT_EQ(file.header.Created(), PackDosDateTime(clock.Today(), clock.Now()));
  EXPECT_EQ(console.AfterBanner(),
            "- Checking inputfile\r\n"
            "- Creating outputfile\r\n"
            "- Adding data to outputfile\r\n"
            "- Entries: 2\r\n"
            "- Ready\r\n");
  EXPECT_EQ(console.warnings, std::vector<std::string>{});
  EXPECT_EQ(Listing(), (std::vector<std::string>{"ITEMS.BM", "ITEMS.TXT"}));
}

// On a terminal each item's count takes the place of the last on one line; in a file or a pipe
// the line holds the last count alone. Either way the count is of the items in the datafile.
TEST_F(CompilerTest, TheProgressLineCountsTheItemsAndOverwritesItselfOnlyOnATerminal) {
  console.terminal = true;
  Compile(kEightLines);
  // Each count ends in a CR alone, which returns the cursor for the next one. After the last count
  // a CR LF closes the line, hence the two CRs in a row before the LF.
  EXPECT_NE(console.AfterBanner().find("- Adding data to outputfile\r\n"
                                       "- Entries: 1\r- Entries: 2\r\r\n"
                                       "- Ready\r\n"),
            std::string::npos)
      << console.AfterBanner();
}

TEST_F(CompilerTest, LayoutHasTheIndexAfterTheHeaderAndTextsInSourceOrder) {
  Compile("?ab\ncd\n?e\n\n");
  std::string image = temp.ReadFile("ITEMS.BM");
  // The header takes 243 bytes, two index entries of 6 bytes take 12 and the texts "ab", "cd", "e"
  // and an empty answer take 5. The first text therefore starts at 243 + 12 = 255.
  ASSERT_EQ(image.size(), 243u + 12 + 5);
  EXPECT_EQ(image.substr(255), "abcde");
  ItemIndexEntry first;
  std::copy_n(image.begin() + 243, 6, first.bytes.begin());
  EXPECT_EQ(first.TextOffset(), 255);
  // The bytes after each label's used length are zero.
  EXPECT_EQ(image.substr(31 + 1 + 20, 31), std::string(31, '\0'));
}

TEST_F(CompilerTest, ItemRules) {
  // Makes a question line of exactly 255 characters: '?', 253 letters and '+'. The joined text
  // then holds 253 letters and '|', leaving room for one character. The next line's '+' fills it
  // and is kept as text instead of asking for another line, so "answer" becomes the answer.
  const std::string long_question(253, 'q');
  struct Case {
    const char* what;
    std::string source;
    Items items;
  } cases[] = {
      {"a line beginning with '?' after a question is its answer",
       "?Q\n?A\n?Q2\nA2\n",
       {{"Q", "?A"}, {"Q2", "A2"}}},
      {"an empty answer line; later lines are examined again",
       "?Q\n\n?Q2\nA2\n",
       {{"Q", ""}, {"Q2", "A2"}}},
      {"a question on the last line gets an empty answer", "x\n?Last", {{"Last", ""}}},
      {"a '+' on the last line leaves a final '|'", "?Q\nA+", {{"Q", "A|"}}},
      {"an answer's continuation keeps its '?'", "?Q\nA+\n?B\n", {{"Q", "A|?B"}}},
      {"continuation over several lines", "?a+\n?b+\nc\nd+\n+\ne\n", {{"a|b|c", "d||e"}}},
      {"only a line's first character starts an item", " ?Q\nA\n;?Q\n", {}},
      {"spaces inside and around texts stay", "? Q  \n  A \n", {{" Q  ", "  A "}}},
      {"LF, CR LF and a CR that ends no line", "?Q\r\nA\rB\n", {{"Q", "A\rB"}}},
      {"read blocks made only of line ends", std::string(70000, '\n') + "?Q\nA\n", {{"Q", "A"}}},
      {"^Z ends the text", "?Q\nA\n\x1a?Q2\nA2\n", {{"Q", "A"}}},
      {"a long line keeps its first 255 characters",
       std::string("?").append(300, 'x').append("\nA\n"),
       {{std::string(254, 'x'), "A"}}},
      {"a joined text stops at 255 characters with its '+' kept",
       "?" + long_question + "+\n?+\nanswer\n",
       {{long_question + "|+", "answer"}}},
      {"a keyword line as the answer is the answer",
       "?Q\n:ANSWER: Said\n",
       {{"Q", ":ANSWER: Said"}}},
  };
  for (const Case& c : cases) {
    // Without this a datafile from the case before would remain, and the check that a source
    // without items writes none would fail.
    files.Delete(temp.Path("ITEMS.BM"));
    temp.WriteFile("ITEMS.TXT", c.source);
    int code = Run({temp.Path("ITEMS.TXT")});
    // An empty item list marks a source in which no line starts an item. The exit code is 0 even
    // so, so the absence of the datafile is what tells this case from a successful compile.
    if (c.items.empty()) {
      EXPECT_EQ(code, 0) << c.what;
      EXPECT_FALSE(temp.Exists("ITEMS.BM")) << c.what;
      continue;
    }
    ASSERT_EQ(code, 0) << c.what;
    EXPECT_EQ(Decode(temp.ReadFile("ITEMS.BM")).items, c.items) << c.what;
  }
}

TEST_F(CompilerTest, LinesAcrossTheReadBlocksOfTheSourceStayWhole) {
  // The source is read in blocks of 64 KiB; move a CR LF line pair across the boundary.
  constexpr std::size_t kBlock = 64 * 1024;
  // The item is 322 bytes long and has two CR LF pairs near its start and one at its end. Its last
  // line overflows: "Answer|" takes 7 of the 255 characters, so 248 of the 300 letters remain.
  const std::string item = "?Question\r\nAnswer+\r\n" + std::string(300, 'x') + "\r\n";
  const Items expected = {{"Question", "Answer|" + std::string(248, 'x')}};
  // Tries each split of the item, from starting right at the boundary (0) to ending right at it
  // (322), so the boundary falls once between the CR and LF of each pair and once inside each
  // text.
  for (std::size_t before_boundary = 0; before_boundary <= item.size(); ++before_boundary) {
    // The comment line is ';', the dashes and a line end, together kBlock - before_boundary bytes.
    // The 2 taken off makes room for the ';' and the LF, so the item starts before_boundary bytes
    // ahead of the boundary.
    std::string filler = std::string(";").append(kBlock - before_boundary - 2, '-').append("\n");
    temp.WriteFile("ITEMS.TXT", filler + item);
    ASSERT_EQ(Run({temp.Path("ITEMS.TXT")}), 0) << before_boundary;
    EXPECT_EQ(Decode(temp.ReadFile("ITEMS.BM")).items, expected) << before_boundary;
  }
}

TEST_F(CompilerTest, LabelsAreTrimmedCutAndTheLastOneWins) {
  Datafile file = Compile(
      ":SOURCE: \t  \xff\n"
      ":QUESTION: First\n"
      ":QUESTION:\tSecond \n"
      ":ENTER:" +
      std::string(60, 'k') +
      "\n"
      " :ANSWER: not a keyword line\n"
      ":answer: nor this\n"
      "?Q\n"
      ":ANSWER: Set from the answer line\n");
  // The label holds nothing but blanks, with byte 0xFF (the no-break space of cp437) trimmed like
  // the space and tab, so the default is used.
  EXPECT_EQ(file.header.SourceLabel(), "Created by Anonymous");
  EXPECT_EQ(file.header.QuestionHeading(), "Second");
  EXPECT_EQ(file.header.PressKeyLine(), std::string(50, 'k'));
  // A keyword line standing where an answer is due does both jobs: it sets the label, trimmed, and
  // its whole line is the answer's text. The indented and the lower-case keyword lines set
  // nothing.
  EXPECT_EQ(file.header.AnswerHeading(), "Set from the answer line");
  EXPECT_EQ(file.items, (Items{{"Q", ":ANSWER: Set from the answer line"}}));

  // The last label wins even when it is empty: it brings back the default instead of keeping
  // "Someone". A label after the items still counts, as the labels belong to the whole datafile.
  Datafile emptied = Compile(":SOURCE: Someone\n?Q\nA\n:SOURCE:\n");
  EXPECT_EQ(emptied.header.SourceLabel(), "Created by Anonymous");
}

// Each shape of a broken item still compiles as the rules say; a warning names the line and what
// is wrong with it, and the console lines stay as they are.
TEST_F(CompilerTest, BrokenItemsAreWarnedAboutWithTheirLineNumbers) {
  const std::string text_255(255, 't');
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> warnings;  // each after "ITEMS.TXT"
  } cases[] = {
      {"well formed, with comments, labels and blank lines",
       "; items\n:SOURCE: Me\n\n  \t\n  ; indented comment\n?Q\nA+\nmore\n",
       {}},
      {"the source ends after the question",
       "?Q1\nA1\n\n?Q2",
       {":4: warning: the question has no answer: the source ends after it"}},
      {"the question goes on past the end",
       "?Q1+\n?Q2+",
       {":1: warning: the question has no answer: the source ends after it"}},
      {"the answer goes on past the end",
       "?Q\nA+\nB+",
       {":3: warning: the answer ends in '+', but the source ends after it"}},
      {"a question that lost its '?', and its answer",
       "?Q1\nA1\nQ2\nA2\n?Q3\nA3\n",
       {": warning: 2 lines passed over are not blank, comments (';') or labels: lines 3, 4"}},
      {"an empty answer line pushes the answer out",
       "?Q\n\nA\n",
       {": warning: 1 line passed over is not blank, a comment (';') or a label: line 3"}},
      {"many lines passed over are numbered up to five",
       "a\nb\n:SORCE: typo\nc\n?Q\nA\nd\ne\nf\n",
       {": warning: 7 lines passed over are not blank, comments (';') or labels: lines 1, 2, 3, "
        "4, 7 and more"}},
      {"a line cut to 255 characters",
       "\n?Q\n" + text_255 + "x\n",
       {":3: warning: the answer is cut to 255 characters"}},
      {"a joined text cut at its capacity",
       "?" + text_255.substr(0, 250) + "+\n?qqqqqqq\nA\n",
       {":2: warning: the question is cut to 255 characters"}},
      {"a text whose '+' falls on its last character",
       "?Q\n" + text_255.substr(1) + "+\nB\n",
       {":2: warning: the answer is cut to 255 characters",
        ": warning: 1 line passed over is not blank, a comment (';') or a label: line 3"}},
      {"a label cut to 50 characters",
       "\n:ENTER: " + std::string(51, 'e') + "\n?Q\nA\n",
       {":2: warning: the :ENTER: label is cut to 50 characters"}},
  };
  // The line numbers follow the fault: a question without an answer is reported at its first line,
  // even if it is continued, while an answer still open at the end is reported at its last line.
  // An unknown keyword such as ":SORCE:" counts as a line passed over.
  for (const Case& c : cases) {
    files.Delete(temp.Path("ITEMS.BM"));
    temp.WriteFile("ITEMS.TXT", c.source);
    // The console adds up over runs, so without clearing it the warnings of earlier cases would be
    // compared too.
    console.Clear();
    ASSERT_EQ(Run({temp.Path("ITEMS.TXT")}), 0) << c.what;
    EXPECT_TRUE(temp.Exists("ITEMS.BM")) << c.what;
    std::vector<std::string> expected;
    for (const std::string& warning : c.warnings)
      expected.push_back(temp.Path("ITEMS.TXT") + warning);
    EXPECT_EQ(console.warnings, expected) << c.what;
    EXPECT_TRUE(console.AfterBanner().starts_with("- Checking inputfile\r\n- Creating outputfile"))
        << c.what;
  }
}

// A source whose questions all lost their '?' has no item; the warning says where they went.
TEST_F(CompilerTest, ASourceWithoutItemsStillNamesTheLinesPassedOver) {
  // Neither line begins with '?', so both are passed over and no item starts. The warning has to
  // be given although the run ends with an error line and no datafile.
  temp.WriteFile("ITEMS.TXT", "Q\nA\n");
  EXPECT_EQ(Run({temp.Path("ITEMS.TXT")}), 0);
  EXPECT_TRUE(console.AfterBanner().ends_with("ERROR: no data found in inputfile.\r\n"));
  EXPECT_EQ(
      console.warnings,
      std::vector<std::string>{
          temp.Path("ITEMS.TXT") +
          ": warning: 2 lines passed over are not blank, comments (';') or labels: lines 1, 2"});
}

TEST_F(CompilerTest, TheOutputNameLosesTheExtensionOfTheFileNameOnly) {
  // The name has no extension while its directory has a dot in it. Cutting at the last dot of the
  // whole path would give "quiz.BM" instead of "quiz.d/items.BM".
  temp.WriteFile("quiz.d/items", "?Q\nA\n");
  ASSERT_EQ(Run({temp.Path("quiz.d/items")}), 0);
  EXPECT_TRUE(temp.Exists("quiz.d/items.BM"));
  // An existing datafile spelt in another case is the one replaced.
  temp.WriteFile("other/items.txt", "?Q\nA\n");
  temp.WriteFile("other/Items.Bm", "old");
  // Also shows that a second argument is accepted and has no effect on the output's name.
  ASSERT_EQ(Run({temp.Path("other/items.txt"), "ignored"}), 0);
  EXPECT_EQ(Decode(temp.ReadFile("other/Items.Bm")).items, (Items{{"Q", "A"}}));
  EXPECT_FALSE(temp.Exists("other/items.BM"));
}

// One expected bad end: the message, the exit code and, where the system gave a cause, the line
// that follows the message.
struct Failure {
  const char* what;
  std::string message;
  int exit_code;
  std::string reason = {};  // the line after the message; none when empty
};

void ExpectFailure(const RecordingConsole& console, int code, const Failure& failure) {
  EXPECT_EQ(code, failure.exit_code) << failure.what;
  std::string text = console.AfterBanner();
  std::string last = failure.message + "\r\n";
  if (!failure.reason.empty()) last += failure.reason + "\r\n";
  // Matching the end of the text proves that nothing is written after the error. With an empty
  // reason the message itself must be the last line, so an unexpected reason line fails the check.
  EXPECT_TRUE(text.ends_with(last)) << failure.what << ": " << text;
}

TEST_F(CompilerTest, FailuresBeforeTheOutputWriteNothing) {
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(console.AfterBanner(), "Usage: bm_comp <DataFile>\r\n");
  EXPECT_TRUE(console.All().starts_with("BM_COMP 1.0"));

  // Ends that come before any output is opened. The exit codes differ on purpose of the interface:
  // a missing file or one without items ends with 0, a source that is its own datafile with 1.
  struct Case {
    const char* what;
    std::string message;
    int exit_code;
    std::string name;
    std::string source;    // empty: no such file
    std::string reason{};  // the line after the message
  } cases[] = {
      {"not found", "ERROR: Inputfile not found.", 0, "NONE.TXT", "",
       temp.Path("NONE.TXT") + ": No such file or directory"},
      {"no item", "ERROR: no data found in inputfile.", 0, "EMPTY.TXT", "; nothing\n:SOURCE: x\n"},
      {"a directory", "ERROR: no data found in inputfile.", 0, "DIR.TXT", ""},
      {"the datafile itself", "ERROR: Inputfile and outputfile are the same.", 1, "old.bm",
       "?Q\nA\n"},
  };
  temp.MakeDirectory("DIR.TXT");
  for (const Case& c : cases) {
    if (!c.source.empty()) temp.WriteFile(c.name, c.source);
    // Taken after the source is written, so the comparison afterwards shows just what the run
    // itself added or removed.
    std::vector<std::string> before = Listing();
    console.Clear();
    ExpectFailure(console, Run({temp.Path(c.name)}), {c.what, c.message, c.exit_code, c.reason});
    EXPECT_EQ(Listing(), before) << c.what;
  }
  // For "old.bm" the output name differs from the source in case alone, and an existing file in
  // another case is the one replaced. The compile must stop there, or it would overwrite its own
  // source.
  EXPECT_EQ(temp.ReadFile("old.bm"), "?Q\nA\n");
}

TEST_F(CompilerTest, AFailedCompileKeepsTheOldDatafileLeavesNoTemporaryFileAndSaysWhy) {
  const std::string old_datafile = "the datafile of yesterday";
  const std::string datafile = temp.Path("ITEMS.BM");
  // The reason names the datafile the user knows, even when the operation that failed was on the
  // temporary file beside it.
  const std::string eio = datafile + ": Input/output error";
  const std::string full = datafile + ": No space left on device";
  // The pattern "ITEMS.BM.*" hits the temporary file and "ITEMS.BM" the final rename. The write
  // cases differ in their last number, which picks the stage: the header comes first, the texts
  // after one write and the index after two. Error 28 is reported as "No space left on device" and
  // 5 as "Input/output error".
  struct Case {
    Failure failure;
    FileFault fault;
  } cases[] = {
      {{"create", "ERROR: Couldn't open outputfile.", 1, eio},
       {"ITEMS.BM.*", FileOperation::kOpen}},
      {{"header", "ERROR: Couldn't write output data.", 1, eio},
       {"ITEMS.BM.*", FileOperation::kWrite}},
      {{"texts", "ERROR: Couldn't write output data.", 1, full},
       {"ITEMS.BM.*", FileOperation::kWrite, 28, 1}},
      {{"index", "ERROR: Couldn't write output data.", 1, full},
       {"ITEMS.BM.*", FileOperation::kWrite, 28, 2}},
      {{"close", "ERROR: Couldn't write output data.", 1, eio},
       {"ITEMS.BM.*", FileOperation::kClose}},
      // The items read before the failure are counted, and the compile still fails.
      {{"source unreadable", "ERROR: Couldn't write output data.", 1,
        temp.Path("ITEMS.TXT") + ": Input/output error"},
       {"ITEMS.TXT", FileOperation::kRead, 5, 1}},
      {{"replacing the old file", "ERROR: Couldn't open outputfile.", 1, eio},
       {"ITEMS.BM", FileOperation::kRename}},
  };
  temp.WriteFile("ITEMS.TXT", kEightLines);
  for (const Case& c : cases) {
    // The old content is put back for each case and is not a valid datafile, so any byte written
    // over it shows in the comparison below.
    temp.WriteFile("ITEMS.BM", old_datafile);
    files.Clear();
    files.Inject(c.fault);
    console.Clear();
    ExpectFailure(console, Run({temp.Path("ITEMS.TXT")}), c.failure);
    // Shows that the injected fault was really reached and that the run did not fail for some
    // other reason.
    EXPECT_GT(files.FailuresSoFar(), 0) << c.failure.what;
    EXPECT_EQ(temp.ReadFile("ITEMS.BM"), old_datafile) << c.failure.what;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"ITEMS.BM", "ITEMS.TXT"})) << c.failure.what;
  }
}

// The door opens the datafile for reading and writing, so a recompile must leave it as the door
// could open it; a datafile that links to a shared copy replaces the copy.
TEST_F(CompilerTest, TheNewDatafileKeepsTheOldModeAndALinkStays) {
  temp.WriteFile("ITEMS.TXT", kEightLines);
  temp.MakeDirectory("shared");
  temp.WriteFile("shared/ITEMS.BM", "the shared datafile of yesterday");
  // Mode 0660 lets the group write, which a newly created file would not get under the common
  // umask 022. The check below therefore passes if the mode was carried over from the old
  // datafile.
  ASSERT_EQ(::chmod(temp.Path("shared/ITEMS.BM").c_str(), 0660), 0);
  ASSERT_EQ(::symlink("shared/ITEMS.BM", temp.Path("ITEMS.BM").c_str()), 0);
  ASSERT_EQ(Run({temp.Path("ITEMS.TXT")}), 0) << console.All();
  struct stat link {
  }, datafile{};
  // lstat looks at the link itself and stat at the file behind it. A rename onto the link's own
  // name would have put a plain file in its place and left the shared copy old.
  ASSERT_EQ(::lstat(temp.Path("ITEMS.BM").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(::stat(temp.Path("shared/ITEMS.BM").c_str(), &datafile), 0);
  // The mask drops the file type bits, leaving the permission bits to compare.
  EXPECT_EQ(datafile.st_mode & 07777, 0660u);
  EXPECT_EQ(Decode(temp.ReadFile("shared/ITEMS.BM")).header.ItemCount(), 2);
  EXPECT_EQ(console.All().find("owner"), std::string::npos) << console.All();
  EXPECT_EQ(Listing(), (std::vector<std::string>{"ITEMS.BM", "ITEMS.TXT", "shared"}));
}

TEST_F(CompilerTest, MoreItemsThanTheCountHoldsAreRefused) {
  std::string source;
  // One item more than the 16-bit count can hold; a count that wrapped round would come out as 0.
  for (int k = 0; k < 65536; ++k) source += "?q\na\n";
  temp.WriteFile("ITEMS.TXT", source);
  ExpectFailure(console, Run({temp.Path("ITEMS.TXT")}),
                {"65536 items", "ERROR: Too many items in inputfile (at most 65535).", 1});
  EXPECT_FALSE(temp.Exists("ITEMS.BM"));
}

// The most items a datafile holds, with texts long enough to fill megabytes: every text and every
// progress line arrives whole and in order.
TEST_F(CompilerTest, AFullCountOfLongItemsKeepsEveryTextAndEveryProgressLine) {
  std::string source, progress;
  Items expected;
  for (int k = 0; k < 65535; ++k) {
    // The lengths vary with k in two different rhythms, 50 and 37, so a wrong length or offset in
    // one entry would show as shifted text. The number in each text makes it unique, so swapped
    // items show too.
    std::string question = "Question " + std::to_string(k) + std::string(k % 50, 'q');
    std::string answer = std::string(k % 37, 'a') + "Answer " + std::to_string(k);
    source += "?" + question + "\r\n" + answer + "\r\n\r\n";
    expected.emplace_back(question, answer);
    progress += "- Entries: " + std::to_string(k + 1) + "\r";
  }
  console.terminal = true;
  ASSERT_GT(source.size(), std::size_t{3} << 20);
  Datafile file = Compile(source);
  EXPECT_EQ(file.header.ItemCount(), 65535);
  EXPECT_TRUE(file.items == expected);
  EXPECT_NE(
      console.AfterBanner().find("- Adding data to outputfile\r\n" + progress + "\r\n- Ready\r\n"),
      std::string::npos);
}

TEST_F(CompilerTest, TheExampleItemsRotateThroughEveryItem) {
  // The test needs the source tree's path in the environment and fails without it, as the example
  // file is read from there.
  const char* source_dir = std::getenv("KEVO_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  std::string example = std::string(source_dir) + "/examples/items.txt";
  std::ifstream in(example, std::ios::binary);
  ASSERT_TRUE(in.good()) << example;
  temp.WriteFile("items.txt", std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_EQ(Run({temp.Path("items.txt")}), 0) << console.All();
  EXPECT_EQ(console.warnings, std::vector<std::string>{}) << "the sample items are well formed";
  Datafile compiled = Decode(temp.ReadFile("items.BM"));
  // Stops the test on a short or empty result, which also keeps the remainder taken below from
  // dividing by zero.
  ASSERT_GE(compiled.items.size(), 30u);

  // Drops the reader's messages, so trouble in reading shows up as a question or answer that does
  // not match.
  struct SilentEnds : ItemReaderEnds {
    void WriteLine(std::string_view) override {}
    void Unusable(std::string_view, std::string_view) override {}
  } ends;
  // Makes one call more than there are items. The calls share no state but the datafile, so its
  // stored next item has to advance with each read; with 30 items, call 30 must give item 0 again.
  for (std::size_t call = 0; call <= compiled.items.size(); ++call) {
    NextItemRead read = ReadNextItem(files, temp.Path("items.BM"), ends);
    const auto& [question, answer] = compiled.items[call % compiled.items.size()];
    EXPECT_EQ(read.Question, question) << call;
    EXPECT_EQ(read.Answer, answer) << call;
  }
}

}  // namespace
}  // namespace kevo
