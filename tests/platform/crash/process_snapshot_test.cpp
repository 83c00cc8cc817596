// The start-up snapshot: a few lines about this process, named after the
// start's UTC time, replacing the previous start's and touching nothing else;
// nothing at all where the folder cannot be written.
#include "platform/crash/process_snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

TEST(StartupSnapshot, DescribesThisProcessAndReplacesTheLastStartsOnly) {
  testsupport::TempDir dir;
  const std::time_t start = 1715000000;  // 2024-05-06 12:53:20 UTC
  EXPECT_EQ(StartupSnapshotName(start), "2024-05-06 12-53-20_minidump.dmp");

  const fs::path first = WriteStartupSnapshot(dir.path(), start);
  ASSERT_EQ(first, dir / "2024-05-06 12-53-20_minidump.dmp");
  const std::string text = testsupport::ReadFileBytes(first);
  EXPECT_NE(text.find("pid=" + std::to_string(getpid()) + "\n"), std::string::npos);
  EXPECT_NE(text.find("program=/"), std::string::npos);
  EXPECT_NE(text.find("Threads:"), std::string::npos);
  EXPECT_LT(text.size(), 4096u) << "a snapshot, not a memory image";

  // Files that only look alike, and a link named like a snapshot, stay.
  testsupport::WriteFileBytes(dir / "notes_minidump.dmp", "mine");
  testsupport::WriteFileBytes(dir / "2024-05-06 12-53-20_minidump.dmp.txt", "mine");
  testsupport::WriteFileBytes(dir / "kept", "mine");
  fs::create_symlink(dir / "kept", dir / "2020-01-01 00-00-00_minidump.dmp");

  const fs::path second = WriteStartupSnapshot(dir.path(), start + 3600);
  EXPECT_EQ(second, dir / "2024-05-06 13-53-20_minidump.dmp");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"2024-05-06 13-53-20_minidump.dmp",
                                                      "notes_minidump.dmp",
                                                      "2024-05-06 12-53-20_minidump.dmp.txt", "kept",
                                                      "2020-01-01 00-00-00_minidump.dmp"}));
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "kept"), "mine");
}

TEST(StartupSnapshot, AFolderThatCannotBeWrittenGetsNothing) {
  // Root writes through modes; a read-only file system holds it back too.
  testsupport::TempDir dir;
  testsupport::ScopedTmpfs readOnly(1 << 20, true);
  const fs::path folder = readOnly.ok() ? readOnly.path() : dir.path();
  if (!readOnly.ok()) {
    if (geteuid() == 0) GTEST_SKIP() << "no read-only mount here: " << readOnly.why();
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  }
  EXPECT_TRUE(WriteStartupSnapshot(folder).empty());
  EXPECT_TRUE(Names(folder).empty());
  chmod(folder.c_str(), 0755);
  EXPECT_TRUE(WriteStartupSnapshot(dir / "missing").empty());
}

}  // namespace
