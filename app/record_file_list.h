#pragma once
// The list of recorded files that the recorded-file dialog shows, kept in
// memory in display order and stored in the SQLite database
// "data-file-list.db" of the program-data folder (table RecordInfo). An
// older list in "history.ini" is taken over once.
#include <memory>
#include <string>
#include <vector>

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
  // that is no database is renamed aside with a ".damaged-<time>" suffix and a
  // new one is started. Then reads the table and takes over "history.ini".
  // Throws std::runtime_error ("创建数据库表异常") when a new database cannot
  // get its table.
  CRecordFileList();
  // Saves.
  ~CRecordFileList();

  CRecordFileList(const CRecordFileList&) = delete;
  CRecordFileList& operator=(const CRecordFileList&) = delete;

  // Appends the stored records whose files still exist.
  void Load();
  // Replaces the table's rows by `records`, in order, in one transaction: on
  // any failure the table keeps its previous rows. False on failure.
  bool Save();
  // When "history.ini" exists: appends its entries whose files exist and are
  // not listed yet, saves, and deletes the INI file only once the save has
  // succeeded. False when there is no such file.
  bool ImportHistoryIni();

  std::vector<CRecordFileInfo> records;
  std::shared_ptr<DALSQLite> db;
};
