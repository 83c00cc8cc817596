/*
 * Checks an INI settings store at three levels: typed reads and writes through CFileIni, the
 * document that parses and edits the text, and the clean-up of temporary files left by a
 * replacement. A test opens a path, picks a section, then reads or writes keys, and mostly
 * compares the bytes on disk, because the format has to stay the same for files that already
 * exist. SetSection has to come before the reads and writes it is meant for. Damaged input,
 * concurrent writers and places that cannot be written are covered as well, with the rule that
 * existing content is not lost.
 */
#include "foundation/ini_file.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_io.h"
#include "foundation/ini_document.h"
#include "foundation/text_codec.h"
#include "foundation/utf16le.h"
#include "tests/support/temp_dir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Gives the exact bytes a file should have: the two-byte mark, then the text as UTF-16LE. Line
// ends are not added, so the callers spell out each one.
std::string Utf16File(const std::wstring& text) { return std::string(kUtf16LeBom) + EncodeUtf16Le(text); }

std::wstring Wide(const std::filesystem::path& p) { return FromFsPath(p); }

// Builds the path from the source folder fixed at compile time, so the test finds the file from
// any working directory.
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
  // Opening must not convert an 8-bit file to UTF-16; its bytes stay as they were.
  EXPECT_EQ(ReadFileBytes(dir / "ansi.ini"), ansi);
  // Section and key are both asked for in another case than the file has.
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
    // This is 2 to the power of 33, which a path through a 32-bit integer would cut to 0.
    ASSERT_TRUE(ini.WriteInt64(L"option_duration", 8589934592LL));
    ini.SetSection(L"OPTION");
    ASSERT_TRUE(ini.WriteDouble(L"pitch", 0.75));

    // Comparing the whole file fixes the order of keys as first written, the CR LF line ends and
    // the six decimals of a double.
    EXPECT_EQ(ReadFileBytes(dir / "config-output.ini"),
              Utf16File(L"[OUTPUT]\r\noutput_dir=/home/用户/录音 😀\r\noutput_format=-42\r\noutput_split=1\r\n"
                        L"output_mic_volume=1.000000\r\noption_duration=8589934592\r\n"
                        L"[OPTION]\r\npitch=0.750000\r\n"));

    // A second object has to get the values from the disk, so nothing remembered by the first one
    // can hide a failed write.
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
  // The defaults 7, true and 7.5 are returned for a missing key and for an empty value, but text
  // that is no number gives 0. Reading stops at the first character that does not fit, so " 12xyz"
  // is 12. As an int 99999999999 is held at 2147483647, while a double keeps it. A bool is true
  // just for numbers above zero, so -1 is false.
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
  // LOCPATH makes the C library look for locales in the temporary folder, so it must be set before
  // setlocale is called.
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

  // The locale holds for the whole process, so it is put back before the checks. Both values were
  // read while the decimal comma was still in force; a reader that followed it would stop at the
  // point and turn 1.5 into 1.
  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(ReadFileBytes(dir / "l.ini"), Utf16File(L"[S]\r\nwritten=1.500000\r\nread=1.000000\r\n"));
  EXPECT_DOUBLE_EQ(written, 1.5);
  EXPECT_DOUBLE_EQ(read, 1.0);
}

// Numbers keep the text printf's "%d", "%lld" and "%f" gave them in the C
// locale, which files already on disk hold: rounding at the sixth decimal,
// negative zero, very large and very small values, infinity and NaN.
TEST(FileIni, NumbersAreWrittenInPrintfsForm) {
  TempDir dir;
  CFileIni ini;
  ini.Open(Wide(dir / "p.ini"));
  ini.SetSection(L"S");
  const double doubles[] = {0.0, -0.0, 0.1, 0.35, 1.0 / 3, 2.5e-7, 0.0000005, 0.0000015, -3.14159265358979,
                            1234567.8912345, 1e20, std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  std::wstring expected = L"[S]\r\n";
  int n = 0;
  // The expected text comes from snprintf itself, so the test needs no hand-written digits for the
  // odd values.
  for (const double d : doubles) {
    const std::wstring key = L"d" + std::to_wstring(n++);
    ASSERT_TRUE(ini.WriteDouble(key, d));
    // The largest double has 309 digits before the point; with the point, six decimals and the
    // closing zero that makes 317 characters, so 400 is enough.
    char text[400];
    std::snprintf(text, sizeof text, "%f", d);
    expected += key + L"=" + std::wstring(text, text + std::strlen(text)) + L"\r\n";
  }
  const long long integers[] = {0, -1, 2147483647, -2147483648LL, std::numeric_limits<long long>::max(),
                                std::numeric_limits<long long>::min()};
  for (const long long i : integers) {
    const std::wstring key = L"i" + std::to_wstring(n++);
    // The first four integers fit an int and go through WriteInt, the two limits of long long go
    // through WriteInt64, so both writers are covered.
    if (i >= INT_MIN && i <= INT_MAX)
      ASSERT_TRUE(ini.WriteInt(key, static_cast<int>(i)));
    else
      ASSERT_TRUE(ini.WriteInt64(key, i));
    expected += key + L"=" + std::to_wstring(i) + L"\r\n";
  }
  EXPECT_EQ(ReadFileBytes(dir / "p.ini"), Utf16File(expected));
}

TEST(FileIni, HandMadeFileIsReadAndEditedWithoutLosingAnything) {
  TempDir dir;
  const std::string original = ReadFileBytes(Fixture("hand_made_utf16le.ini"));
  // An empty or missing fixture would make the comparisons below meaningless, so the test stops
  // here.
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
  // A comment line is not a key, even when its full text is asked for.
  EXPECT_EQ(ini.ReadString(L"; output settings", L"none"), L"none");

  // Replace a key in place (looked up in another case), add one to the
  // section, add a new section.
  ini.WriteString(L"OUTPUT_DEVICE", L"1");
  // A new key goes behind the last key of its section and before the blank line that follows, so
  // it does not drift into the next section.
  ini.WriteString(L"output_format", L"3");
  ini.SetSection(L"HotKey");
  ini.WriteString(L"hotkey_0", L"82");

  // The replaced line keeps the key as the file spelled it, output_device, and not as the caller
  // did. Lines that were not written keep their blanks, quotes and comments.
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
  // CR and LF each turn into one blank, which gives the two blanks expected below. Stored as they
  // are, they would start a new line that reads as a second output_dir.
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
  // The cases hold a bare pointer into this string, so it has to live as long as they do.
  const std::wstring longValue(100000, L'x');
  // A lone FF is not a mark, so that file is read as 8-bit text. Of two sections with the same
  // name the first one counts. A header without its closing bracket opens no section, so k is not
  // found in S. The strings with zero bytes need an explicit length, as the literal would
  // otherwise end at the first zero.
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
    // The one byte that may go is the odd last one of a UTF-16 file, because it cannot form a
    // character.
    if (kept.size() % 2 && c.bytes.starts_with(kUtf16LeBom)) kept.pop_back();  // half a character
    // Searches the new file for the old bytes in order, moving forward only: old "ac" is found in
    // new "abc", but not in "ca". Inserted bytes are passed over, and a byte lost or moved ahead
    // runs the search off the end.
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
      // Each thread has an object of its own, so the protection has to work between objects on the
      // same path and not just within one. A write reads, edits and replaces the whole file;
      // without a lock around all of that, a thread would write back a copy lacking another's new
      // key.
      CFileIni mine;
      mine.Open(path);
      mine.SetSection(t % 2 ? L"A" : L"B");
      for (int i = 0; i < 20; ++i) mine.WriteInt(L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i), i);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    ini.SetSection(t % 2 ? L"A" : L"B");
    // The written values run from 0 to 19, so the default of -1 marks a lost key. All 8 threads
    // with 20 keys make 160 to find.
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
  // The write has to report the failure and leave the folder in place rather than replace it with
  // a file.
  EXPECT_FALSE(folder.WriteString(L"k", L"v"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a_folder.ini"));

  CFileIni nowhere;
  // The parent folder does not exist and is not created by opening, so the write fails and the
  // read falls back to its default.
  nowhere.Open(Wide(dir / "missing" / "x.ini"));
  nowhere.SetSection(L"S");
  EXPECT_FALSE(nowhere.WriteString(L"k", L"v"));
  EXPECT_EQ(nowhere.ReadInt(L"k", 5), 5);
}

// A settings file that is no text (random bytes, another encoding, broken
// UTF-16) is renamed aside byte for byte and a new one started; text in any
// of the encodings the profile functions read stays where it is.
TEST(FileIni, ASettingsFileThatIsNoTextIsKeptAsideByteForByte) {
  std::string random(4096, '\0');
  uint32_t seed = 12345;
  for (char& c : random) {
    // A fixed seed gives the same bytes in every run. The byte is taken from bit 16 upwards, since
    // the lowest bits of such a generator repeat after a short cycle.
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(seed >> 16);
  }
  struct Case {
    const char* name;
    std::string bytes;
    bool text;
  };
  // The half character is refused here although the plain Open in an earlier test reads and edits
  // such a file in place. 8-bit text passes, as does a file with no bytes, so an empty settings
  // file is not moved aside.
  const Case cases[] = {
      {"random bytes", random, false},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0[\0S\0]", 8), false},
      {"half a character", Utf16File(L"[S]\r\nk=v") + "\x41", false},
      {"unpaired surrogate", Utf16File(L"[S]\r\nk=v") + std::string("\x00\xD8\x41\x00", 4), false},
      {"zero character", Utf16File(L"[S]\r\nk=v") + std::string("\0\0", 2), false},
      {"mark and random bytes", std::string(kUtf16LeBom) + random.substr(0, 1000), false},
      {"UTF-16LE", Utf16File(L"[S]\r\nk=值 😀\r\n"), true},
      {"ASCII", "[S]\r\nk=v\r\n", true},
      {"8-bit Windows text", "[S]\r\nk=M\xE4rz\r\n", true},
      {"UTF-8 with mark", "\xEF\xBB\xBF[S]\nk=\xE5\x80\xBC\n", true},
      {"no bytes", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CFileIni::IsIniText(c.bytes), c.text);
    TempDir dir;
    WriteFileBytes(dir / "config-more.ini", c.bytes);
    CFileIni ini;
    ini.OpenSettingsFile(Wide(dir / "config-more.ini"));
    if (c.text) {
      EXPECT_TRUE(ini.KeptAsidePath().empty());
      // Comparing inside EXPECT_TRUE keeps the raw bytes out of the failure message.
      EXPECT_TRUE(ReadFileBytes(dir / "config-more.ini") == c.bytes);
      continue;
    }
    // The path is empty unless a file was moved, so a caller can use it to decide whether to tell
    // the user. The renamed file stays in the same folder.
    const std::filesystem::path aside = ToFsPath(ini.KeptAsidePath());
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(aside.parent_path(), dir.path());
    EXPECT_EQ(aside.filename().string().rfind("config-more.ini.damaged-", 0), 0u) << aside;
    EXPECT_TRUE(ReadFileBytes(aside) == c.bytes);
    EXPECT_EQ(ReadFileBytes(dir / "config-more.ini"), "\xFF\xFE");  // started afresh
    ini.SetSection(L"S");
    ASSERT_TRUE(ini.WriteString(L"k", L"v"));
    // The new file holds just what was written after the move; nothing from the damaged one is
    // carried over.
    EXPECT_EQ(ReadFileBytes(dir / "config-more.ini"), Utf16File(L"[S]\r\nk=v\r\n"));
  }
}

namespace {

// A settings class's view of the file: its values stored all at once.
class StoringIni : public CFileIni {
 public:
  bool Store(const std::vector<std::pair<std::wstring, std::wstring>>& values, bool onlyIfChanged = false) {
    // The function passed in does ordinary SetSection and WriteString calls; StoreValues decides
    // around it whether and when the file is written. The section is chosen inside, so it is right
    // however the object was used before.
    return StoreValues(
        [&] {
          SetSection(L"S");
          for (const auto& [key, text] : values) WriteString(key, text);
        },
        onlyIfChanged);
  }
};

// Tells whether a file was replaced: a rewrite that renames a new file into place changes the
// inode number, while a skipped write keeps it. A failed stat gives 0.
ino_t Inode(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// A store writes every value with one rewrite; values stored already, or a
// file whose bytes would not change, are not written again. A read scope
// reads the file once for all its reads.
TEST(FileIni, StoresRewriteOnceAndOnlyWhatChangedReadScopesReadOnce) {
  TempDir dir;
  const std::filesystem::path path = dir / "c.ini";
  StoringIni ini;
  ini.Open(Wide(path));
  ASSERT_TRUE(ini.Store({{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}}));
  EXPECT_EQ(ReadFileBytes(path), Utf16File(L"[S]\r\na=1\r\nb=2\r\nc=3\r\n"));

  const ino_t first = Inode(path);
  ASSERT_TRUE(ini.Store({{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}}, true));  // stored already
  // The flag is off here, yet equal bytes still mean no rewrite. Key c is not in the list and
  // stays in the file, because a store does not remove keys it was not given.
  ASSERT_TRUE(ini.Store({{L"a", L"1"}, {L"b", L"2"}}));                      // the same bytes
  EXPECT_EQ(Inode(path), first);
  ASSERT_TRUE(ini.Store({{L"a", L"1"}, {L"b", L"9"}, {L"c", L"3"}}, true));
  EXPECT_NE(Inode(path), first);
  EXPECT_EQ(ReadFileBytes(path), Utf16File(L"[S]\r\na=1\r\nb=9\r\nc=3\r\n"));

  {
    // While the scope lives, reads are answered from the content loaded once, so related settings
    // all come from the same state of the file.
    const CFileIni::ReadScope scope(ini);
    ini.SetSection(L"S");
    EXPECT_EQ(ini.ReadString(L"b", L""), L"9");
    WriteFileBytes(path, Utf16File(L"[S]\r\nb=changed\r\n"));  // someone else
    EXPECT_EQ(ini.ReadString(L"b", L""), L"9");
    // The file on disk has no c any more, so the 3 can only come from the content held by the
    // scope.
    EXPECT_EQ(ini.ReadString(L"c", L""), L"3");
  }
  // With the scope gone, the next read goes to the disk again and sees the other writer's value.
  EXPECT_EQ(ini.ReadString(L"b", L""), L"changed");
}

// What a replacement cut short by a kill leaves ("<name>.XXXXXX") goes for
// the names asked for; anything else stays.
TEST(FileIo, StrayReplacementFilesOfTheNamedFilesAreRemoved) {
  TempDir dir;
  // A stray name is an asked-for name, a dot and exactly six letters or digits. Ab3xZ has five,
  // Ab-xZ9 has a hyphen, and other.ini was not asked for, so those three stay.
  for (const char* name : {"config-output.ini.Ab3xZ9", "config-more.ini.000000", "config-output.ini",
                           "config-output.ini.Ab3xZ", "other.ini.Ab3xZ9", "config-output.ini.Ab-xZ9"})
    WriteFileBytes(dir / name, "x");
  // The name fits the pattern, but it belongs to a folder, which must not be removed.
  std::filesystem::create_directory(dir / "config-more.ini.Folder");
  EXPECT_EQ(RemoveStrayReplacementFiles(dir.path(), {"config-output.ini", "config-more.ini"}), 2);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  // Directory order is not defined, so the names are sorted. In byte order '-' comes before '3',
  // which puts Ab-xZ9 ahead of Ab3xZ.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"config-more.ini.Folder", "config-output.ini", "config-output.ini.Ab-xZ9",
                                            "config-output.ini.Ab3xZ", "other.ini.Ab3xZ9"}));
}

// Every key of a large file reads back and is replaced in place, and new
// keys land at the end of their sections, as in a small one.
TEST(IniDocument, ALargeFileIsReadAndEditedLikeASmallOne) {
  std::wstring text = L"; a comment\r\n";
  // 50 sections of 200 keys give 10000 entries. The value is section * 1000 + key, so a lookup
  // that hits the wrong section shows at once: key1 of section 3 is v3001.
  for (int s = 0; s < 50; ++s) {
    text += L"[Section" + std::to_wstring(s) + L"]\r\n";
    for (int k = 0; k < 200; ++k) text += L"key" + std::to_wstring(k) + L" = v" + std::to_wstring(s * 1000 + k) + L"\r\n";
    text += L"\r\n";
  }
  // The repeated section differs from the first only in case, so it also shows that a lookup stays
  // with the first one.
  text += L"[section3]\r\nkey1=the second section3 is never read\r\n";
  CIniDocument doc = CIniDocument::Parse(Utf16File(text));
  EXPECT_EQ(doc.Get(L"section49", L"KEY199"), std::optional<std::wstring>(L"v49199"));
  EXPECT_EQ(doc.Get(L"Section3", L"key1"), std::optional<std::wstring>(L"v3001"));
  // A missing key gives no value at all, which differs from a key that is present and empty.
  EXPECT_EQ(doc.Get(L"Section3", L"key200"), std::nullopt);
  doc.Set(L"Section3", L"Key1", L"new");
  doc.Set(L"Section3", L"added", L"a");
  doc.Set(L"Section3", L"added2", L"b");
  doc.Set(L"Fresh", L"k", L"f");
  std::wstring expected = text;
  // The old text "key1 = v3001" has 12 characters. The whole line is written anew, so the blanks
  // around '=' go, but the key keeps the file's spelling and not the caller's Key1.
  expected.replace(expected.find(L"key1 = v3001"), 12, L"key1=new");
  // "key199 = v3199" and its line end take 14 + 2 = 16 characters, so the new keys follow the last
  // key, before the blank line, in the order they were set.
  expected.insert(expected.find(L"key199 = v3199\r\n") + 16, L"added=a\r\nadded2=b\r\n");
  expected += L"[Fresh]\r\nk=f\r\n";
  EXPECT_TRUE(doc.Serialize() == Utf16File(expected));
  // Lookups must still be right after lines were inserted, which moves the lines behind them.
  EXPECT_EQ(doc.Get(L"section3", L"added2"), std::optional<std::wstring>(L"b"));
}
