/*
 * Runs PosixFiles on real files in a temporary directory that a fake environment maps as drive C,
 * so names pass through drive mapping, case matching, locks and kernel calls together. Tests lay
 * out entries through the TempDirectory or direct system calls, act through DOS names, and then
 * check the disk by exact POSIX path, which shows the spelling and bytes that really landed there.
 * One PosixFiles lives as long as its test, so its directory cache carries over between the steps
 * of a test but not from one test to the next. Process-wide state that a test alters, such as the
 * umask or the current directory, is put back, and a file size limit is confined to a forked
 * child.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fakes/fake_environment.h"
#include "tests/fakes/temp_directory.h"

namespace kevo {
namespace {

// Within this unnamed namespace the name hides the attribute bit kReadOnly of files.h; here it is
// an open mode.
constexpr OpenMode kReadOnly{Access::kRead, Share::kCompatibility, Disposition::kOpenExisting};

// The members' order matters: files keeps a reference to environment, so environment must be built
// before it and destroyed after it.
class FilesTest : public ::testing::Test {
 protected:
  // Mapping the drive after files was constructed is enough, because the variable is read each
  // time a name with a drive is resolved.
  void SetUp() override { environment.Set("KEVO_DRIVE_C", temp.path()); }

  // A failed open comes back as text holding the errno, so a mismatch in a comparison shows the
  // reason. At most 4096 bytes are read, so a longer file would come back cut.
  std::string ReadAll(std::string_view path) {
    OpenResult opened = files.Open(path, kReadOnly);
    if (!opened.ok()) return "<error " + std::to_string(opened.error) + ">";
    std::string text;
    opened.file->ReadText(text, 4096);
    return text;
  }

  // Keeps the order Find gives, which for wildcard searches is by byte value: upper-case letters
  // come before lower-case ones in the expected lists.
  std::vector<std::string> Names(std::string_view pattern, std::uint8_t attributes) {
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : files.Find(pattern, attributes)) names.push_back(entry.name);
    return names;
  }

  TempDirectory temp;
  FakeEnvironment environment;
  PosixFiles files{environment};
};

TEST_F(FilesTest, NamesResolveIgnoringCaseOnEveryComponentWithEitherSeparator) {
  temp.WriteFile("Bbs/Node1/ExitInfo.Bbs", "record");
  // The third name has no separator after the drive and is taken from the drive's root. The fourth
  // passes through X, which does not exist: "X\.." is taken out of the text before the disk is
  // looked at.
  for (const char* name : {"C:\\BBS\\NODE1\\EXITINFO.BBS", "c:/bbs/node1/exitinfo.bbs",
                           "C:BBS\\Node1/EXITINFO.bbs", "C:\\BBS\\.\\X\\..\\NODE1\\EXITINFO.BBS"}) {
    EXPECT_EQ(ReadAll(name), "record") << name;
  }
  EXPECT_EQ(ReadAll(temp.Path("BBS/NODE1/EXITINFO.BBS")), "record");
}

// Of entries that differ only in case, the spelling given wins, and otherwise the smallest name,
// whatever order the directory keeps them in; a directory may be a link to one.
TEST_F(FilesTest, OfNamesThatDifferOnlyInCaseTheSpellingGivenOrElseTheSmallestIsUsed) {
  struct Case {
    std::vector<std::string> entries;
    std::string asked;
    std::string used;
  };
  // In the first case no entry has the spelling asked, so the upper-case one is taken. In the
  // third there is no upper-case entry either, and the listing decides: 'R' sorts before 'r'. In
  // the fourth the first letters are equal and 'E' before 'e' settles it.
  const Case cases[] = {
      {{"readme.txt", "ReadMe.TXT", "README.TXT"}, "Readme.Txt", "README.TXT"},
      {{"readme.txt", "ReadMe.TXT", "README.TXT"}, "readme.txt", "readme.txt"},
      {{"readme.txt", "ReadMe.TXT"}, "README.TXT", "ReadMe.TXT"},
      {{"readme.txt", "rEADME.TXT"}, "Readme.txt", "rEADME.TXT"},
      {{"read-me.1"}, "READ-ME.1", "read-me.1"},
  };
  temp.MakeDirectory("Real");
  ASSERT_EQ(::symlink(temp.Path("Real").c_str(), temp.Path("Docs").c_str()), 0);
  for (const Case& test : cases) {
    // Each file holds its own name, so the text read tells which entry was opened.
    for (const std::string& entry : test.entries) temp.WriteFile("Real/" + entry, entry);
    EXPECT_EQ(ReadAll("C:\\DOCS\\" + test.asked), test.used) << test.asked;
    // Entries left behind would decide the next case: README.TXT from the first two would win in
    // the third.
    for (const std::string& entry : test.entries) ::unlink(temp.Path("Real/" + entry).c_str());
  }
}

TEST_F(FilesTest, ANewFileTakesTheSpellingGivenInsideExistingDirectories) {
  temp.MakeDirectory("Bbs");
  OpenResult created = files.Open(
      "C:\\BBS\\UserOn.BBS", {Access::kWrite, Share::kDenyAll, Disposition::kCreateOrTruncate});
  ASSERT_TRUE(created.ok());
  created.file->WriteText("x");
  created.file->Close();
  EXPECT_TRUE(temp.Exists("Bbs/UserOn.BBS"));
  // The new file is now found from another case, and the path keeps the spelling it was created
  // with.
  EXPECT_EQ(files.HostPath("c:\\bbs\\USERON.BBS"), temp.Path("Bbs/UserOn.BBS"));
}

// Directories are resolved once a run; one that changes its case, is replaced or appears only
// later is found all the same, for reading, for a new file and in a search.
TEST_F(FilesTest, DirectoriesThatChangeAfterTheyWereResolvedAreFoundAsTheyAreNow) {
  constexpr OpenMode kCreate{Access::kWrite, Share::kDenyAll, Disposition::kCreateOrTruncate};
  temp.WriteFile("Bbs/Node1/A.TXT", "a");
  ASSERT_EQ(ReadAll("C:\\BBS\\NODE1\\A.TXT"), "a");

  // The cache now leads to Bbs/Node1, which is gone. The look for A.TXT there fails and so does
  // the listing, which drops the cached directory and resolves the name again.
  ASSERT_EQ(::rename(temp.Path("Bbs/Node1").c_str(), temp.Path("Bbs/NODE1").c_str()), 0);
  EXPECT_EQ(ReadAll("C:\\BBS\\NODE1\\A.TXT"), "a") << "a directory in another case";
  // Now two cached levels are out of date, BBS and BBS\NODE1; resolving the inner one again runs
  // into the outer one, which is dropped and resolved in its turn.
  ASSERT_EQ(::rename(temp.Path("Bbs").c_str(), temp.Path("bbs").c_str()), 0);
  ASSERT_TRUE(files.Open("C:\\BBS\\NODE1\\B.TXT", kCreate).ok());
  EXPECT_EQ(temp.ReadFile("bbs/NODE1/B.TXT"), "") << "a new file in the renamed directory";
  EXPECT_EQ(Names("C:\\BBS\\NODE1\\*.TXT", kAnyFile), (std::vector<std::string>{"A.TXT", "B.TXT"}));

  // The failed open must not leave NODE2 in the cache, as only directories that exist are kept;
  // otherwise the next read would miss the new directory.
  EXPECT_FALSE(files.Open("C:\\BBS\\NODE2\\C.TXT", kReadOnly).ok());
  temp.WriteFile("bbs/Node2/C.TXT", "c");
  EXPECT_EQ(ReadAll("C:\\BBS\\NODE2\\C.TXT"), "c") << "a directory that appeared later";

  ASSERT_EQ(::rename(temp.Path("bbs/Node2").c_str(), temp.Path("bbs/gone").c_str()), 0);
  temp.WriteFile("bbs/node2/C.TXT", "new");
  EXPECT_EQ(ReadAll("C:\\BBS\\NODE2\\C.TXT"), "new") << "a directory replaced by another";
}

TEST_F(FilesTest, DotDotStopsAtTheRootOfADrive) {
  temp.WriteFile("Bbs/Ra.Log", "log");
  // The part after the drive is normalised before it is joined to the mapped directory. In the
  // third name the first ".." has nothing to remove, the next removes BBS and the one after it
  // again nothing, which leaves BBS\RA.LOG.
  for (const char* name : {"C:\\..\\BBS\\RA.LOG", "C:\\..\\..\\..\\BBS\\RA.LOG",
                           "C:..\\BBS\\..\\..\\BBS\\RA.LOG", "c:/bbs/../../../bbs/ra.log"}) {
    EXPECT_EQ(ReadAll(name), "log") << name;
    EXPECT_EQ(files.HostPath(name), temp.Path("Bbs/Ra.Log")) << name;
  }
  // FullPath works on the text alone, so nothing need exist and the case stays as given.
  EXPECT_EQ(files.FullPath("C:\\..\\..\\ETC\\PASSWD"), temp.Path("ETC/PASSWD"));
}

TEST_F(FilesTest, ADriveWithoutAMappingIsNotFound) {
  temp.WriteFile("X.TXT", "x");
  EXPECT_EQ(files.Open("D:\\X.TXT", kReadOnly).error, ENOENT);
  EXPECT_FALSE(files.HostPath("D:\\X.TXT").has_value());
  EXPECT_TRUE(files.Find("D:\\*.*", kAnyFile).empty());
  // Without a mapping only the separators change; the drive letter stays in the name.
  EXPECT_EQ(files.FullPath("D:\\BBS\\X.TXT"), "D:/BBS/X.TXT");
  // An empty name resolves to an empty path rather than to nothing, and Open has to turn that into
  // ENOENT itself.
  EXPECT_EQ(files.Open("", kReadOnly).error, ENOENT);
}

TEST_F(FilesTest, SharingModesFollowTheDosRules) {
  temp.WriteFile("CONFIG.RA", "image");
  struct Case {
    Share first;
    Access first_access;
    Share second;
    bool second_opens;
  } cases[] = {
      {Share::kDenyWrite, Access::kRead, Share::kDenyWrite, true},
      {Share::kDenyWrite, Access::kRead, Share::kDenyAll, false},
      {Share::kDenyAll, Access::kReadWrite, Share::kDenyWrite, false},
      {Share::kDenyAll, Access::kReadWrite, Share::kDenyAll, false},
      {Share::kDenyAll, Access::kReadWrite, Share::kDenyNone, true},
      {Share::kDenyAll, Access::kReadWrite, Share::kCompatibility, true},
      {Share::kDenyNone, Access::kReadWrite, Share::kDenyAll, true},
      {Share::kCompatibility, Access::kReadWrite, Share::kDenyAll, true},
  };
  for (const Case& c : cases) {
    // Both files close at the end of each round, so no lock reaches the next case.
    OpenResult first = files.Open("C:\\CONFIG.RA", {c.first_access, c.first});
    ASSERT_TRUE(first.ok());
    OpenResult second = files.Open("C:\\CONFIG.RA", {Access::kRead, c.second});
    EXPECT_EQ(second.ok(), c.second_opens)
        << static_cast<int>(c.first) << " then " << static_cast<int>(c.second);
    if (!c.second_opens) {
      EXPECT_EQ(second.error, EWOULDBLOCK);
    }
  }
  // Every lock went with its file.
  EXPECT_TRUE(files.Open("C:\\CONFIG.RA", {Access::kReadWrite, Share::kDenyAll}).ok());
}

TEST_F(FilesTest, ARefusedCreateLeavesTheFileWhole) {
  temp.WriteFile("ITEMS.BM", "old contents");
  OpenResult reader = files.Open("C:\\ITEMS.BM", {Access::kRead, Share::kDenyWrite});
  ASSERT_TRUE(reader.ok());
  // The create may cut the file only after it has its lock; cutting as part of the open itself
  // would empty the file although the open is then refused.
  OpenResult writer =
      files.Open("C:\\ITEMS.BM", {Access::kWrite, Share::kDenyAll, Disposition::kCreateOrTruncate});
  EXPECT_FALSE(writer.ok());
  EXPECT_EQ(temp.ReadFile("ITEMS.BM"), "old contents");
  // Closing the reader gives up its shared lock, and the same create now succeeds and empties the
  // file.
  reader.file->Close();
  writer =
      files.Open("C:\\ITEMS.BM", {Access::kWrite, Share::kDenyAll, Disposition::kCreateOrTruncate});
  ASSERT_TRUE(writer.ok());
  EXPECT_EQ(temp.ReadFile("ITEMS.BM"), "");
}

TEST_F(FilesTest, OpenOrCreateKeepsWhatIsThereAndAppendWritesAtTheEnd) {
  temp.WriteFile("RA.LOG", "one\n");
  OpenResult log = files.Open("C:\\RA.LOG",
                              {Access::kWrite, Share::kDenyNone, Disposition::kOpenOrCreate, true});
  ASSERT_TRUE(log.ok());
  // Moving to the start must have no effect on an append; without append mode "two" would
  // overwrite "one".
  ASSERT_EQ(log.file->Seek(0), 0);
  ASSERT_TRUE(log.file->WriteText("two\n").ok());
  log.file->Close();
  EXPECT_EQ(temp.ReadFile("RA.LOG"), "one\ntwo\n");
  OpenResult fresh = files.Open(
      "C:\\NEW.LOG", {Access::kWrite, Share::kDenyNone, Disposition::kOpenOrCreate, true});
  ASSERT_TRUE(fresh.ok());
  EXPECT_TRUE(temp.Exists("NEW.LOG"));
}

TEST_F(FilesTest, OpenFileReadsShortAtTheEndSeeksTruncatesAndClosesOnce) {
  temp.WriteFile("DATA", "0123456789");
  OpenResult opened = files.Open("C:\\DATA", {Access::kReadWrite, Share::kDenyAll});
  ASSERT_TRUE(opened.ok());
  File& file = *opened.file;
  std::string text;
  ASSERT_EQ(file.Seek(6), 0);
  // Asks for 8 bytes at position 6 of 10: the 4 that remain come back without an error, and the
  // text shrinks to them.
  IoResult read = file.ReadText(text, 8);
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(read.count, 4u);
  EXPECT_EQ(text, "6789");
  EXPECT_EQ(file.Position().size, 10);
  EXPECT_EQ(file.Seek(-1), EINVAL);
  ASSERT_EQ(file.Seek(4), 0);
  // Cuts at the current position, 4, so "0123" remains.
  ASSERT_EQ(file.Truncate(), 0);
  EXPECT_EQ(file.Size().size, 4);
  ASSERT_EQ(file.Seek(12), 0);  // past the end: a write there leaves a gap of zeros
  ASSERT_TRUE(file.WriteText("x").ok());
  EXPECT_EQ(file.Close(), 0);
  // Close forgets the descriptor even before closing it, so a second call cannot close a
  // descriptor that has since been given to another file.
  EXPECT_EQ(file.Close(), EBADF);
  EXPECT_EQ(file.Seek(0), EBADF);
  // 4 bytes kept, 8 zeros for positions 4 to 11, and the "x" make 13. The length is given because
  // the literal would otherwise end at its first zero.
  EXPECT_EQ(temp.ReadFile("DATA"), std::string("0123\0\0\0\0\0\0\0\0x", 13));
}

TEST_F(FilesTest, ADirectoryOrAMissingFileDoesNotOpen) {
  temp.MakeDirectory("Sub");
  EXPECT_EQ(files.Open("C:\\SUB", kReadOnly).error, EISDIR);
  EXPECT_EQ(files.Open("C:\\NONE.TXT", kReadOnly).error, ENOENT);
  // Creating a file does not create its directory: the open itself reports ENOENT.
  EXPECT_EQ(files
                .Open("C:\\NODIR\\NEW.TXT",
                      {Access::kWrite, Share::kDenyAll, Disposition::kCreateOrTruncate})
                .error,
            ENOENT);
}

// A FIFO without a peer would hold open() for good; a socket or a device is no file either.
TEST_F(FilesTest, OnlyRegularFilesOpenAndNothingWaitsForAPeer) {
  ASSERT_EQ(::mkfifo(temp.Path("RA.LOG").c_str(), 0600), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = temp.Path("SOCK.ANS");
  // Leaves room for the terminating zero that the copy below includes.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The link is followed before the kind is judged, so it counts as the device it leads to.
  ASSERT_EQ(::symlink("/dev/null", temp.Path("NULL.ANS").c_str()), 0);
  // The kernel alone would not give one answer here: a non-blocking open of a FIFO without a peer
  // succeeds for reading and fails with ENXIO for writing. The look at the entry's kind makes the
  // result the same for each mode.
  const OpenMode modes[] = {
      kReadOnly,
      {Access::kWrite, Share::kCompatibility, Disposition::kOpenOrCreate, true},
      {Access::kReadWrite, Share::kDenyAll, Disposition::kCreateOrTruncate},
  };
  for (const char* name : {"C:\\RA.LOG", "C:\\SOCK.ANS", "C:\\NULL.ANS"}) {
    for (const OpenMode& mode : modes) {
      OpenResult opened = files.Open(name, mode);
      EXPECT_EQ(opened.error, ENXIO) << name;
    }
  }
  ::close(sock);
  EXPECT_EQ(FileErrorText(ENXIO), "not a regular file");
  EXPECT_EQ(FileErrorText(ENOSPC), "No space left on device");
}

TEST_F(FilesTest, AFileOpenedWithoutFollowingLinksRefusesALinkAndLeavesItsTargetAlone) {
  temp.WriteFile("TARGET", "precious");
  ASSERT_EQ(::symlink(temp.Path("TARGET").c_str(), temp.Path("UserDoes.1").c_str()), 0);
  // The last two values are append and follow_link, both off.
  const OpenMode create{Access::kWrite, Share::kCompatibility, Disposition::kCreateOrTruncate,
                        false, false};
  EXPECT_EQ(files.Open("C:\\USERDOES.1", create).error, ELOOP);
  EXPECT_EQ(temp.ReadFile("TARGET"), "precious");
  // The same open with links followed succeeds and empties the target, which shows that the
  // refusal came from that one setting.
  OpenMode followed = create;
  followed.follow_link = true;
  EXPECT_TRUE(files.Open("C:\\USERDOES.1", followed).ok());
  EXPECT_EQ(temp.ReadFile("TARGET"), "");
}

// The file system takes part of an append and then no more: here a file size limit stands for a
// full disk. The log must not keep half a line.
TEST_F(FilesTest, AnAppendIsWrittenWholeOrNotAtAll) {
  temp.WriteFile("RA.LOG", "one\r\n");
  const std::string path = temp.Path("RA.LOG");
  // The size limit holds for a whole process and an ordinary user cannot raise a lowered hard
  // limit again, so a child takes it.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports by its exit status and leaves with _exit, so it never runs the fixture's
  // destructors. SIGXFSZ is ignored because it would otherwise kill the child at the limit instead
  // of letting the write come back short.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{12, 12};  // room for "two" and two bytes more
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const OpenMode append{Access::kWrite, Share::kCompatibility, Disposition::kOpenOrCreate, true};
    OpenResult log = files.Open(path, append);
    IoResult fits = log.file->WriteText("two\r\n");
    // The file holds 10 bytes and may grow to 12, so the kernel takes 2 of these 7. The append
    // sees the short write, cuts the file back to 10 and reports that nothing was written.
    IoResult too_long = log.file->WriteText("three\r\n");
    ::_exit(fits.ok() && fits.count == 5 && too_long.error == ENOSPC && too_long.count == 0 ? 0
                                                                                            : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so both parts are checked.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(temp.ReadFile("RA.LOG"), "one\r\ntwo\r\n");
}

class ReplacementTest : public FilesTest {
 protected:
  struct stat Stat(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
  }
};

TEST_F(ReplacementTest, IsANewFileBesideTheOldOneWithItsModeAndOwner) {
  temp.WriteFile("ITEMS.BM", "old");
  // The new file starts out as 0600, so 0640 can only come from copying the old file's mode.
  ASSERT_EQ(::chmod(temp.Path("ITEMS.BM").c_str(), 0640), 0);
  // Only root can give a file to another user; for anyone else the owner part is left unchecked.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(temp.Path("ITEMS.BM").c_str(), 4242, 4243), 0);
  }
  Replacement one = files.CreateReplacement("C:\\items.bm");
  Replacement two = files.CreateReplacement("C:\\items.bm");
  ASSERT_TRUE(one.ok() && two.ok());
  EXPECT_EQ(one.replaces, temp.Path("ITEMS.BM"));
  EXPECT_TRUE(one.path.starts_with(temp.Path("ITEMS.BM.")));
  EXPECT_EQ(one.path.size(), temp.Path("ITEMS.BM.").size() + 6);
  EXPECT_NE(one.path, two.path);
  EXPECT_EQ(one.owner_error, 0);
  struct stat made = Stat(one.path);
  // The mask takes in the set-id and sticky bits, which must be clear on the new file.
  EXPECT_EQ(made.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(made.st_uid, 4242u);
    EXPECT_EQ(made.st_gid, 4243u);
  }
  ASSERT_TRUE(one.file->WriteText("new").ok());
  ASSERT_EQ(one.file->Close(), 0);
  // The path and the name replaced are absolute host paths, which Rename takes as they are.
  ASSERT_EQ(files.Rename(one.path, one.replaces), 0);
  EXPECT_EQ(temp.ReadFile("ITEMS.BM"), "new");
}

TEST_F(ReplacementTest, OfAMissingFileHasTheModeANewFileGets) {
  // 0666 without the bits of 027 is 0640, again not the 0600 the file starts with. The umask is
  // put back before the first assertion, since one that fails returns at once and would leave it
  // changed.
  const mode_t mask = ::umask(027);
  Replacement made = files.CreateReplacement("C:\\ITEMS.BM");
  ::umask(mask);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(Stat(made.path).st_mode & 07777, 0640u);
  EXPECT_EQ(made.replaces, temp.Path("ITEMS.BM"));
}

// A datafile that links to a shared copy: the copy is replaced and the link stays.
TEST_F(ReplacementTest, OfALinkStandsBesideWhatItLinksTo) {
  temp.MakeDirectory("shared");
  temp.WriteFile("shared/ITEMS.BM", "old");
  // Both links are relative, so each target is read from its link's own directory: ITEMS.BM leads
  // to LINK.BM, and that to shared/ITEMS.BM.
  ASSERT_EQ(::symlink("shared/ITEMS.BM", temp.Path("LINK.BM").c_str()), 0);
  ASSERT_EQ(::symlink("LINK.BM", temp.Path("ITEMS.BM").c_str()), 0);
  Replacement made = files.CreateReplacement("C:\\ITEMS.BM");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made.replaces, temp.Path("shared/ITEMS.BM"));
  EXPECT_TRUE(made.path.starts_with(temp.Path("shared/ITEMS.BM.")));
  EXPECT_EQ(made.file->Close(), 0);
  // Renaming onto the followed path leaves the links alone; renaming onto C:\ITEMS.BM would put
  // the file in the first link's place.
  EXPECT_EQ(files.Rename(made.path, made.replaces), 0);
  struct stat link {};
  ASSERT_EQ(::lstat(temp.Path("ITEMS.BM").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  // Nothing was written to the replacement, so reading through the links now finds an empty file
  // instead of "old".
  EXPECT_EQ(temp.ReadFile("ITEMS.BM"), "");
}

TEST_F(FilesTest, FindMatchesWildcardsAndFiltersAttributesAsDosDoes) {
  temp.WriteFile("Backdrop.ANS", "a");
  temp.WriteFile("BACKDROP.asc", "ab");
  temp.WriteFile("Backdrop", "abc");
  temp.WriteFile(".Hidden.ANS", "x");
  temp.MakeDirectory("Dir.ANS");
  EXPECT_EQ(Names("C:\\*.ANS", 0), (std::vector<std::string>{"Backdrop.ANS"}));
  EXPECT_EQ(Names("C:\\*.ANS", kHidden | kDirectory),
            (std::vector<std::string>{".Hidden.ANS", "Backdrop.ANS", "Dir.ANS"}));
  // "Backdrop" has no extension and still matches ".*". It sorts before "Backdrop.ANS" as its
  // beginning, and after "BACKDROP.asc" because 'A' comes before 'a'.
  EXPECT_EQ(Names("C:\\backdrop.*", 0),
            (std::vector<std::string>{"BACKDROP.asc", "Backdrop", "Backdrop.ANS"}));
  EXPECT_EQ(Names("C:\\BACK?ROP.A?C", 0), (std::vector<std::string>{"BACKDROP.asc"}));
  // The three plain files; the dot file counts as hidden and Dir.ANS as a directory, and neither
  // was asked for.
  EXPECT_EQ(Names("C:\\*.*", 0).size(), 3u);
  // A name without wildcards is looked up directly instead of by listing, yet the attributes
  // filter it all the same.
  EXPECT_EQ(Names("C:\\DIR.ANS", 0), std::vector<std::string>{});
  EXPECT_EQ(Names("C:\\DIR.ANS", kDirectory), (std::vector<std::string>{"Dir.ANS"}));
  std::vector<DirectoryEntry> found = files.Find("C:\\backdrop.ASC", kAnyFile);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 2);
  EXPECT_EQ(found[0].attributes & kArchive, kArchive);
  EXPECT_EQ(files.Find("C:\\DIR.ANS", kAnyFile)[0].attributes & kDirectory, kDirectory);
}

TEST(WildcardMatch, DosPatterns) {
  // "*.*" finds README only on the second try, which drops the ".*" from the pattern; for "itemsx"
  // that try leaves ITEMS, which is too short. In "a*b*c" a star takes more characters each time
  // the rest fails to match, until the name runs out.
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "README", true},    {"*.*", ".profile", true},    {"*", "a.b", true},
      {"*.BM", "items.bm", true}, {"*.BM", "items.bmx", false}, {"IT?MS.*", "items.txt", true},
      {"ITEMS.*", "items", true}, {"ITEMS.*", "itemsx", false}, {"?", "", false},
      {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false},   {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
  }
}

TEST_F(FilesTest, DeleteAndRenameResolveNamesAndRenameReplacesTheTarget) {
  temp.WriteFile("Items.Bm", "old");
  temp.WriteFile("new.tmp", "new");
  // The target resolves to the stored Items.Bm, so the file is replaced under that spelling and no
  // second ITEMS.BM appears beside it.
  EXPECT_EQ(files.Rename("C:\\NEW.TMP", "C:\\ITEMS.BM"), 0);
  EXPECT_EQ(temp.ReadFile("Items.Bm"), "new");
  EXPECT_FALSE(temp.Exists("new.tmp"));
  EXPECT_EQ(files.Delete("c:\\items.bm"), 0);
  EXPECT_FALSE(temp.Exists("Items.Bm"));
  EXPECT_EQ(files.Delete("C:\\ITEMS.BM"), ENOENT);
  EXPECT_EQ(files.Rename("C:\\NONE", "C:\\OTHER"), ENOENT);
}

// The current directory belongs to the whole process, so it is noted before each test and restored
// after it, also when the test fails.
class CurrentDirectoryTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    start_ = files.CurrentDirectory();
  }
  // Runs before the members are destroyed, so the process has left the temporary directory by the
  // time temp goes.
  void TearDown() override { ASSERT_EQ(files.ChangeDirectory(start_), 0); }

 private:
  std::string start_;
};

TEST_F(CurrentDirectoryTest, RelativeNamesFollowTheCurrentDirectory) {
  temp.WriteFile("Node1/DorInfo1.Def", "dorinfo");
  ASSERT_EQ(files.ChangeDirectory("C:\\NODE1"), 0);
  EXPECT_EQ(files.CurrentDirectory(), temp.Path("Node1"));
  EXPECT_EQ(ReadAll("DORINFO1.DEF"), "dorinfo");
  // The ".." is taken out of the joined text, which leads from Node1 to its parent and back in by
  // another case.
  EXPECT_EQ(ReadAll("..\\NODE1\\dorinfo1.def"), "dorinfo");
  // sub does not exist and need not, as it goes out together with the ".." after it.
  EXPECT_EQ(files.FullPath("sub\\..\\X.TXT"), temp.Path("Node1/X.TXT"));
  EXPECT_EQ(files.ChangeDirectory("C:\\NOWHERE"), ENOENT);
}

}  // namespace
}  // namespace kevo
