// Folders and files for this user alone: 0700 and 0600 whatever the umask,
// also where an older one was more open; never through a link, never into
// another user's file or folder.
#include "platform/os/private_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The umask is the caller's, as loose as a user may set it.
class PrivateFiles : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = umask(0); }
  void TearDown() override { umask(saved_); }
  testsupport::TempDir dir_;
  mode_t saved_ = 0;
};

TEST_F(PrivateFiles, FoldersAreMadeAndKeptForTheUserAlone) {
  // Every missing level is new and private; a level that was there stays as it was.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const fs::path deep = dir_ / "a" / "b" / "c";
  ASSERT_TRUE(CreatePrivateFolders(deep));
  for (const fs::path& level : {dir_ / "a", dir_ / "a" / "b", deep}) EXPECT_EQ(ModeOf(level), 0700u) << level;
  EXPECT_EQ(ModeOf(dir_.path()), 0755u);

  // An existing folder of the user's that others may enter is not private,
  // and is closed to them when it is made so.
  ASSERT_EQ(mkdir((dir_ / "open").c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir_ / "open").c_str(), 0755), 0);
  EXPECT_FALSE(IsPrivateFolder(dir_ / "open"));
  EXPECT_EQ(ModeOf(dir_ / "open"), 0755u);
  EXPECT_TRUE(EnsurePrivateFolder(dir_ / "open"));
  EXPECT_EQ(ModeOf(dir_ / "open"), 0700u);
  EXPECT_TRUE(IsPrivateFolder(dir_ / "open"));
  EXPECT_TRUE(EnsurePrivateFolder(dir_ / "x" / "y"));
  EXPECT_EQ(ModeOf(dir_ / "x"), 0700u);

  // A file in the folder's place is no folder.
  testsupport::WriteFileBytes(dir_ / "file", "text");
  EXPECT_FALSE(EnsurePrivateFolder(dir_ / "file"));
  EXPECT_FALSE(CreatePrivateFolders(dir_ / "file" / "below"));

  // A link of the user's own (a folder moved elsewhere) leads to its folder.
  ASSERT_EQ(mkdir((dir_ / "moved").c_str(), 0755), 0);
  fs::create_symlink(dir_ / "moved", dir_ / "mine");
  EXPECT_TRUE(EnsurePrivateFolder(dir_ / "mine"));
  EXPECT_EQ(ModeOf(dir_ / "moved"), 0700u);
  EXPECT_TRUE(IsPrivateFolder(dir_ / "mine"));

  if (geteuid() == 0) {  // playing another user needs root
    // Another user's folder, and a link another user made to a folder of
    // this user's (as one could in /tmp), are refused and nothing changes.
    ASSERT_EQ(mkdir((dir_ / "theirs").c_str(), 0755), 0);
    ASSERT_EQ(chown((dir_ / "theirs").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(mkdir((dir_ / "aimed at").c_str(), 0755), 0);
    fs::create_symlink(dir_ / "aimed at", dir_ / "planted");
    ASSERT_EQ(lchown((dir_ / "planted").c_str(), kOtherUser, kOtherUser), 0);
    for (const char* name : {"theirs", "planted"}) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(EnsurePrivateFolder(dir_ / name));
      EXPECT_FALSE(IsPrivateFolder(dir_ / name));
    }
    EXPECT_EQ(ModeOf(dir_ / "theirs"), 0755u);
    EXPECT_EQ(ModeOf(dir_ / "aimed at"), 0755u);
  }
}

TEST_F(PrivateFiles, FilesAreOpenedForTheUserAloneAndNeverThroughALink) {
  // A new file, and an older one others could read, are 0600; what it held stays.
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed);
    const fs::path path = dir_ / (existed ? "old.log" : "new.log");
    if (existed) {
      testsupport::WriteFileBytes(path, "first\n");
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    const int fd = OpenPrivateFile(path, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "next\n", 5), 5);
    close(fd);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(testsupport::ReadFileBytes(path), existed ? "first\nnext\n" : "next\n");
  }

  // A link, a pipe (which would wait for a reader) and another user's file are refused untouched.
  testsupport::WriteFileBytes(dir_ / "target", "elsewhere");
  ASSERT_EQ(chmod((dir_ / "target").c_str(), 0644), 0);
  fs::create_symlink(dir_ / "target", dir_ / "link");
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  for (const char* name : {"link", "pipe"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenPrivateFile(dir_ / name, O_WRONLY | O_APPEND), -1);
  }
  EXPECT_EQ(ModeOf(dir_ / "pipe"), 0644u);
  EXPECT_EQ(ModeOf(dir_ / "target"), 0644u);
  EXPECT_EQ(testsupport::ReadFileBytes(dir_ / "target"), "elsewhere");
  if (geteuid() == 0) {
    ASSERT_EQ(chown((dir_ / "target").c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(OpenPrivateFile(dir_ / "target", O_WRONLY | O_TRUNC), -1);
    EXPECT_EQ(ModeOf(dir_ / "target"), 0644u);
    EXPECT_EQ(testsupport::ReadFileBytes(dir_ / "target"), "elsewhere");
  }
}

}  // namespace
