/*
 * Exercises SharedFile on real files in a temporary directory that each test gets afresh.
 * Contention comes from forked writer processes in one test and from a lock held through a second
 * descriptor in another. An error_code is true when it holds an error, so EXPECT_FALSE around
 * Read, Update or Replace asserts success.
 */
#include "kevo/shared_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tests/fakes/temp_directory.h"

namespace kevo {
namespace {

// Splits at newlines and drops them: "a\nb\n" gives "a" and "b", with no empty line after the last
// newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

class SharedFileTest : public testing::Test {
 protected:
  TempDirectory temp;
  // Stays declared after temp, whose Path it calls: members are initialized in declaration order.
  std::string path = temp.Path("wall.dat");
};

TEST_F(SharedFileTest, AFileThatIsNotThereReadsEmptyAndAnUpdateMakesIt) {
  SharedFile file(path);
  // Not empty at the start, so that the check shows Read clearing the string even without a file.
  std::string contents = "left over";
  EXPECT_FALSE(file.Read(contents));
  EXPECT_EQ(contents, "");
  EXPECT_FALSE(file.Update([](std::string& now) {
    EXPECT_EQ(now, "");
    now += "first\n";
  }));
  EXPECT_EQ(temp.ReadFile("wall.dat"), "first\n");
  EXPECT_FALSE(file.Replace("second\n"));
  EXPECT_FALSE(file.Read(contents));
  EXPECT_EQ(contents, "second\n");
}

// Several nodes at once: processes that each add their lines, one update per line, while another
// reads the file again and again. Every line reaches the file, and every read sees a whole file:
// lines that are all complete, in the order they were added.
TEST_F(SharedFileTest, ConcurrentWritersAllKeepTheirLinesAndReadersNeverSeeATornFile) {
  // 240 lines of just over 2000 bytes make about 480 KB, so later reads take several 64 KiB blocks
  // while writers replace the file.
  constexpr int kWriters = 6, kLinesEach = 40;
  const std::string padding(2000, '.');  // long lines, so a torn read would show
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SharedFile file(path);
      int failures = 0;
      for (int line = 0; line < kLinesEach; ++line) {
        const std::string text =
            "node " + std::to_string(writer) + " line " + std::to_string(line) + " " + padding;
        if (file.Update([&](std::string& now) { now += text + "\n"; })) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  SharedFile reader(path);
  int torn = 0, reads = 0;
  for (bool running = true; running; ++reads) {
    std::string contents;
    if (reader.Read(contents)) ++torn;
    // Empty contents are no tear: the file may not exist yet, or a writer has created it and not
    // yet replaced it.
    if (!contents.empty() && contents.back() != '\n') ++torn;
    for (const std::string& line : Lines(contents)) {
      // The size test comes first, since the subtraction below would wrap around for a line
      // shorter than the padding.
      if (line.size() < padding.size() ||
          line.compare(line.size() - padding.size(), padding.size(), padding) != 0) {
        ++torn;
      }
    }
    // With WNOHANG, waitpid gives 0 only for a child still running; a child already reaped gives
    // -1 in later rounds and so still counts as finished.
    running = std::any_of(children.begin(), children.end(),
                          [](pid_t child) { return ::waitpid(child, nullptr, WNOHANG) == 0; });
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";

  std::string contents;
  ASSERT_FALSE(reader.Read(contents));
  const std::vector<std::string> lines = Lines(contents);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kLinesEach));
  const std::set<std::string> distinct(lines.begin(), lines.end());
  // The count alone would miss one line lost and another doubled.
  EXPECT_EQ(distinct.size(), lines.size());
  // Each writer's lines stand in the order it added them.
  for (int writer = 0; writer < kWriters; ++writer) {
    int expected = 0;
    for (const std::string& line : lines) {
      const std::string prefix = "node " + std::to_string(writer) + " line ";
      if (line.rfind(prefix, 0) == 0) {
        EXPECT_EQ(line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size()),
                  std::to_string(expected++));
      }
    }
    EXPECT_EQ(expected, kLinesEach);
  }
}

TEST_F(SharedFileTest, ALockHeldTooLongTimesOutAndLeavesTheFileAlone) {
  temp.WriteFile("wall.dat", "kept\n");
  // An flock belongs to the open file description, so this lock blocks Update's own open even
  // within one process.
  const int held = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  SharedFile file(path);
  file.SetLockTimeout(std::chrono::milliseconds(100));
  bool changed = false;
  EXPECT_EQ(file.Update([&](std::string& now) {
    changed = true;
    now = "lost";
  }),
            std::errc::timed_out);
  EXPECT_FALSE(changed);
  ::close(held);
  EXPECT_EQ(temp.ReadFile("wall.dat"), "kept\n");
  EXPECT_FALSE(file.Update([](std::string& now) { now += "added\n"; }));
  EXPECT_EQ(temp.ReadFile("wall.dat"), "kept\nadded\n");
}

TEST_F(SharedFileTest, TheNewFileKeepsTheModeAndALinkedFileIsReplacedWhereItIs) {
  temp.MakeDirectory("data");
  temp.WriteFile("data/real.dat", "old\n");
  ASSERT_EQ(::chmod(temp.Path("data/real.dat").c_str(), 0640), 0);
  ASSERT_EQ(::symlink(temp.Path("data/real.dat").c_str(), path.c_str()), 0);
  SharedFile file(path);
  EXPECT_FALSE(file.Update([](std::string& now) { now += "new\n"; }));
  struct stat link {
  }, real{};
  // lstat looks at the link itself, where stat would follow it; a rename over the link would leave
  // a regular file here.
  ASSERT_EQ(::lstat(path.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(::stat(temp.Path("data/real.dat").c_str(), &real), 0);
  EXPECT_EQ(real.st_mode & 07777, 0640u);
  EXPECT_EQ(temp.ReadFile("data/real.dat"), "old\nnew\n");
}

TEST_F(SharedFileTest, WhatIsNoRegularFileIsRefusedAtOnce) {
  // Opening a FIFO without a peer for reading normally blocks; O_NONBLOCK lets the open return,
  // and the file type check then refuses it.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  SharedFile file(path);
  std::string contents;
  EXPECT_TRUE(file.Read(contents));
  EXPECT_TRUE(file.Update([](std::string& now) { now += "x"; }));
}

}  // namespace
}  // namespace kevo
