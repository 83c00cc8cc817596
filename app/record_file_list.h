#pragma once
// The list of recorded files that the recorded-file dialog shows, kept in
// memory in display order and stored in the SQLite database
// "data-file-list.db" of the program-data folder (table RecordInfo). An
// older list in "history.ini" is taken over once.
//
// Every change is stored at once, row by row, each in its own transaction on
// the list's own connection, in write-ahead-log mode (a commit is on disk when
// it returns, so neither a program that ends abruptly nor a power cut loses a
// committed row):
// a record's row id follows its place in the list (ascending from the first
// row), so a new record at the front takes an id below all others and the
// table reads back in display order, also by a reader that knows nothing
// but "select * from RecordInfo". Only the import of "history.ini", and a
// list whose table missed a change, rewrite the whole table.
//
// The stored rows are read, and their files looked for, on a thread of its
// own that construction starts: a long list does not hold up the thread
// that makes the list (the program's start). The list's own thread takes
// the rows over (FinishLoad) before anything reads or changes the list,
// waiting for the read when it has not ended yet; what must not wait asks
// IsLoaded first and queues its work with WhenLoaded.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/record_rows.h"
#include "foundation/sqlite_db.h"

struct CRecordFileInfo {
  std::wstring fileName;  // name with extension, without folder
  std::wstring filePath;  // full path
  std::wstring duration;  // as the list shows them
  std::wstring size;
  std::wstring date;

  bool operator==(const CRecordFileInfo&) const = default;
};

// The statement the table was always created with; its exact text is what
// older databases hold in sqlite_master.
extern const wchar_t* const kRecordInfoCreateSql;

class CRecordFileList {
 public:
  // Opens (or creates) the database and makes sure it holds the table; a file
  // that is no database is renamed aside with a ".damaged-<time>" suffix, one
  // whose RecordInfo table has another layout (a column of the list missing,
  // or one it cannot fill) with ".foreign-<time>", and a new one is started.
  // Then starts reading the table on a thread of its own.
  // Throws std::runtime_error ("创建数据库表异常") when a new database cannot
  // get its table.
  CRecordFileList();
  // Waits for the read, then saves once more when a change never reached
  // the table.
  ~CRecordFileList();

  CRecordFileList(const CRecordFileList&) = delete;
  CRecordFileList& operator=(const CRecordFileList&) = delete;

  // ---- taking the rows over (the list's own thread)
  // Whether the rows are taken over: nothing of the list waits any more.
  bool IsLoaded() const { return m_loaded; }
  // Takes over the rows read (waiting for the read when it has not ended):
  // the rows of files that are gone leave the table, "history.ini" is taken
  // over, then the work queued with WhenLoaded runs, in order. Everything
  // below that reads or changes the list calls it first; nothing once done.
  void FinishLoad();
  // Runs `work` now when the rows are taken over, else once FinishLoad takes
  // them over.
  void WhenLoaded(std::function<void()> work);
  // `handler` is called once when the read has ended (FinishLoad no longer
  // waits): on the reading thread, or at once on the caller's when the read
  // has ended already. Null for none.
  void SetReadHandler(std::function<void()> handler);

  // ---- the rows
  size_t Count() const { return Rows().Size(); }
  bool Empty() const { return Rows().Empty(); }
  // A copy of the record at `index` (< Count()). Its file name is always the
  // last component of its path, whatever the table's FileName column says.
  CRecordFileInfo At(size_t index) const;
  std::wstring PathAt(size_t index) const;
  // The first record of that path, or -1.
  int Find(const std::wstring& path) const;
  std::vector<CRecordFileInfo> All() const;

  // The changes of the list. Each is made in memory and stored; false when
  // the table could not take it (the list keeps the change, and the next
  // change or Save writes the whole table). Out-of-range indexes change
  // nothing and give false.
  bool Insert(size_t index, const CRecordFileInfo& record);
  bool Update(size_t index, const CRecordFileInfo& record);
  bool RemoveAt(size_t index);
  // Drops every record whose file no longer exists (one transaction); the
  // number dropped.
  size_t RemoveMissingFiles();

  // Makes the table hold the list: nothing to do when every change was
  // stored, else one rewrite of the whole table in one transaction (on any
  // failure the table keeps its previous rows). False on failure.
  bool Save();

  // Where the database that could not be used was kept, for telling the
  // user; empty when it was used as it was.
  const std::wstring& KeptAsidePath() const { return m_keptAside; }

  std::shared_ptr<DALSQLite> db;

 private:
  struct CloseConnection {
    void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
  };
  // What the reading thread found: the stored rows of files that exist, the
  // ids of the others.
  struct ReadRows {
    CRecordRows rows;
    std::vector<int64_t> gone;
  };
  // The rows, taken over first. Taking them over changes what the list
  // holds only by the read and the work that waited for it, so the readers
  // below stay const.
  const CRecordRows& Rows() const {
    const_cast<CRecordFileList*>(this)->FinishLoad();
    return m_rows;
  }
  // The reading thread's work, on a connection of its own.
  static ReadRows Read(const DALSQLite& db);
  // Appends the rows read; the rows of the files that are gone leave the table.
  void TakeOver(ReadRows read);
  // When "history.ini" exists: appends its entries whose files exist and are
  // not listed yet, saves, and deletes the INI file only once the save has
  // succeeded. False when there is no such file.
  bool ImportHistoryIni();
  // The four fields of a record as a row keeps them.
  static std::string RowText(const CRecordFileInfo& record);
  static std::vector<int64_t> DropMissing(CRecordRows& rows);
  // Runs `work` on the table in one transaction unless the table already
  // missed a change, in which case the whole list is written instead.
  bool Store(const std::function<int(sqlite3*)>& work);
  bool Rewrite();
  // The list's own connection, opened on first use; null when the database
  // cannot be opened (then every change waits for the whole rewrite).
  sqlite3* Connection();

  std::unique_ptr<sqlite3, CloseConnection> m_connection;
  CRecordRows m_rows;
  bool m_inStep = true;  // the table holds exactly m_rows
  std::wstring m_keptAside;

  bool m_loaded = false;
  bool m_finishing = false;  // FinishLoad is under way (it reads the list itself)
  std::vector<std::function<void()>> m_waiting;
  // The reading thread hands its rows over under the lock, with its end.
  std::mutex m_readMutex;
  bool m_readDone = false;
  std::function<void()> m_onRead;
  ReadRows m_read;
  std::thread m_reader;
};
