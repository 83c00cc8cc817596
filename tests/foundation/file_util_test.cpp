/*
 * Checks helpers for paths, free disk space and file times against real files in a temporary
 * folder. Sizes and times are set by the test first and then read back through CFileStat, which
 * takes its data from the path it is built with.
 */
#include "foundation/file_util.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <ctime>
#include <filesystem>

#include "foundation/file_stat.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(FileUtil, PathHelpers) {
  std::wstring path = L"a\\b/c\\\\d";
  // Slashes are swapped one for one and not collapsed, so two backslashes give two slashes.
  NormalizePathSlashes(path);
  EXPECT_EQ(path, L"a/b/c//d");

  // The last occurrence counts, and the result is the index where the name starts: 3 for "/x/", 24
  // for the first name and 3 for "/a/" make 30. Case has to match.
  struct Case { std::wstring path; int32_t at; } cases[] = {
      {L"/x/Quillmark Voice Recorder/a/Quillmark Voice Recorder/b", 30},
      {L"/x/quillmark voice recorder/b", -1},
      {L"Quillmark Voice Recorder", -1},  // without its separator
      {L"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindProductFolderInPath(c.path), c.at);

  std::wstring self;
  ASSERT_TRUE(GetModulePath(self));
  EXPECT_EQ(fs::path(self).filename(), "foundation_tests");
  EXPECT_TRUE(fs::exists(self));
}

TEST(FileUtil, DiskFreeSpaceOnAnyLinuxPath) {
  testsupport::TempDir dir;
  auto here = GetDiskFreeSpaceOfPath(dir.path().wstring());
  ASSERT_TRUE(here.has_value());
  EXPECT_GT(*here, 0u);
  // A folder that does not exist yet is measured on its nearest existing parent.
  for (const auto& p : {dir.path() / "not/yet/there/", dir.path() / "file.mp3"}) {
    auto free = GetDiskFreeSpaceOfPath(p.wstring());
    ASSERT_TRUE(free.has_value()) << p;
    EXPECT_GT(*free, 0u);
  }
  EXPECT_TRUE(GetDiskFreeSpaceOfPath(L"relative/folder").has_value());
  // Unknown is told apart from a full disk.
  EXPECT_FALSE(GetDiskFreeSpaceOfPath(L"").has_value());
}

TEST(FileStat, TimesSizeAndFormat) {
  testsupport::TempDir dir;
  const fs::path file = dir / "take.wav";
  testsupport::WriteFileBytes(file, std::string(1234, 'x'));
  std::tm local{};
  local.tm_year = 2024 - 1900; local.tm_mon = 4; local.tm_mday = 6;
  // With tm_isdst at -1 mktime works out daylight saving itself, so the hour reads back as 7 in
  // the local zone.
  local.tm_hour = 7; local.tm_min = 8; local.tm_sec = 9; local.tm_isdst = -1;
  // Access and write time are set alike, so the cases for 1 and 2 expect the same moment.
  timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(utimes(file.c_str(), times), 0);

  CFileStat stat(file.wstring());
  ASSERT_TRUE(stat.Found());
  EXPECT_EQ(stat.GetSize(), 1234u);
  // The flags pick the parts and the separator goes only between the chosen ones, so a single part
  // stands alone and no part gives an empty text.
  struct Case { int which; bool y, mo, d, h, mi, s; std::wstring sep, text; } cases[] = {
      {2, true, true, true, false, false, false, L"-", L"2024-05-06"},
      {2, true, true, true, true, true, true, L"-", L"2024-05-06-07-08-09"},
      {1, false, false, false, true, true, true, L":", L"07:08:09"},
      {2, false, true, true, false, false, false, L", ", L"05, 06"},
      {2, true, false, false, false, false, false, L"", L"2024"},
      {2, false, false, false, false, false, false, L"-", L""},
      {7, true, true, true, false, false, false, L"-", L"0000-00-00"},  // no such time
  };
  for (const auto& c : cases)
    EXPECT_EQ(stat.FormatTime(c.which, c.y, c.mo, c.d, c.h, c.mi, c.s, c.sep), c.text) << c.which;
  // The creation time is the birth time (now) or, without one, the write time.
  EXPECT_GE(stat.GetTime(0).year, 2024);

  CFileStat missing((dir / "missing.wav").wstring());
  EXPECT_FALSE(missing.Found());
  EXPECT_EQ(missing.GetSize(), 0u);
  // A missing file formats as zeros of the usual width, so callers that care must ask Found first.
  EXPECT_EQ(missing.FormatTime(2, true, true, true, false, false, false, L"-"), L"0000-00-00");
}
