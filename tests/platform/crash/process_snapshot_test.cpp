// The start-up snapshot: a few lines about this process in a new file named
// after the start's UTC time. The start-up folder is the user's: a file or a
// link already under that name, or any other file of that form, is never
// written into or removed; only the snapshot the previous start wrote goes,
// while it is still that file. Nothing at all where the folder cannot be
// written.
#include "platform/crash/process_snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/support/scoped_mount.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Each entry of a folder as it is: its inode, mode, and its text or a link's target.
struct Entry {
  ino_t inode;
  mode_t mode;
  std::string content;
  bool operator==(const Entry&) const = default;
};
std::map<std::string, Entry> State(const fs::path& folder) {
  std::map<std::string, Entry> state;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat st {};
    EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
    state[entry.path().filename().string()] = {
        st.st_ino, st.st_mode,
        S_ISLNK(st.st_mode) ? fs::read_symlink(entry.path()).string() : testsupport::ReadFileBytes(entry.path())};
  }
  return state;
}

constexpr std::time_t kStart = 1715000000;  // 2024-05-06 12:53:20 UTC

TEST(StartupSnapshot, DescribesThisProcessInANewPrivateFileNamedAfterTheStart) {
  EXPECT_EQ(StartupSnapshotName(kStart), "2024-05-06 12-53-20_minidump.dmp");
  testsupport::TempDir dir, data;
  const mode_t umaskBefore = umask(0);  // the mode is the snapshot's own, not the umask's
  const fs::path written = WriteStartupSnapshot(dir.path(), data / "record", kStart);
  umask(umaskBefore);
  ASSERT_EQ(written, dir / "2024-05-06 12-53-20_minidump.dmp");
  const std::string text = testsupport::ReadFileBytes(written);
  EXPECT_NE(text.find("pid=" + std::to_string(getpid()) + "\n"), std::string::npos);
  EXPECT_NE(text.find("program=/"), std::string::npos);
  EXPECT_NE(text.find("Threads:"), std::string::npos);
  EXPECT_LT(text.size(), 4096u) << "a snapshot, not a memory image";
  struct stat st {};
  ASSERT_EQ(stat(written.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(stat((data / "record").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Files under the names of the coming seconds, a link under one that points
// elsewhere, an older snapshot-named file and look-alikes: starts at those
// seconds write nothing, and no start touches any of them. Each start removes
// the snapshot of the start before it.
TEST(StartupSnapshot, TakenNamesAreSkippedAndOnlyThePreviousStartsOwnSnapshotGoes) {
  testsupport::TempDir dir, data, elsewhere;
  const fs::path record = data / "record";
  for (int second = 0; second < 3; ++second)
    testsupport::WriteFileBytes(dir / StartupSnapshotName(kStart + second), "the user's " + std::to_string(second));
  testsupport::WriteFileBytes(elsewhere / "target", "another user's file");
  fs::create_symlink(elsewhere / "target", dir / StartupSnapshotName(kStart + 3));
  testsupport::WriteFileBytes(dir / "2020-01-01 00-00-00_minidump.dmp", "an old one");
  testsupport::WriteFileBytes(dir / "notes_minidump.dmp", "mine");
  testsupport::WriteFileBytes(dir / (StartupSnapshotName(kStart) + ".txt"), "mine");
  const auto planted = State(dir.path());

  for (int second = 0; second < 4; ++second) {
    SCOPED_TRACE(second);
    EXPECT_TRUE(WriteStartupSnapshot(dir.path(), record, kStart + second).empty());
  }
  EXPECT_EQ(State(dir.path()), planted);
  EXPECT_EQ(testsupport::ReadFileBytes(elsewhere / "target"), "another user's file");

  const fs::path first = WriteStartupSnapshot(dir.path(), record, kStart + 10);
  ASSERT_EQ(first, dir / StartupSnapshotName(kStart + 10));
  const fs::path second = WriteStartupSnapshot(dir.path(), record, kStart + 20);
  ASSERT_EQ(second, dir / StartupSnapshotName(kStart + 20));
  EXPECT_FALSE(fs::exists(first));
  auto expected = planted;
  expected[second.filename().string()] = State(dir.path()).at(second.filename().string());
  EXPECT_EQ(State(dir.path()), expected);

  // Started again within the same second: its own snapshot gives way to the new one.
  const fs::path again = WriteStartupSnapshot(dir.path(), record, kStart + 20);
  EXPECT_EQ(again, second);
  EXPECT_NE(testsupport::ReadFileBytes(again), "");
  EXPECT_EQ(Names(dir.path()).size(), planted.size() + 1);
}

// The previous snapshot's name is only a name: what stands there now and is
// not the file written then stays, and so does whatever a broken record names.
TEST(StartupSnapshot, WhatIsNoLongerTheWrittenSnapshotStays) {
  const struct Case {
    const char* what;
    void (*change)(const fs::path& snapshot, const fs::path& record, const fs::path& other);
  } cases[] = {
      {"replaced by a file of the user's",
       [](const fs::path& snapshot, const fs::path&, const fs::path&) {
         fs::remove(snapshot);
         testsupport::WriteFileBytes(snapshot, "the user's");
       }},
      {"written into by the user",
       [](const fs::path& snapshot, const fs::path&, const fs::path&) {
         testsupport::WriteFileBytes(snapshot, "the user's");
       }},
      {"replaced by a link",
       [](const fs::path& snapshot, const fs::path&, const fs::path& other) {
         fs::remove(snapshot);
         fs::create_symlink(other, snapshot);
       }},
      {"a record that names another file",
       [](const fs::path&, const fs::path& record, const fs::path& other) {
         std::string text = testsupport::ReadFileBytes(record);
         testsupport::WriteFileBytes(record, text.substr(0, text.find('\n') + 1) + other.string());
       }},
      {"a broken record",
       [](const fs::path&, const fs::path& record, const fs::path& other) {
         testsupport::WriteFileBytes(record, "\n" + other.string());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir, data;
    const fs::path record = data / "record";
    const fs::path other = dir / "other";
    testsupport::WriteFileBytes(other, "other");
    const fs::path snapshot = WriteStartupSnapshot(dir.path(), record, kStart);
    ASSERT_FALSE(snapshot.empty());
    c.change(snapshot, record, other);
    const auto before = State(dir.path());
    const fs::path next = WriteStartupSnapshot(dir.path(), record, kStart + 1);
    ASSERT_FALSE(next.empty());
    auto after = State(dir.path());
    after.erase(next.filename().string());
    EXPECT_EQ(after, before);
  }
}

TEST(StartupSnapshot, AFolderThatCannotBeWrittenGetsNothing) {
  // Root writes through modes; a read-only file system holds it back too.
  testsupport::TempDir dir, data;
  testsupport::ScopedTmpfs readOnly(1 << 20, true);
  const fs::path folder = readOnly.ok() ? readOnly.path() : dir.path();
  if (!readOnly.ok()) {
    if (geteuid() == 0) GTEST_SKIP() << "no read-only mount here: " << readOnly.why();
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  }
  EXPECT_TRUE(WriteStartupSnapshot(folder, data / "record").empty());
  EXPECT_TRUE(Names(folder).empty());
  chmod(folder.c_str(), 0755);
  EXPECT_TRUE(WriteStartupSnapshot(dir / "missing", data / "record").empty());
}

}  // namespace
