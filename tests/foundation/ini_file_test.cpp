#include "foundation/ini_file.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "foundation/utf16le.h"
#include "tests/support/temp_dir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

std::string Utf16File(const std::wstring& text) { return std::string(kUtf16LeBom) + EncodeUtf16Le(text); }

std::wstring Wide(const std::filesystem::path& p) { return FromFsPath(p); }

std::filesystem::path Fixture(const char* name) {
  return std::filesystem::path(RECORDER_SOURCE_DIR) / "tests/fixtures/ini" / name;
}

}  // namespace

TEST(FileIni, OpenCreatesMarkOnlyFileAndLeavesExistingFilesAlone) {
  TempDir dir;
  CFileIni fresh;
  fresh.Open(Wide(dir / "new.ini"));
  EXPECT_EQ(ReadFileBytes(dir / "new.ini"), "\xFF\xFE");

  const std::string ansi = "[Common]\r\nauto_start=1\r\n";
  WriteFileBytes(dir / "ansi.ini", ansi);
  CFileIni existing;
  existing.Open(Wide(dir / "ansi.ini"));
  EXPECT_EQ(ReadFileBytes(dir / "ansi.ini"), ansi);
  existing.SetSection(L"common");
  EXPECT_EQ(existing.ReadInt(L"AUTO_START", 0), 1);
}

// A new file, and a zero-byte one (a crash before anything was written),
// are both written as UTF-16LE with the mark.
TEST(FileIni, TypedValuesRoundTripAndTheFileIsUtf16LeWithMark) {
  for (const bool zeroBytes : {false, true}) {
    SCOPED_TRACE(zeroBytes ? "zero-byte file" : "new file");
    TempDir dir;
    if (zeroBytes) WriteFileBytes(dir / "config-output.ini", "");
    CFileIni ini;
    ini.Open(Wide(dir / "config-output.ini"));
    ini.SetSection(L"OUTPUT");
    ASSERT_TRUE(ini.WriteString(L"output_dir", L"/home/用户/录音 😀"));
    ASSERT_TRUE(ini.WriteInt(L"output_format", -42));
    ASSERT_TRUE(ini.WriteBool(L"output_split", true));
    ASSERT_TRUE(ini.WriteDouble(L"output_mic_volume", 1.0));
    ASSERT_TRUE(ini.WriteInt64(L"option_duration", 8589934592LL));
    ini.SetSection(L"OPTION");
    ASSERT_TRUE(ini.WriteDouble(L"pitch", 0.75));

    EXPECT_EQ(ReadFileBytes(dir / "config-output.ini"),
              Utf16File(L"[OUTPUT]\r\noutput_dir=/home/用户/录音 😀\r\noutput_format=-42\r\noutput_split=1\r\n"
                        L"output_mic_volume=1.000000\r\noption_duration=8589934592\r\n"
                        L"[OPTION]\r\npitch=0.750000\r\n"));

    CFileIni again;
    again.Open(Wide(dir / "config-output.ini"));
    again.SetSection(L"output");
    EXPECT_EQ(again.ReadString(L"OUTPUT_DIR", L""), L"/home/用户/录音 😀");
    EXPECT_EQ(again.ReadInt(L"output_format", 0), -42);
    EXPECT_TRUE(again.ReadBool(L"output_split", false));
    EXPECT_DOUBLE_EQ(again.ReadDouble(L"output_mic_volume", 0.0), 1.0);
    again.SetSection(L"OPTION");
    EXPECT_FLOAT_EQ(again.ReadFloat(L"pitch", 0.0f), 0.75f);
  }
}

TEST(FileIni, NumberReadingFollowsTheCRuntimeRules) {
  TempDir dir;
  WriteFileBytes(dir / "n.ini", Utf16File(L"[S]\r\nempty=\r\nabc=abc\r\nlead= 12xyz\r\nzero=0\r\nneg=-1\r\none=1\r\n"
                                          L"two=2\r\nbig=99999999999\r\nd=1.000000\r\ndx= 2.5kg\r\n"));
  CFileIni ini;
  ini.Open(Wide(dir / "n.ini"));
  ini.SetSection(L"S");
  struct Case { const wchar_t* key; int asInt; bool asBool; double asDouble; };
  const Case cases[] = {
      {L"missing", 7, true, 7.5}, {L"empty", 7, true, 7.5}, {L"abc", 0, false, 0.0},
      {L"lead", 12, true, 12.0},  {L"zero", 0, false, 0.0}, {L"neg", -1, false, -1.0},
      {L"one", 1, true, 1.0},     {L"two", 2, true, 2.0},   {L"big", 2147483647, true, 99999999999.0},
      {L"d", 1, true, 1.0},       {L"dx", 2, true, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << UnicodeToUtf8Str(c.key));
    EXPECT_EQ(ini.ReadInt(c.key, 7), c.asInt);
    EXPECT_EQ(ini.ReadBool(c.key, true), c.asBool);
    EXPECT_DOUBLE_EQ(ini.ReadDouble(c.key, 7.5), c.asDouble);
  }
}

TEST(FileIni, NumbersUseTheCLocaleWhateverTheProgramLocale) {
  TempDir dir;
  // A German locale (decimal comma) built on the spot, so the test does not
  // depend on the locales installed.
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE";
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool german = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr && localeconv()->decimal_point[0] == ',';
  if (!german) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "de_DE locale not usable";
  }

  CFileIni ini;
  ini.Open(Wide(dir / "l.ini"));
  ini.SetSection(L"S");
  ini.WriteDouble(L"written", 1.5);
  ini.WriteString(L"read", L"1.000000");
  const double written = ini.ReadDouble(L"written", 0.0);
  const double read = ini.ReadDouble(L"read", 0.0);

  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(ReadFileBytes(dir / "l.ini"), Utf16File(L"[S]\r\nwritten=1.500000\r\nread=1.000000\r\n"));
  EXPECT_DOUBLE_EQ(written, 1.5);
  EXPECT_DOUBLE_EQ(read, 1.0);
}

TEST(FileIni, HandMadeFileIsReadAndEditedWithoutLosingAnything) {
  TempDir dir;
  const std::string original = ReadFileBytes(Fixture("hand_made_utf16le.ini"));
  ASSERT_FALSE(original.empty());
  WriteFileBytes(dir / "c.ini", original);
  CFileIni ini;
  ini.Open(Wide(dir / "c.ini"));

  ini.SetSection(L"common");
  EXPECT_TRUE(ini.ReadBool(L"auto_start", false));  // blanks around key and value
  ini.SetSection(L"OUTPUT");
  EXPECT_EQ(ini.ReadString(L"output_dir", L""), L"/home/user/录音 文件");  // quotes stripped
  EXPECT_EQ(ini.ReadString(L"output_tag_title", L""), L"曲名");
  EXPECT_FLOAT_EQ(ini.ReadFloat(L"output_mic_volume", 1.0f), 0.75f);
  EXPECT_EQ(ini.ReadString(L"; output settings", L"none"), L"none");

  // Replace a key in place (looked up in another case), add one to the
  // section, add a new section.
  ini.WriteString(L"OUTPUT_DEVICE", L"1");
  ini.WriteString(L"output_format", L"3");
  ini.SetSection(L"HotKey");
  ini.WriteString(L"hotkey_0", L"82");

  EXPECT_EQ(ReadFileBytes(dir / "c.ini"),
            Utf16File(L"; Settings written by hand in a Windows editor\r\n"
                      L"[Common]\r\n"
                      L"  Auto_Start = 1  \r\n"
                      L"tip_on_exit=0\r\n"
                      L"\r\n"
                      L"; output settings\r\n"
                      L"[OUTPUT]\r\n"
                      L"output_dir=\"/home/user/录音 文件\"\r\n"
                      L"output_device=1\r\n"
                      L"output_mic_volume=0.750000\r\n"
                      L"output_tag_title='曲名'\r\n"
                      L"output_format=3\r\n"
                      L"\r\n"
                      L"[HotKey]\r\n"
                      L"hotkey_0=82\r\n"));
}

TEST(FileIni, ValuesOfAnyLengthAndLineBreaksCannotInjectKeys) {
  TempDir dir;
  CFileIni ini;
  ini.Open(Wide(dir / "long.ini"));
  ini.SetSection(L"OUTPUT");
  const std::wstring longPath = L"/" + std::wstring(5000, L'目') + L"/out";
  ini.WriteString(L"output_dir", longPath);
  ini.WriteString(L"output_tag_title", L"a\r\noutput_dir=/tmp/evil");
  EXPECT_EQ(ini.ReadString(L"output_dir", L""), longPath);
  EXPECT_EQ(ini.ReadString(L"output_tag_title", L""), L"a  output_dir=/tmp/evil");
}

TEST(FileIni, DamagedFilesAreReadAsFarAsTheyGoAndKeptOnWrite) {
  struct Case {
    const char* name;
    std::string bytes;
    const wchar_t* key;
    const wchar_t* expected;  // value read from section S
  };
  const std::wstring longValue(100000, L'x');
  const Case cases[] = {
      {"ansi without mark", "[S]\nk=v\n", L"k", L"v"},
      {"broken mark", "\xFF\r\n[S]\r\nk=v\r\n", L"k", L"v"},
      {"odd byte count", Utf16File(L"[S]\r\nk=v") + "\x41", L"k", L"v"},
      {"duplicate sections", Utf16File(L"[S]\r\nk=first\r\n[S]\r\nk=second\r\n"), L"k", L"first"},
      {"very long line", Utf16File(L"[S]\r\nk=" + longValue + L"\r\n"), L"k", longValue.c_str()},
      {"unpaired surrogate", Utf16File(L"[S]\r\nk=v\r\n") + std::string("\x00\xD8", 2), L"k", L"v"},
      {"no section header end", Utf16File(L"[S\r\nk=v\r\n"), L"k", L""},
      {"zero byte in an ansi line", std::string("[S]\nj=a\0b\nk=v", 14), L"k", L"v"},
      {"binary garbage", std::string("\x00\x01\xFE\xFF\x7F\n\n\x80", 8), L"k", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "d.ini", c.bytes);
    CFileIni ini;
    ini.Open(Wide(dir / "d.ini"));
    ini.SetSection(L"S");
    EXPECT_EQ(ini.ReadString(c.key, L""), c.expected);

    // A write adds the key and keeps every byte that was there.
    ASSERT_TRUE(ini.WriteString(L"added", L"新"));
    EXPECT_EQ(ini.ReadString(L"added", L""), L"新");
    EXPECT_EQ(ini.ReadString(c.key, L""), c.expected);
    const std::string after = ReadFileBytes(dir / "d.ini");
    std::string kept = c.bytes;
    if (kept.size() % 2 && c.bytes.starts_with(kUtf16LeBom)) kept.pop_back();  // half a character
    for (size_t i = 0, j = 0; i < kept.size(); ++i, ++j) {
      // Every original byte appears in order (new lines were only inserted).
      while (j < after.size() && after[j] != kept[i]) ++j;
      ASSERT_LT(j, after.size()) << "original byte " << i << " lost";
    }
  }
}

TEST(FileIni, ConcurrentWritersKeepEveryKey) {
  TempDir dir;
  const std::wstring path = Wide(dir / "c.ini");
  CFileIni ini;
  ini.Open(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      CFileIni mine;
      mine.Open(path);
      mine.SetSection(t % 2 ? L"A" : L"B");
      for (int i = 0; i < 20; ++i) mine.WriteInt(L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i), i);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    ini.SetSection(t % 2 ? L"A" : L"B");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ini.ReadInt(L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i), -1), i);
  }
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileIni, UnreadableOrUnwritablePlacesGiveDefaultsAndLoseNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir / "a_folder.ini");
  CFileIni folder;
  folder.Open(Wide(dir / "a_folder.ini"));
  folder.SetSection(L"S");
  EXPECT_EQ(folder.ReadString(L"k", L"def"), L"def");
  EXPECT_FALSE(folder.WriteString(L"k", L"v"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a_folder.ini"));

  CFileIni nowhere;
  nowhere.Open(Wide(dir / "missing" / "x.ini"));
  nowhere.SetSection(L"S");
  EXPECT_FALSE(nowhere.WriteString(L"k", L"v"));
  EXPECT_EQ(nowhere.ReadInt(L"k", 5), 5);
}
