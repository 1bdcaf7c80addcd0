/*
 * Exercises the trust rule and the making of directories on real entries below a temporary root.
 * The first test varies mode, kind and owner and compares the exact reason given. The second makes
 * a nested path, repeats the call, then tries below a directory open to everyone.
 */
#include "platform/own_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/fakes/temp_directory.h"

namespace kevo {
namespace {

std::string Distrust(const std::string& path, OthersMay others = OthersMay::kRead) {
  return OwnDirectoryDistrust(path, ::geteuid(), others).value_or("trusted");
}

TEST(OwnDirectory, IsTrustedOnlyAsTheUsersOwnThatNoOneElseWrites) {
  TempDirectory root;
  const std::string uid = std::to_string(::geteuid());
  // 0711 & 022 is 0, so kRead accepts it, while 0711 & 077 is 011, which kNothing refuses. The
  // sticky bit in 01777 does not help: the write bits are still set.
  const struct {
    std::string name;
    mode_t mode;
    std::string distrust;      // when others may read it
    std::string kept_private;  // when others may do nothing in it
  } cases[] = {
      {"private", 0700, "trusted", "trusted"},
      {"readable", 0755, "trusted", "is open to other users (mode 0755)"},
      {"enterable", 0711, "trusted", "is open to other users (mode 0711)"},
      {"group", 0775, "may be written by group or others (mode 0775)",
       "is open to other users (mode 0775)"},
      {"open", 0777, "may be written by group or others (mode 0777)",
       "is open to other users (mode 0777)"},
      {"sticky", 01777, "may be written by group or others (mode 1777)",
       "is open to other users (mode 1777)"},
  };
  for (const auto& c : cases) {
    root.MakeDirectory(c.name);
    ASSERT_EQ(::chmod(root.Path(c.name).c_str(), c.mode), 0);
    EXPECT_EQ(Distrust(root.Path(c.name)), c.distrust) << c.name;
    EXPECT_EQ(Distrust(root.Path(c.name), OthersMay::kNothing), c.kept_private) << c.name;
  }
  // The target is the 0700 directory that passed above, so only the link can be the cause.
  std::filesystem::create_directory_symlink(root.Path("private"), root.Path("link"));
  EXPECT_EQ(Distrust(root.Path("link")), "is a symbolic link");
  root.WriteFile("file", "");
  EXPECT_EQ(Distrust(root.Path("file")), "is not a directory");
  EXPECT_EQ(Distrust(root.Path("missing")), "cannot be looked at: No such file or directory");
  // Giving a directory to another user takes root, so other runs leave this case out.
  if (::geteuid() == 0) {
    root.MakeDirectory("theirs");
    ASSERT_EQ(::chown(root.Path("theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(Distrust(root.Path("theirs")), "belongs to user 65534, not to user 0");
  }
}

TEST(OwnDirectory, IsMadeOnlyBelowADirectoryOfTheUsersOwn) {
  TempDirectory root;
  ASSERT_EQ(MakeOwnDirectory(root.Path("a/b/c")), std::nullopt);
  for (std::string_view made : {"a", "a/b", "a/b/c"}) {
    struct stat status {};
    ASSERT_EQ(::stat(root.Path(made).c_str(), &status), 0) << made;
    EXPECT_EQ(status.st_mode & 077, 0u) << made;
  }
  EXPECT_EQ(MakeOwnDirectory(root.Path("a/b/c")), std::nullopt);

  root.MakeDirectory("open");
  ASSERT_EQ(::chmod(root.Path("open").c_str(), 0777), 0);
  EXPECT_EQ(MakeOwnDirectory(root.Path("open/state/kevo")),
            "cannot make " + root.Path("open/state/kevo") + ": " + root.Path("open") +
                " may be written by group or others (mode 0777)");
  // The refusal comes before the first mkdir, so not even the upper of the two missing directories
  // exists.
  EXPECT_FALSE(root.Exists("open/state"));
}

}  // namespace
}  // namespace kevo
