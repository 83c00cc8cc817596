#pragma once
// Access to one SQLite database file: a fresh connection for every call,
// query rows as text keyed by column name, inserts with bound values.
// All text crosses the SQLite boundary as UTF-8.
#include <sqlite3.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using DbRow = std::map<std::wstring, std::wstring>;
using DbRows = std::vector<DbRow>;

// One statement of a batch; each '?' in the text takes the next parameter,
// bound as text.
struct DbStatement {
  std::wstring sql;
  std::vector<std::wstring> params;
};

class DALSQLite {
 public:
  DALSQLite(std::wstring createTableSql, std::wstring dbPath);
  virtual ~DALSQLite() = default;

  // A connection to the file (created when missing), or null.
  sqlite3* Connect() const;
  // Runs the statement(s) with the row callback (may be null) on a new
  // connection; true exactly when SQLite reports success.
  bool Exec(sqlite3_callback callback, void* arg, const std::wstring& sql) const;
  // Row callback for Exec: `arg` is a DbRows* that gets one row per call
  // (NULL -> empty text; a repeated column name keeps the later value).
  static int OnQueryRow(void* arg, int columns, char** values, char** names);

  // A missing file is created with the table; when that fails a
  // std::runtime_error "创建数据库表异常" is thrown. An existing file is checked
  // and never replaced: when it is no database, the error code is returned
  // (SQLITE_NOTADB and the like) and the file stays as it is; when it lacks
  // the tables of the create statement, they are created. SQLITE_OK otherwise.
  int CreateIfMissing();

  // One INSERT per row, each in its own connection and transaction, with the
  // row's columns in key order and the values bound as text. One flag per
  // row: true when it was stored (false for a row without columns).
  std::vector<bool> Insert(const std::wstring& table, const DbRows& rows) const;

  // Runs the statements in one transaction on one connection: all of them
  // take effect, or (on the first failure) none.
  bool ExecBatch(const std::vector<DbStatement>& statements) const;
  // Runs `work` on one new connection (or on `db`, a connection the caller
  // keeps) inside one transaction: committed when it returns SQLITE_OK, else
  // rolled back with its code kept as the error. True when committed.
  bool RunInTransaction(const std::function<int(sqlite3*)>& work) const;
  bool RunInTransaction(sqlite3* db, const std::function<int(sqlite3*)>& work) const;
  // The INSERT statement Insert uses for one row (empty sql for no columns).
  static DbStatement MakeInsert(const std::wstring& table, const DbRow& row);

  // SQLite's result code and message of the latest failed call (SQLITE_OK
  // and "" after a success).
  int GetLastError() const;
  std::wstring GetLastErrorText() const;

  const std::wstring& GetDbPath() const { return m_dbPath; }
  const std::wstring& GetCreateTableSql() const { return m_createTableSql; }

 private:
  bool RunBatch(sqlite3* db, const std::vector<DbStatement>& statements) const;
  void SetError(int code, sqlite3* db) const;
  void SetError(int code, const char* text) const;

  std::wstring m_createTableSql;
  std::wstring m_dbPath;
  mutable std::mutex m_errorMutex;
  mutable int m_lastError = SQLITE_OK;
  mutable std::wstring m_lastErrorText;
};
