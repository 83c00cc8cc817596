#include "app/record_file_list.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <filesystem>
#include <string>
#include <vector>

#include "app/files_exist.h"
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
  { CRecordFileList list; EXPECT_TRUE(list.Empty()); }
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
    for (const auto& r : {a, b, c}) list.Insert(list.Count(), r);
  }
  CRecordFileInfo renamed = a;
  {
    CRecordFileList list;
    EXPECT_EQ(list.All(), (std::vector<CRecordFileInfo>{a, b, c}));
    // Rename and remove, as the list dialogs do.
    renamed.filePath = FromFsPath(env.home()) + L"/renamed.mp3";
    renamed.fileName = L"renamed.mp3";
    std::filesystem::rename(ToFsPath(a.filePath), ToFsPath(renamed.filePath));
    EXPECT_TRUE(list.Update(0, renamed));
    EXPECT_TRUE(list.RemoveAt(2));
  }
  std::filesystem::remove(ToFsPath(b.filePath));
  {
    CRecordFileList list;
    EXPECT_EQ(list.All(), std::vector<CRecordFileInfo>{renamed});
    EXPECT_EQ(list.Find(renamed.filePath), 0);
    EXPECT_EQ(list.Find(b.filePath), -1);
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_FALSE(list.RemoveAt(0));
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM RecordInfo"), std::vector<std::string>{"0"});
}

// Each change is one row in one transaction, also without a save: the rows
// that did not change keep their ids, and a reader without ORDER BY (as the
// program always read) gets the list's order.
TEST_F(RecordFileList, EachChangeReachesTheTableAtOnceAndRowByRow) {
  const CRecordFileInfo a = MakeFile(L"a.mp3"), b = MakeFile(L"b.mp3"), c = MakeFile(L"c.mp3"),
                        d = MakeFile(L"d.mp3"), e = MakeFile(L"e.mp3");
  CRecordFileList list;
  auto stored = [] { return Sql("SELECT FileName FROM RecordInfo"); };
  auto idOf = [](const char* name) {
    return Sql(std::string("SELECT RecordFileID FROM RecordInfo WHERE FileName='") + name + "'");
  };
  list.Insert(0, b);
  list.Insert(0, a);  // newest first
  list.Insert(2, d);  // at the end
  EXPECT_EQ(stored(), (std::vector<std::string>{"a.mp3", "b.mp3", "d.mp3"}));
  const auto idOfA = idOf("a.mp3");
  list.Insert(0, e);
  EXPECT_EQ(stored(), (std::vector<std::string>{"e.mp3", "a.mp3", "b.mp3", "d.mp3"}));
  EXPECT_EQ(idOf("a.mp3"), idOfA);

  // Between neighbours without a free id: the table is numbered afresh and
  // keeps the order.
  list.Insert(3, c);
  EXPECT_EQ(stored(), (std::vector<std::string>{"e.mp3", "a.mp3", "b.mp3", "c.mp3", "d.mp3"}));

  CRecordFileInfo retagged = c;
  retagged.size = L"2.00MB";
  retagged.duration = L"00:01:00";
  EXPECT_TRUE(list.Update(3, retagged));
  EXPECT_EQ(Sql("SELECT Size || ' ' || Duration FROM RecordInfo WHERE FileName='c.mp3'"),
            std::vector<std::string>{"2.00MB 00:01:00"});
  EXPECT_TRUE(list.RemoveAt(1));
  EXPECT_EQ(stored(), (std::vector<std::string>{"e.mp3", "b.mp3", "c.mp3", "d.mp3"}));
  list.Insert(1, a);  // the removed id is free again
  list.Insert(0, a);
  EXPECT_EQ(stored(), (std::vector<std::string>{"a.mp3", "e.mp3", "a.mp3", "b.mp3", "c.mp3", "d.mp3"}));
  EXPECT_EQ(list.Count(), 6u);

  // Files gone behind the list's back leave it and the table together.
  std::filesystem::remove(ToFsPath(a.filePath));
  std::filesystem::remove(ToFsPath(e.filePath));
  EXPECT_EQ(list.RemoveMissingFiles(), 3u);
  EXPECT_EQ(stored(), (std::vector<std::string>{"b.mp3", "c.mp3", "d.mp3"}));
  EXPECT_EQ(list.All(), (std::vector<CRecordFileInfo>{b, retagged, d}));
}

// The name shown is the path's own: a row whose FileName column names
// another file cannot make one file pass for another.
TEST_F(RecordFileList, TheNameShownIsTheLastComponentOfThePath) {
  const CRecordFileInfo real = MakeFile(L"tool.sh");
  { CRecordFileList list; }
  Sql("INSERT INTO RecordInfo(FilePath,FileName,Duration,Size,Date) VALUES('" +
      UnicodeToUtf8Str(real.filePath) + "','song.mp3','00:00:05','1.2 MB','x')");
  CRecordFileList list;
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.At(0).fileName, L"tool.sh");
}

TEST_F(RecordFileList, AChangeTheTableRefusesIsKeptAndWrittenWithTheNextOne) {
  const CRecordFileInfo a = MakeFile(L"a.mp3");
  const CRecordFileInfo b = MakeFile(L"b.mp3");
  { CRecordFileList list; for (const auto& r : {a, b}) list.Insert(list.Count(), r); }
  // Any insert of this name fails.
  Sql("CREATE TRIGGER boom BEFORE INSERT ON RecordInfo WHEN NEW.FileName = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'injected'); END");
  const CRecordFileInfo boom = MakeFile(L"boom");
  const CRecordFileInfo c = MakeFile(L"c.mp3");
  {
    CRecordFileList list;
    EXPECT_FALSE(list.Insert(1, boom));
    EXPECT_EQ(list.All(), (std::vector<CRecordFileInfo>{a, boom, b}));  // kept in memory
    EXPECT_FALSE(list.Save());
    EXPECT_EQ(Sql("SELECT FileName FROM RecordInfo"), (std::vector<std::string>{"a.mp3", "b.mp3"}));

    // Once the table takes it again, the next change brings the whole list.
    Sql("DROP TRIGGER boom");
    EXPECT_TRUE(list.Insert(0, c));
    EXPECT_EQ(Sql("SELECT FileName FROM RecordInfo"),
              (std::vector<std::string>{"c.mp3", "a.mp3", "boom", "b.mp3"}));
    EXPECT_TRUE(list.RemoveAt(2));
  }  // nothing left for the end to write
  EXPECT_EQ(Sql("SELECT FileName FROM RecordInfo"), (std::vector<std::string>{"c.mp3", "a.mp3", "b.mp3"}));
}

// The stored rows are read on a thread of their own: the read's end is told
// once, from wherever it ended; the rows are the list's once it takes them
// over, and the work that waited runs then, in order, each once.
TEST_F(RecordFileList, TheReadEndsOnAThreadOfItsOwnAndWaitingWorkRunsOnceTakenOver) {
  const CRecordFileInfo a = MakeFile(L"a.mp3"), b = MakeFile(L"b.mp3");
  {
    CRecordFileList list;
    list.Insert(0, b);
    list.Insert(0, a);
  }
  CRecordFileList list;
  std::atomic<int> told{0};
  std::mutex mutex;
  std::condition_variable ended;
  list.SetReadHandler([&] {
    std::lock_guard lock(mutex);
    ++told;
    ended.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(60), [&] { return told.load() > 0; }));
  }
  EXPECT_FALSE(list.IsLoaded());
  std::vector<std::string> order;
  list.WhenLoaded([&] { order.push_back("first:" + std::to_string(list.Count())); });
  list.WhenLoaded([&] {
    order.push_back("second");
    list.WhenLoaded([&] { order.push_back("queued by the second: at once"); });
  });
  EXPECT_TRUE(order.empty());
  list.FinishLoad();
  EXPECT_TRUE(list.IsLoaded());
  EXPECT_EQ(order, (std::vector<std::string>{"first:2", "second", "queued by the second: at once"}));
  list.FinishLoad();
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(list.All(), (std::vector<CRecordFileInfo>{a, b}));
  EXPECT_EQ(told.load(), 1);
  // Asked after the read's end, the handler is told at once.
  int late = 0;
  list.SetReadHandler([&] { ++late; });
  EXPECT_EQ(late, 1);
  list.SetReadHandler(nullptr);
}

TEST_F(RecordFileList, HistoryIniIsMergedAndRemovedAfterTheCommit) {
  const CRecordFileInfo stored = MakeFile(L"stored.mp3");
  const CRecordFileInfo old = MakeFile(L"旧的.mp3");
  { CRecordFileList list; list.Insert(0, stored); }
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
    EXPECT_EQ(list.All(), (std::vector<CRecordFileInfo>{stored, old}));
    EXPECT_TRUE(std::filesystem::exists(history));
    list.RemoveAt(1);
  }
  Sql("DROP TRIGGER boom");
  {
    CRecordFileList list;
    EXPECT_EQ(list.All(), (std::vector<CRecordFileInfo>{stored, old}));
    EXPECT_FALSE(std::filesystem::exists(history));  // gone once the list is read
    EXPECT_EQ(Sql("SELECT FileName FROM RecordInfo"),
              (std::vector<std::string>{"stored.mp3", "旧的.mp3"}));  // committed already
  }
}

TEST_F(RecordFileList, DamagedOrTablelessDatabasesAreRepaired) {
  const CRecordFileInfo a = MakeFile(L"a.mp3");
  // A database without the table gets it.
  Sql("CREATE TABLE other(x)");
  { CRecordFileList list; list.Insert(0, a); }
  EXPECT_EQ(Sql("SELECT FileName FROM RecordInfo"), std::vector<std::string>{"a.mp3"});

  // A file that is no database is kept aside and a new one is started.
  const std::string garbage(4096, 'x');
  WriteFileBytes(DbPath(), garbage);
  {
    CRecordFileList list;
    EXPECT_TRUE(list.Empty());
    list.Insert(0, a);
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

// A RecordInfo table the list cannot write to (a column missing, another
// one that every row must fill) is kept aside whole and a new list started;
// a table with more columns the list can leave empty is used as it is.
TEST_F(RecordFileList, AForeignTableLayoutIsKeptAsideAndANewListStarted) {
  const CRecordFileInfo a = MakeFile(L"a.mp3");
  struct Case {
    const char* name;
    const char* table;
    bool foreign;
  };
  const Case cases[] = {
      {"columns of another program", "CREATE TABLE RecordInfo(id INTEGER PRIMARY KEY, path TEXT)", true},
      {"no Date column",
       "CREATE TABLE RecordInfo(RecordFileID INTEGER PRIMARY KEY, FilePath, FileName, Duration, Size)", true},
      {"a column every row must fill",
       "CREATE TABLE RecordInfo(RecordFileID INTEGER PRIMARY KEY, FilePath, FileName, Duration, Size, Date, "
       "Owner TEXT NOT NULL)",
       true},
      {"an extra column with a default",
       "CREATE TABLE RecordInfo(RecordFileID INTEGER PRIMARY KEY, filepath, FILENAME, Duration, Size, Date, "
       "Tag TEXT NOT NULL DEFAULT '', Note TEXT)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(DataDir());
    std::filesystem::create_directories(DataDir());
    Sql(c.table);
    const std::string before = ReadFileBytes(DbPath());
    std::wstring aside;
    {
      CRecordFileList list;
      aside = list.KeptAsidePath();
      EXPECT_TRUE(list.Insert(0, a));
    }
    CRecordFileList reloaded;
    EXPECT_EQ(reloaded.All(), std::vector<CRecordFileInfo>{a});
    EXPECT_TRUE(reloaded.KeptAsidePath().empty());  // the new one is used
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(DataDir())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("data-file-list.db.foreign-", 0) == 0) kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), c.foreign ? 1u : 0u);
    if (!c.foreign) continue;
    EXPECT_EQ(FromFsPath(kept[0]), aside);
    EXPECT_EQ(ReadFileBytes(kept[0]), before);
  }
}

TEST(FilesExist, AFolderReadAtOnceAnswersAsAStatOfEachPathWould) {
  testsupport::TempDir dir;
  namespace fs = std::filesystem;
  const fs::path many = dir.path() / "many recordings";
  fs::create_directories(many / "a folder");
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) {
    const fs::path file = many / ("take, 'no' " + std::to_string(i) + ".mp3");
    if (i % 3 != 0) WriteFileBytes(file, "audio");  // every third is gone
    paths.push_back(file.string());
  }
  fs::create_symlink(many / "take, 'no' 1.mp3", many / "good link.mp3");
  fs::create_symlink(many / "nowhere.mp3", many / "dangling link.mp3");
  const fs::path few = dir.path() / "few";
  fs::create_directories(few);
  WriteFileBytes(few / "one.wav", "audio");
  for (const fs::path& p : {many / "good link.mp3", many / "dangling link.mp3", many / "a folder", many / ".",
                            many / "a folder" / "..", fs::path(many.string() + "/a folder/"), few / "one.wav",
                            few / "two.wav", fs::path("relative.mp3"), fs::path()}) {
    paths.push_back(p.string());
  }
  paths.push_back(paths[1]);  // listed twice

  std::vector<const char*> raw;
  for (const std::string& p : paths) raw.push_back(p.c_str());
  const std::vector<char> exists = FilesExist(raw);
  ASSERT_EQ(exists.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    std::error_code ec;
    EXPECT_EQ(exists[i] != 0, !paths[i].empty() && fs::exists(paths[i], ec)) << paths[i];
  }
}
