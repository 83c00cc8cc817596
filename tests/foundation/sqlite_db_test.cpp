/*
 * Exercises DALSQLite on real database files in temporary folders, from creating the table to
 * inserting, querying and running batches. MakeDb pairs the create statement with a path,
 * CreateIfMissing brings the file into shape, and rows then go in through Insert or ExecBatch and
 * come back through Query. The two write paths differ: Insert judges each row separately and
 * returns one flag per row, while ExecBatch keeps all of its statements or none. Failures come
 * back as codes or false, except for a failing create statement, which throws.
 */
#include "foundation/sqlite_db.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "tests/support/temp_dir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// The tests lean on these constraints: UNIQUE on FilePath is what makes a repeated path fail, and
// the NOT NULL columns have no default. Note may be NULL.
const wchar_t kCreate[] =
    L"CREATE TABLE RecordInfo (RecordFileID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,"
    L" FilePath VARCHAR(500) NOT NULL UNIQUE, FileName VARCHAR(500) NOT NULL, Note VARCHAR);";

std::shared_ptr<DALSQLite> MakeDb(const std::filesystem::path& path) {
  return std::make_shared<DALSQLite>(kCreate, FromFsPath(path));
}

// OnQueryRow is called for the result rows and appends to the DbRows passed as its context
// pointer. A failed query is recorded as a test failure but still returns, so callers check the
// size before indexing.
DbRows Query(const DALSQLite& db, const std::wstring& sql) {
  DbRows rows;
  EXPECT_TRUE(db.Exec(&DALSQLite::OnQueryRow, &rows, sql)) << UnicodeToUtf8Str(db.GetLastErrorText());
  return rows;
}

// Leaves Note out, so the column is stored as NULL.
DbRow Record(const std::wstring& path, const std::wstring& name) { return {{L"FilePath", path}, {L"FileName", name}}; }

}  // namespace

TEST(SQLiteDb, CreateIfMissingMakesTheTableOnceAndRepairsAFileWithoutIt) {
  TempDir dir;
  auto db = MakeDb(dir / "data-file-list.db");
  EXPECT_EQ(db->CreateIfMissing(), SQLITE_OK);
  // The indexes that SQLite makes for UNIQUE carry names of their own, so only the table itself
  // matches.
  EXPECT_EQ(Query(*db, L"select name from sqlite_master where name='RecordInfo'").size(), 1u);

  // An existing file with the table: nothing runs, the rows stay.
  ASSERT_EQ(db->Insert(L"RecordInfo", {Record(L"/a.mp3", L"a")}), std::vector<bool>{true});
  EXPECT_EQ(db->CreateIfMissing(), SQLITE_OK);
  EXPECT_EQ(Query(*db, L"select * from RecordInfo").size(), 1u);

  // An empty file, or a database that lost the table, gets the table.
  WriteFileBytes(dir / "empty.db", "");
  // SQLite accepts a file of zero bytes as a valid, empty database.
  auto empty = MakeDb(dir / "empty.db");
  EXPECT_EQ(empty->CreateIfMissing(), SQLITE_OK);
  EXPECT_EQ(empty->Insert(L"RecordInfo", {Record(L"/b.mp3", L"b")}), std::vector<bool>{true});

  auto other = MakeDb(dir / "other.db");
  // One Exec call runs both statements, and it also creates the file, so CreateIfMissing meets an
  // existing database without its table.
  ASSERT_TRUE(other->Exec(nullptr, nullptr, L"CREATE TABLE Unrelated(x); INSERT INTO Unrelated VALUES(1);"));
  EXPECT_EQ(other->CreateIfMissing(), SQLITE_OK);
  EXPECT_EQ(Query(*other, L"select * from RecordInfo").size(), 0u);
  EXPECT_EQ(Query(*other, L"select * from Unrelated").size(), 1u);

  // The table made without an AUTOINCREMENT key has no sequence table of
  // SQLite's beside it: it is still there, and nothing runs.
  auto plain = MakeDb(dir / "plain.db");
  ASSERT_TRUE(plain->Exec(nullptr, nullptr,
                          L"CREATE TABLE RecordInfo(FilePath, FileName, Note); "
                          L"INSERT INTO RecordInfo VALUES('/c.mp3', 'c', NULL);"));
  EXPECT_EQ(plain->CreateIfMissing(), SQLITE_OK);
  EXPECT_EQ(Query(*plain, L"select * from RecordInfo").size(), 1u);
}

TEST(SQLiteDb, ACreateStatementThatFailsOnANewFileThrows) {
  TempDir dir;
  auto db = std::make_shared<DALSQLite>(L"CREATE TABL oops", FromFsPath(dir / "x.db"));
  try {
    db->CreateIfMissing();
    // Without this, a call that returned normally would let the test pass.
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "创建数据库表异常");
  }
}

TEST(SQLiteDb, AFileThatIsNoDatabaseGivesAnErrorAndIsLeftUntouched) {
  TempDir dir;
  std::string garbage = "This is not a database file, it is a settings backup.\n";
  // 37 is odd, so the 200 values stay distinct modulo 256 and the file holds zeros and high bytes
  // as well as text.
  for (int i = 0; i < 200; ++i) garbage += static_cast<char>(i * 37);
  WriteFileBytes(dir / "data-file-list.db", garbage);
  auto db = MakeDb(dir / "data-file-list.db");

  // A foreign file is reported through the return value, not by the exception that a bad create
  // statement causes.
  EXPECT_EQ(db->CreateIfMissing(), SQLITE_NOTADB);
  EXPECT_FALSE(db->Exec(nullptr, nullptr, L"DELETE FROM RecordInfo"));
  EXPECT_EQ(db->GetLastError(), SQLITE_NOTADB);
  EXPECT_FALSE(db->GetLastErrorText().empty());
  EXPECT_EQ(db->Insert(L"RecordInfo", {Record(L"/a.mp3", L"a")}), std::vector<bool>{false});
  EXPECT_FALSE(db->ExecBatch({{L"DELETE FROM RecordInfo", {}}}));
  // Compares the whole file, so a write made by any of the failed calls above would show.
  EXPECT_EQ(ReadFileBytes(dir / "data-file-list.db"), garbage);
}

TEST(SQLiteDb, InsertedTextComesBackExactly) {
  TempDir dir;
  auto db = MakeDb(dir / "d.db");
  db->CreateIfMissing();
  // These texts would break a statement built by joining strings: a quote, an injected DROP,
  // characters outside the basic plane and placeholder look-alikes. The last is 300,000 bytes in
  // UTF-8; SQLite does not enforce the 500 in VARCHAR(500).
  const std::wstring values[] = {
      L"Bob's take.mp3",
      L"x'); DROP TABLE RecordInfo; --",
      L"录音 2026-03-05 08：07：09 😀.mp3",
      L"\"quoted\" and ? and :name and %s",
      std::wstring(100000, L'长'),
  };
  DbRows rows;
  // FilePath gets the index, "/rec/0" to "/rec/4", because equal paths would be refused by UNIQUE.
  for (size_t i = 0; i < std::size(values); ++i) rows.push_back(Record(L"/rec/" + std::to_wstring(i), values[i]));
  EXPECT_EQ(db->Insert(L"RecordInfo", rows), std::vector<bool>(std::size(values), true));

  const DbRows back = Query(*db, L"select FilePath, FileName, Note from RecordInfo order by RecordFileID");
  ASSERT_EQ(back.size(), std::size(values));
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].at(L"FileName"), values[i]);
    // NULL arrives as an empty string under its column name, so a caller cannot tell it from
    // stored empty text.
    EXPECT_EQ(back[i].at(L"Note"), L"");  // NULL
  }
  // A repeated column name keeps the later value.
  const DbRows repeated = Query(*db, L"select FileName as v, FilePath as v from RecordInfo where FilePath='/rec/0'");
  ASSERT_EQ(repeated.size(), 1u);
  EXPECT_EQ(repeated[0].at(L"v"), L"/rec/0");
}

TEST(SQLiteDb, EachRowIsStoredOrRefusedOnItsOwn) {
  TempDir dir;
  auto db = MakeDb(dir / "d.db");
  db->CreateIfMissing();
  const DbRows rows = {Record(L"/same.mp3", L"one"), Record(L"/same.mp3", L"duplicate path"), DbRow{},
                       Record(L"/other.mp3", L"three")};
  // Flags match the input by position. The second row repeats a path and the third has no columns;
  // neither undoes the first row nor keeps the fourth from being stored.
  EXPECT_EQ(db->Insert(L"RecordInfo", rows), (std::vector<bool>{true, false, false, true}));
  const DbRows back = Query(*db, L"select FileName from RecordInfo order by RecordFileID");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].at(L"FileName"), L"one");
  EXPECT_EQ(back[1].at(L"FileName"), L"three");
}

TEST(SQLiteDb, ABatchTakesEffectWholeOrNotAtAll) {
  TempDir dir;
  auto db = MakeDb(dir / "d.db");
  db->CreateIfMissing();
  db->Insert(L"RecordInfo", {Record(L"/old.mp3", L"old")});

  // The second insert breaks UNIQUE: the DELETE before it is undone.
  EXPECT_FALSE(db->ExecBatch({{L"DELETE FROM RecordInfo", {}},
                              DALSQLite::MakeInsert(L"RecordInfo", Record(L"/n.mp3", L"n1")),
                              DALSQLite::MakeInsert(L"RecordInfo", Record(L"/n.mp3", L"n2"))}));
  DbRows back = Query(*db, L"select FileName from RecordInfo");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].at(L"FileName"), L"old");

  // Values fill the question marks in order, Note first and FilePath second. The UPDATE finds the
  // row inserted just before it in the same batch.
  EXPECT_TRUE(db->ExecBatch({{L"DELETE FROM RecordInfo", {}},
                             DALSQLite::MakeInsert(L"RecordInfo", Record(L"/n1.mp3", L"n1")),
                             {L"UPDATE RecordInfo SET Note=? WHERE FilePath=?", {L"it's", L"/n1.mp3"}}}));
  back = Query(*db, L"select FileName, Note from RecordInfo");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].at(L"Note"), L"it's");
}

TEST(SQLiteDb, AFolderThatDoesNotExistFailsCleanly) {
  TempDir dir;
  // SQLite can create a missing file but not a missing folder, so opening fails.
  auto db = MakeDb(dir / "missing" / "d.db");
  EXPECT_FALSE(db->Exec(nullptr, nullptr, L"select 1"));
  EXPECT_EQ(db->GetLastError(), SQLITE_CANTOPEN);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}
