#include "app/record_file_list.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "tests/support/temp_dir.h"

using testsupport::IsolatedEnvironment;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

std::filesystem::path DataDir() { return ToFsPath(GetProgramDataDir()); }
std::filesystem::path DbPath() { return ToFsPath(GetFileListDbPath()); }

std::string Utf16Ini(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    if (c == L'\n') bytes += std::string("\r\0", 2);
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

// Runs SQL on the database file directly; answers the first column of each row.
std::vector<std::string> Sql(const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(DbPath().c_str(), &db);
  std::vector<std::string> out;
  char* error = nullptr;
  sqlite3_exec(
      db, sql.c_str(),
      [](void* arg, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(arg)->push_back(values[0] ? values[0] : "");
        return 0;
      },
      &out, &error);
  EXPECT_EQ(error, nullptr) << error;
  sqlite3_free(error);
  sqlite3_close(db);
  return out;
}

class RecordFileList : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(DataDir()); }

  // A recorded file that exists, and its record.
  CRecordFileInfo MakeFile(const std::wstring& name) {
    const std::wstring path = FromFsPath(env.home()) + L"/" + name;
    WriteFileBytes(ToFsPath(path), "audio");
    return CRecordFileInfo{name, path, L"00:00:05", L"1.2 MB", L"2026-03-05 08：07：09"};
  }

  IsolatedEnvironment env;
};

}  // namespace

TEST_F(RecordFileList, FirstStartCreatesTheTableWithItsExactStatement) {
  { CRecordFileList list; EXPECT_TRUE(list.records.empty()); }
  EXPECT_EQ(Sql("SELECT sql FROM sqlite_master WHERE name='RecordInfo'"),
            std::vector<std::string>{UnicodeToUtf8Str(kRecordInfoCreateSql).substr(
                0, std::wcslen(kRecordInfoCreateSql) - 1)});  // stored without the ';' 
  EXPECT_EQ(Sql("SELECT count(*) FROM RecordInfo"), std::vector<std::string>{"0"});
}

TEST_F(RecordFileList, RecordsRoundTripInOrderAndMissingFilesDropOut) {
  const CRecordFileInfo a = MakeFile(L"Bob's take.mp3");
  const CRecordFileInfo b = MakeFile(L"会议 记录.m4a");
  const CRecordFileInfo c = MakeFile(L"c.wav");
  {
    CRecordFileList list;
    list.records = {a, b, c};
  }
  {
    CRecordFileList list;
    EXPECT_EQ(list.records, (std::vector<CRecordFileInfo>{a, b, c}));
    // Rename and remove, as the list dialog does.
    list.records[0].fileName = L"renamed.mp3";
    list.records.erase(list.records.begin() + 2);
  }
  std::filesystem::remove(ToFsPath(b.filePath));
  {
    CRecordFileList list;
    ASSERT_EQ(list.records.size(), 1u);
    EXPECT_EQ(list.records[0].fileName, L"renamed.mp3");
    list.records.clear();
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM RecordInfo"), std::vector<std::string>{"0"});
}

TEST_F(RecordFileList, AFailedSaveKeepsTheStoredList) {
  const CRecordFileInfo a = MakeFile(L"a.mp3");
  const CRecordFileInfo b = MakeFile(L"b.mp3");
  { CRecordFileList list; list.records = {a, b}; }
  // Any insert of this name fails half-way through the save.
  Sql("CREATE TRIGGER boom BEFORE INSERT ON RecordInfo WHEN NEW.FileName = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'injected'); END");
  {
    CRecordFileList list;
    list.records.insert(list.records.begin() + 1, MakeFile(L"boom"));
    EXPECT_FALSE(list.Save());
  }  // the save at the end fails the same way

  EXPECT_EQ(Sql("SELECT FileName FROM RecordInfo"), (std::vector<std::string>{"a.mp3", "b.mp3"}));
}

TEST_F(RecordFileList, HistoryIniIsMergedAndRemovedAfterTheCommit) {
  const CRecordFileInfo stored = MakeFile(L"stored.mp3");
  const CRecordFileInfo old = MakeFile(L"旧的.mp3");
  { CRecordFileList list; list.records = {stored}; }
  const auto history = DataDir() / "history.ini";
  const std::wstring ini = L"[size]\nsize=3\n[0]\nname=" + old.filePath +
                           L"\ntime=00:00:05\nsize=1.2 MB\ndata=2026-03-05 08：07：09\n"
                           L"[1]\nname=/gone/missing.mp3\ntime=1\nsize=2\ndata=3\n"
                           L"[2]\nname=" + stored.filePath + L"\ntime=x\nsize=y\ndata=z\n";
  WriteFileBytes(history, Utf16Ini(ini));

  // While the database cannot take the imported rows, the old list stays.
  Sql("CREATE TRIGGER boom BEFORE INSERT ON RecordInfo WHEN NEW.FileName <> 'stored.mp3' "
      "BEGIN SELECT RAISE(ABORT, 'injected'); END");
  {
    CRecordFileList list;
    EXPECT_EQ(list.records, (std::vector<CRecordFileInfo>{stored, old}));
    EXPECT_TRUE(std::filesystem::exists(history));
    list.records.resize(1);
  }
  Sql("DROP TRIGGER boom");
  {
    CRecordFileList list;
    EXPECT_FALSE(std::filesystem::exists(history));
    EXPECT_EQ(list.records, (std::vector<CRecordFileInfo>{stored, old}));
    EXPECT_EQ(Sql("SELECT FileName FROM RecordInfo"),
              (std::vector<std::string>{"stored.mp3", "旧的.mp3"}));  // committed already
  }
}

TEST_F(RecordFileList, DamagedOrTablelessDatabasesAreRepaired) {
  const CRecordFileInfo a = MakeFile(L"a.mp3");
  // A database without the table gets it.
  Sql("CREATE TABLE other(x)");
  { CRecordFileList list; list.records = {a}; }
  EXPECT_EQ(Sql("SELECT FileName FROM RecordInfo"), std::vector<std::string>{"a.mp3"});

  // A file that is no database is kept aside and a new one is started.
  const std::string garbage(4096, 'x');
  WriteFileBytes(DbPath(), garbage);
  {
    CRecordFileList list;
    EXPECT_TRUE(list.records.empty());
    list.records = {a};
  }
  EXPECT_EQ(Sql("SELECT FileName FROM RecordInfo"), std::vector<std::string>{"a.mp3"});
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DataDir())) {
    if (entry.path().filename().string().rfind("data-file-list.db.damaged-", 0) == 0) {
      ++kept;
      EXPECT_EQ(ReadFileBytes(entry.path()), garbage);
    }
  }
  EXPECT_EQ(kept, 1);
}
