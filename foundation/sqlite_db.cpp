/*
 * Runs SQL against one SQLite file over connections opened for a single call, apart from one a
 * caller may hand to RunInTransaction. Insert and ExecBatch go through RunBatch, which binds
 * values and steps statements inside the transaction that RunInTransaction begins and ends; Exec
 * gives its text to sqlite3_exec without adding a transaction. Outcomes end in SetError, which
 * copies code and message under a mutex, because the connection that produced them is usually
 * about to close. CreateIfMissing builds a new file through Exec, or compares an existing file's
 * tables with those of the create statement.
 */
#include "foundation/sqlite_db.h"

#include <sys/stat.h>

#include <memory>
#include <stdexcept>

#include "foundation/file_io.h"
#include "foundation/text_codec.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;

struct FinalizeStmt {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, FinalizeStmt>;

// Table and column names cannot be bound as parameters, so they are quoted into the text; an inner
// quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
std::wstring QuoteIdentifier(const std::wstring& name) {
  std::wstring out = L"\"";
  for (wchar_t c : name) {
    if (c == L'"') out += L'"';
    out += c;
  }
  return out + L"\"";
}

// Names of the tables a database holds, or an SQLite error code.
int ListTables(sqlite3* db, std::vector<std::string>& names) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &raw, nullptr);
  StmtHandle stmt(raw);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt.get(), 0);
    // SQLite's text pointer is valid only until the next step, hence the copy.
    names.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

DALSQLite::DALSQLite(std::wstring createTableSql, std::wstring dbPath)
    : m_createTableSql(std::move(createTableSql)), m_dbPath(std::move(dbPath)) {}

// The caller owns the returned connection and must close it; the methods here wrap it in a
// DbHandle at once.
sqlite3* DALSQLite::Connect() const {
  const std::string path = UnicodeToUtf8Str(m_dbPath);
  // SQLite takes an empty name as a request for a private temporary database, so writes would seem
  // to succeed and then vanish.
  if (path.empty()) {
    SetError(SQLITE_CANTOPEN, "database path is empty or not convertible");
    return nullptr;
  }
  sqlite3* db = nullptr;
  // Both mutex flags, as the program always passed them; NOMUTEX takes
  // effect, which is right for a connection used by one call only.
  const int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                                     SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle: its message is read first, then the handle must
    // be closed.
    SetError(rc, db);
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Another connection holding the lock is waited for instead of failing at once.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return db;
}

bool DALSQLite::Exec(sqlite3_callback callback, void* arg, const std::wstring& sql) const {
  const std::string text = UnicodeToUtf8Str(sql);
  // The conversion answers "" on failure. Passed on, that empty text would run as nothing and
  // count as success.
  if (text.empty() && !sql.empty()) {
    SetError(SQLITE_MISUSE, "statement text is not convertible to UTF-8");
    return false;
  }
  DbHandle db(Connect());
  if (!db) return false;
  const int rc = sqlite3_exec(db.get(), text.c_str(), callback, arg, nullptr);
  if (rc != SQLITE_OK) {
    SetError(rc, db.get());
    return false;
  }
  SetError(SQLITE_OK, "");
  return true;
}

int DALSQLite::OnQueryRow(void* arg, int columns, char** values, char** names) {
  auto* rows = static_cast<DbRows*>(arg);
  DbRow row;
  for (int i = 0; i < columns; ++i) {
    std::wstring name = names[i] ? Utf8ToUnicodeStr(names[i]) : std::wstring();
    row[std::move(name)] = values[i] ? Utf8ToUnicodeStr(values[i]) : std::wstring();
  }
  rows->push_back(std::move(row));
  // Zero lets sqlite3_exec go on to the next row; any other value would abort the query.
  return 0;
}

int DALSQLite::CreateIfMissing() {
  struct stat st {};
  if (::stat(ToFsPath(m_dbPath).c_str(), &st) != 0) {
    if (!Exec(nullptr, nullptr, m_createTableSql)) throw std::runtime_error("创建数据库表异常");
    return SQLITE_OK;
  }

  // An existing file: opened without CREATE, read first, written only to add
  // missing tables, so a file that is no database stays untouched.
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(UnicodeToUtf8Str(m_dbPath).c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // Owned before the code is checked, since a failed open can leave a handle too.
  DbHandle db(raw);
  if (rc != SQLITE_OK) {
    SetError(rc, db.get());
    return rc;
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  std::vector<std::string> present;
  // Opening does not yet read the file, so one that is no database shows itself at this first
  // query. A zero-byte file is a valid empty database: it lists no tables and gets them all below.
  if ((rc = ListTables(db.get(), present)) != SQLITE_OK) {
    SetError(rc, db.get());
    return rc;
  }

  // The tables the create statement makes, found by running it on an empty
  // in-memory database.
  sqlite3* memRaw = nullptr;
  rc = sqlite3_open_v2(":memory:", &memRaw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  DbHandle mem(memRaw);
  std::vector<std::string> wanted;
  if (rc == SQLITE_OK) rc = sqlite3_exec(mem.get(), UnicodeToUtf8Str(m_createTableSql).c_str(), nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = ListTables(mem.get(), wanted);
  if (rc != SQLITE_OK) {
    SetError(rc, mem.get());
    return rc;
  }

  bool missing = false;
  for (const auto& name : wanted) {
    // SQLite's own tables (sqlite_sequence of an AUTOINCREMENT key) come with
    // the tables that need them; an existing table made without one is no
    // missing table.
    if (sqlite3_strnicmp(name.c_str(), "sqlite_", 7) == 0) continue;
    bool found = false;
    // SQLite compares table names without regard to ASCII case, so "Items" in the file satisfies a
    // wanted "items".
    for (const auto& have : present) found = found || sqlite3_stricmp(name.c_str(), have.c_str()) == 0;
    missing = missing || !found;
  }
  // One missing table runs the whole create text, in one transaction. With two wanted tables and
  // one present, the text must therefore tolerate the present one (IF NOT EXISTS), or the batch
  // fails and is rolled back.
  if (missing && !RunBatch(db.get(), {DbStatement{m_createTableSql, {}}})) return GetLastError();
  SetError(SQLITE_OK, "");
  return SQLITE_OK;
}

// Names, marks and parameters grow in the same loop, so the n-th mark belongs to the n-th column.
// For table t and the row a=1, b=2 the text is INSERT INTO "t"("a","b") VALUES(?,?); with the
// parameters 1 and 2.
DbStatement DALSQLite::MakeInsert(const std::wstring& table, const DbRow& row) {
  DbStatement statement;
  if (row.empty()) return statement;
  std::wstring columns;
  std::wstring marks;
  for (const auto& [name, value] : row) {
    if (!columns.empty()) {
      columns += L",";
      marks += L",";
    }
    columns += QuoteIdentifier(name);
    marks += L"?";
    statement.params.push_back(value);
  }
  statement.sql = L"INSERT INTO " + QuoteIdentifier(table) + L"(" + columns + L") VALUES(" + marks + L");";
  return statement;
}

// A failed row neither stops nor undoes the others. Each row overwrites the last error, so
// afterwards GetLastError speaks for the final row only and the flags tell which rows failed.
std::vector<bool> DALSQLite::Insert(const std::wstring& table, const DbRows& rows) const {
  std::vector<bool> stored;
  stored.reserve(rows.size());
  for (const DbRow& row : rows) {
    DbStatement statement = MakeInsert(table, row);
    if (statement.sql.empty()) {
      SetError(SQLITE_MISUSE, "row without columns");
      stored.push_back(false);
      continue;
    }
    DbHandle db(Connect());
    stored.push_back(db && RunBatch(db.get(), {std::move(statement)}));
  }
  return stored;
}

bool DALSQLite::ExecBatch(const std::vector<DbStatement>& statements) const {
  DbHandle db(Connect());
  return db && RunBatch(db.get(), statements);
}

bool DALSQLite::RunInTransaction(const std::function<int(sqlite3*)>& work) const {
  DbHandle db(Connect());
  return db && RunInTransaction(db.get(), work);
}

bool DALSQLite::RunInTransaction(sqlite3* db, const std::function<int(sqlite3*)>& work) const {
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here,
  // before any work, and not halfway through when a read turns into a write.
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    SetError(rc, db);
    return false;
  }
  // The error is recorded before ROLLBACK, because that statement replaces the connection's own
  // code and message.
  auto fail = [&](int code) {
    // The failing statement's message, unless the work failed without SQLite.
    if (sqlite3_errcode(db) != SQLITE_OK) {
      SetError(code, db);
    } else {
      SetError(code, sqlite3_errstr(code));
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };
  rc = work(db);
  if (rc != SQLITE_OK) return fail(rc);
  rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // A COMMIT refused as busy leaves the transaction open, so it is rolled back too; a connection
  // kept by the caller could not begin another one otherwise.
  if (rc != SQLITE_OK) return fail(rc);
  SetError(SQLITE_OK, "");
  return true;
}

bool DALSQLite::RunBatch(sqlite3* db, const std::vector<DbStatement>& statements) const {
  return RunInTransaction(db, [&statements](sqlite3* handle) {
    for (const DbStatement& statement : statements) {
      const std::string text = UnicodeToUtf8Str(statement.sql);
      if (text.empty() && !statement.sql.empty()) return SQLITE_MISUSE;
      // Counts on across all statements in one text: with three parameters, "INSERT ... VALUES(?);
      // INSERT ... VALUES(?,?)" gives the first to the first INSERT and the other two to the
      // second. Running short fails the batch; surplus parameters are ignored.
      size_t nextParam = 0;
      const char* tail = text.c_str();
      while (*tail) {
        sqlite3_stmt* raw = nullptr;
        // Compiles only the first statement at tail and moves tail behind it, which is what
        // advances the loop.
        int rc = sqlite3_prepare_v2(handle, tail, -1, &raw, &tail);
        StmtHandle stmt(raw);
        if (rc != SQLITE_OK) return rc;
        if (!stmt) continue;  // only blanks or a comment were left
        const int count = sqlite3_bind_parameter_count(stmt.get());
        for (int i = 1; i <= count; ++i) {
          if (nextParam >= statement.params.size()) return SQLITE_RANGE;
          const std::string value = UnicodeToUtf8Str(statement.params[nextParam++]);
          // TRANSIENT makes SQLite copy the bytes, as value dies before the step. The data pointer
          // is not null even for an empty string, so that binds as empty text and not as NULL.
          rc = sqlite3_bind_text(stmt.get(), i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
          if (rc != SQLITE_OK) return rc;
        }
        // Rows are discarded, but stepping on to the end is what completes the statement.
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) return rc;
      }
    }
    return SQLITE_OK;
  });
}

void DALSQLite::SetError(int code, sqlite3* db) const {
  // Without a handle there is no connection message, so the general text for the code is used.
  SetError(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

void DALSQLite::SetError(int code, const char* text) const {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  m_lastError = code;
  m_lastErrorText = AnsiToUnicodeStr(text ? text : "");
}

// Code and text are fetched under separate locks, so another thread's call can change them in
// between.
int DALSQLite::GetLastError() const {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  return m_lastError;
}

std::wstring DALSQLite::GetLastErrorText() const {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  return m_lastErrorText;
}
