/*
 * Pins down the log's file format and its behaviour under threads, reading the file back as raw
 * bytes. An entry is a line break, the text and another line break in UTF-16LE, after a single
 * byte order mark at the start. The last entry is also kept in memory, whether or not it could be
 * written.
 */
#include "foundation/logger.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "foundation/file_io.h"
#include "foundation/utf16le.h"
#include "tests/support/temp_dir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(Logger, EntriesAreAppendedAsUtf16LeWithCrLf) {
  TempDir dir;
  const auto path = dir / "logger-timer-exception.log";
  CLogger log;
  log.SetPath(FromFsPath(path));
  // Setting the path already creates the file with its byte order mark.
  EXPECT_EQ(ReadFileBytes(path), "\xFF\xFE");

  log.WriteLine(L"abc");
  // The length is explicit because the literal holds zeros: 2 bytes of mark plus 7 characters of 2
  // bytes make 16.
  EXPECT_EQ(ReadFileBytes(path), std::string("\xFF\xFE\r\0\n\0a\0b\0c\0\r\0\n\0", 16));
  log.WriteLine(L"任务\n失败");
  EXPECT_EQ(ReadFileBytes(path), std::string(kUtf16LeBom) + EncodeUtf16Le(L"\r\nabc\r\n\r\n任务\r\n失败\r\n"));
  // The file gets CR LF for the inner line feed, while the remembered entry keeps the text as
  // passed.
  EXPECT_EQ(log.GetLastLine(), L"任务\n失败");

  // A later run appends to what is there.
  CLogger next;
  next.SetPath(FromFsPath(path));
  next.WriteLine(L"d");
  EXPECT_EQ(ReadFileBytes(path), std::string(kUtf16LeBom) + EncodeUtf16Le(L"\r\nabc\r\n\r\n任务\r\n失败\r\n\r\nd\r\n"));
}

TEST(Logger, NothingIsWrittenWithoutAPathOrAFolder) {
  TempDir dir;
  CLogger log;
  log.WriteLine(L"before any path");
  EXPECT_EQ(log.GetLastLine(), L"before any path");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  log.SetPath(FromFsPath(dir / "missing" / "x.log"));
  log.WriteLine(L"lost");
  EXPECT_EQ(log.GetLastLine(), L"lost");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(Logger, EntriesFromSeveralThreadsNeverInterleave) {
  TempDir dir;
  const auto path = dir / "t.log";
  CLogger log;
  log.SetPath(FromFsPath(path));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) log.WriteLine(L"thread " + std::to_wstring(t) + L" entry " + std::to_wstring(i));
    });
  }
  for (auto& th : threads) th.join();

  const std::string bytes = ReadFileBytes(path);
  ASSERT_TRUE(bytes.starts_with(kUtf16LeBom));
  const std::wstring text = DecodeUtf16Le(std::string_view(bytes).substr(2));
  std::set<std::wstring> seen;
  size_t pos = 0;
  while (pos < text.size()) {
    // Walks entry by entry: with "\r\nab\r\n" the text is at 2, the closing break at 4, and the
    // next entry must start at 6. Mixed writes would break this pattern or leave a text that isn't
    // among the 400 distinct ones expected.
    ASSERT_EQ(text.compare(pos, 2, L"\r\n"), 0) << "entry does not start with a line break at " << pos;
    const size_t end = text.find(L"\r\n", pos + 2);
    ASSERT_NE(end, std::wstring::npos);
    seen.insert(text.substr(pos + 2, end - pos - 2));
    pos = end + 2;
  }
  ASSERT_EQ(seen.size(), 400u);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(seen.count(L"thread " + std::to_wstring(t) + L" entry " + std::to_wstring(i)));
  }
}
