/*
 * Tests the path, folder, resource and time-text helpers of app_paths against real files and
 * environment variables. Tests that look up the user's folders run under an IsolatedEnvironment,
 * while those that write files work in a TempDir. Several depend on the order of their calls,
 * because one call's file on disk or a changed variable decides the next result. Tables of cases
 * cover the pure text functions.
 */
#include "foundation/app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "foundation/embedded_resources.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "tests/support/temp_dir.h"

using testsupport::IsolatedEnvironment;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(AppPaths, ProgramDataFilesLiveInTheXdgDataFolder) {
  IsolatedEnvironment env;
  const std::wstring data = FromFsPath(env.dataHome());
  EXPECT_EQ(GetCommonAppDataDir(), data);
  EXPECT_EQ(GetProgramDataDir(), data + L"/RIRirurOdadudez/");
  EXPECT_EQ(GetClipDir(), data + L"/RIRirurOdadudez/watermark/");
  EXPECT_EQ(GetTestClipPath(), data + L"/RIRirurOdadudez/watermark/vezoda_st_os_44100_1.pcm");
  EXPECT_EQ(GetFileListDbPath(), data + L"/RIRirurOdadudez/data-file-list.db");
  EXPECT_EQ(GetHistoryIniPath(), data + L"/RIRirurOdadudez/history.ini");
  EXPECT_EQ(GetTimerLogPath(), data + L"/RIRirurOdadudez/logger-timer-exception.log");
  EXPECT_EQ(GetTimerTaskXmlPath(), data + L"/RIRirurOdadudez/data-timer-tasks.xml");
  // Asking for the paths above only builds text; the folder must still be absent after all of
  // them.
  EXPECT_FALSE(std::filesystem::exists(env.dataHome() / "RIRirurOdadudez"));  // not created here

  // Without XDG_DATA_HOME (or with a relative one) the XDG default applies.
  setenv("XDG_DATA_HOME", "relative/dir", 1);
  EXPECT_EQ(GetProgramDataDir(), FromFsPath(env.home()) + L"/.local/share/RIRirurOdadudez/");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(GetProgramDataDir(), FromFsPath(env.home()) + L"/.local/share/RIRirurOdadudez/");
}

TEST(AppPaths, DesktopFolderComesFromUserDirs) {
  IsolatedEnvironment env;
  const std::wstring home = FromFsPath(env.home());
  EXPECT_EQ(GetDesktopDir(), home + L"/Desktop");
  WriteFileBytes(env.configHome() / "user-dirs.dirs",
                 "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                 "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
  // The same call now gives another folder: the file is looked up again, the download line is
  // passed over, $HOME is expanded and the UTF-8 name is decoded.
  EXPECT_EQ(GetDesktopDir(), home + L"/桌面");
}

TEST(AppPaths, PiecesOfAPath) {
  struct Case { const wchar_t* path; const wchar_t* dir; const wchar_t* title; const wchar_t* ext; };
  // The folder keeps its trailing slash and the extension loses its dot. Only the last dot of the
  // name splits it, so "c.d.mp3" gives "c.d" and "mp3".
  const Case cases[] = {
      {L"/a/b.mp3", L"/a/", L"b", L"mp3"},
      {L"/a.b/c.d.mp3", L"/a.b/", L"c.d", L"mp3"},
      {L"/a.b/c", L"/a.b/", L"c", L""},  // a dot in a folder is no extension
      {L"x", L"", L"x", L""},
      {L"/录音/会议.m4a", L"/录音/", L"会议", L"m4a"},
      {L"/dir/", L"/dir/", L"", L""},
  };
  for (const Case& c : cases) {
    // Names the failing path, as the expectations below share their lines among all cases.
    SCOPED_TRACE(UnicodeToUtf8Str(c.path));
    EXPECT_EQ(GetDirOfPath(c.path), c.dir);
    EXPECT_EQ(GetFileTitleOfPath(c.path), c.title);
    EXPECT_EQ(GetFileExtOfPath(c.path), c.ext);
  }
  EXPECT_EQ(UnicodeToUtf8SStr(L"录音"), "\xE5\xBD\x95\xE9\x9F\xB3");
}

TEST(AppPaths, UniqueOutputPathsAreReservedOnDisk) {
  TempDir dir;
  const std::wstring base = FromFsPath(dir.path()) + L"/";
  struct Step { const wchar_t* name; bool suffix; const wchar_t* expected; };
  // Order matters: each call leaves a file that makes the next one find the name taken. Without
  // the suffix, numbering starts at (0) straight away. With it, "b.mp3" is followed by
  // "b_convert.mp3", and only when that is taken too by "b_convert(0).mp3".
  const Step steps[] = {
      {L"a.mp3", false, L"a.mp3"},  {L"a.mp3", false, L"a(0).mp3"}, {L"a.mp3", false, L"a(1).mp3"},
      {L"b.mp3", true, L"b.mp3"},   {L"b.mp3", true, L"b_convert.mp3"}, {L"b.mp3", true, L"b_convert(0).mp3"},
  };
  for (const Step& s : steps) {
    const std::wstring got = MakeUniqueOutputPath(base + s.name, s.suffix);
    EXPECT_EQ(got, base + s.expected);
    const auto fs = ToFsPath(got);
    EXPECT_TRUE(std::filesystem::is_regular_file(fs));
    // The reservation is an empty file, which is what keeps the name from being handed out twice.
    EXPECT_EQ(std::filesystem::file_size(fs), 0u);
  }

  // A file that already holds data is never truncated.
  WriteFileBytes(dir / "c.wav", "RIFF");
  EXPECT_EQ(MakeUniqueOutputPath(base + L"c.wav", false), base + L"c(0).wav");
  EXPECT_EQ(ReadFileBytes(dir / "c.wav"), "RIFF");

  // No folder, no reservation, but the path comes back.
  EXPECT_EQ(MakeUniqueOutputPath(base + L"missing/d.mp3", false), base + L"missing/d.mp3");
}

TEST(AppPaths, ConcurrentCallersGetDistinctNames) {
  TempDir dir;
  const std::wstring desired = FromFsPath(dir / "take.flac");
  // Sized up front so that each thread writes only its own element and no lock is needed.
  std::vector<std::wstring> got(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = MakeUniqueOutputPath(desired, false); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::wstring>(got.begin(), got.end()).size(), 8u);
  // Eight entries in the folder show that each name was reserved on disk and that no extra files
  // were left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 8);
}

TEST(AppPaths, CreateDirectoryPathMakesEveryLevel) {
  TempDir dir;
  const std::wstring chain = FromFsPath(dir / "x" / "y" / "目录");
  EXPECT_TRUE(CreateDirectoryPath(chain));
  EXPECT_TRUE(std::filesystem::is_directory(ToFsPath(chain)));
  EXPECT_TRUE(CreateDirectoryPath(chain + L"/"));  // exists already, trailing separator

  WriteFileBytes(dir / "file", "x");
  // A regular file cannot serve as a parent folder, nor, in the next check, pass for the folder
  // itself.
  EXPECT_FALSE(CreateDirectoryPath(FromFsPath(dir / "file" / "sub")));
  EXPECT_FALSE(CreateDirectoryPath(FromFsPath(dir / "file")));
  EXPECT_FALSE(CreateDirectoryPath(L""));
}

TEST(AppPaths, ResourceIsWrittenOverAnExistingFile) {
  TempDir dir;
  static const std::byte clip[] = {std::byte{1}, std::byte{0}, std::byte{255}, std::byte{0x7F}};
  // Registered under an upper-case type and looked up below in lower case, so the type must match
  // regardless of case.
  RegisterEmbeddedResource(L"RAWDATA", ResourceIdName(9117), clip);
  const auto path = dir / "clip.pcm";
  WriteFileBytes(path, "a much longer file that must be replaced");
  EXPECT_TRUE(ExtractResourceToFile(L"rawdata", 9117, FromFsPath(path)));
  // The length is given because the second byte is zero and would otherwise end the string.
  // Equality also shows that nothing of the longer old text remains.
  EXPECT_EQ(ReadFileBytes(path), std::string("\x01\x00\xFF\x7F", 4));
  EXPECT_FALSE(ExtractResourceToFile(L"RAWDATA", 9118, FromFsPath(dir / "other.pcm")));
  // A failed lookup must not leave an empty output file.
  EXPECT_FALSE(std::filesystem::exists(dir / "other.pcm"));
  EXPECT_FALSE(ExtractResourceToFile(L"RAWDATA", 9117, FromFsPath(dir / "missing" / "x.pcm")));
}

TEST(AppPaths, TimeTexts) {
  struct Case { int seconds; const wchar_t* text; };
  // 3725 is 1 * 3600 + 2 * 60 + 5, hence 01:02:05. Hours do not roll over into days: 360000
  // seconds are 100 hours, and the field grows to three digits.
  for (const Case& c : {Case{-1, L"未知"}, Case{0, L"00:00:00"}, Case{3725, L"01:02:05"}, Case{360000, L"100:00:00"}}) {
    EXPECT_EQ(SecondsToHms(c.seconds), c.text);
  }
  // Every length the user is shown is rounded to the nearest second.
  struct Length { int64_t ms; const wchar_t* text; };
  // 499 ms rounds down to 0 and 500 ms up to 1 second. 3724600 ms is 3724.6 s, which becomes 3725
  // and carries through to 01:02:05. A negative length stays unknown.
  for (const Length& c : {Length{-1, L"未知"}, Length{499, L"00:00:00"}, Length{500, L"00:00:01"},
                          Length{9840, L"00:00:10"}, Length{3724600, L"01:02:05"}}) {
    EXPECT_EQ(DurationToHms(c.ms), c.text) << c.ms;
  }
  SYSTEMTIME t;
  t.wYear = 2026; t.wMonth = 3; t.wDay = 5; t.wHour = 8; t.wMinute = 7; t.wSecond = 9;
  // Month, day and time fields are padded to two digits, and the separators in the time are
  // full-width colons (U+FF1A), so an ASCII colon would not match.
  EXPECT_EQ(FormatDateTimeText(t), L"2026-03-05 08\uFF1A07\uFF1A09");
}
