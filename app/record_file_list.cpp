#include "app/record_file_list.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string_view>

#include "app/files_exist.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "foundation/ini_document.h"
#include "foundation/text_codec.h"
#include "foundation/text_format.h"
#include "platform/os/debug_output.h"

const wchar_t* const kRecordInfoCreateSql =
    L"CREATE TABLE RecordInfo (                RecordFileID INTEGER  NOT NULL PRIMARY KEY "
    L"AUTOINCREMENT                UNIQUE,                FilePath     VARCHAR(500)  NOT NULL,"
    L"                FileName     VARCHAR(500)  NOT NULL,\t\t\t\tDuration\t VARCHAR\t   NOT "
    L"NULL,                Size         VARCHAR       NOT NULL,\t\t\t\tDate\t\t VARCHAR       "
    L"NOT NULL);";

namespace {

constexpr long long kMaxHistoryEntries = 100000;
// How much the reading thread gives way to the program's other threads.
constexpr int kReadNice = 10;

bool FileExists(const std::wstring& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(ToFsPath(path), ec);
}

std::wstring LastComponent(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"/\\");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

void Report(const std::wstring& text) {
  OutputDebugStringW((L"file list: " + text + L"\n").c_str());
}

// Moves a database that cannot be used (and the journal files SQLite keeps
// beside it) out of the way so that nothing of it is lost and a new one can be
// started; `why` names the reason in the new name. The new path, or empty
// when it could not be moved.
std::wstring MoveAside(const std::wstring& dbPath, const std::wstring& why) {
  const std::wstring suffix = L"." + why + L"-" + GetLocalTimeText(L"%.4d%.2d%.2d-%.2d%.2d%.2d");
  std::error_code ec;
  const std::filesystem::path from = ToFsPath(dbPath);
  std::filesystem::path to = ToFsPath(dbPath + suffix);
  for (int n = 1; std::filesystem::exists(to, ec); ++n) {
    to = ToFsPath(dbPath + suffix + FormatWString(L"-%d", n));
  }
  std::filesystem::rename(from, to, ec);
  if (ec) return {};
  for (const char* extra : {"-journal", "-wal", "-shm"}) {
    std::filesystem::path side = from;
    side += extra;
    if (!std::filesystem::exists(side, ec)) continue;
    std::filesystem::path sideTo = to;
    sideTo += extra;
    std::filesystem::rename(side, sideTo, ec);
  }
  Report(L"the database " + dbPath + L" cannot be used (" + why + L"); kept as " + FromFsPath(to) +
         L", a new one is started");
  return FromFsPath(to);
}

// Whether the RecordInfo table of `dbPath` can hold the list's rows: every
// column the list writes is there, and any other one takes a row without it.
// A table that cannot be read is no foreign layout (the file is damaged, or
// busy).
bool HasForeignLayout(const std::wstring& dbPath) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(UnicodeToUtf8Str(dbPath).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
  if (rc != SQLITE_OK) return false;
  sqlite3_stmt* rawQuery = nullptr;
  if (sqlite3_prepare_v2(db.get(), "PRAGMA table_info(RecordInfo)", -1, &rawQuery, nullptr) != SQLITE_OK) return false;
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> query(rawQuery, sqlite3_finalize);
  std::set<std::string> needed = {"recordfileid", "filepath", "filename", "duration", "size", "date"};
  bool othersOptional = true;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(query.get())) == SQLITE_ROW) {
    // cid, name, type, notnull, dflt_value, pk
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 1));
    std::string lower = name ? name : "";
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (needed.erase(lower) > 0) continue;
    const bool required = sqlite3_column_int(query.get(), 3) != 0 &&
                          sqlite3_column_type(query.get(), 4) == SQLITE_NULL &&
                          sqlite3_column_int(query.get(), 5) == 0;
    if (required) othersOptional = false;
  }
  return step == SQLITE_DONE && (!needed.empty() || !othersOptional);
}

}  // namespace

CRecordFileList::CRecordFileList()
    : db(std::make_shared<DALSQLite>(kRecordInfoCreateSql, GetFileListDbPath())) {
  int rc = db->CreateIfMissing();
  // A damaged file, or a table of another layout that would refuse every
  // row, is kept for the user and the list starts afresh.
  const wchar_t* why = rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT  ? L"damaged"
                       : rc == SQLITE_OK && HasForeignLayout(db->GetDbPath()) ? L"foreign"
                                                                              : nullptr;
  if (why) {
    m_keptAside = MoveAside(db->GetDbPath(), why);
    if (!m_keptAside.empty()) rc = db->CreateIfMissing();
  }
  if (rc != SQLITE_OK) {
    Report(FormatWString(L"cannot use the database %ls: %ls (%d)", db->GetDbPath().c_str(),
                         db->GetLastErrorText().c_str(), rc));
  }
  // The read touches nothing of the list but its hand-over slot. It yields
  // to the rest of the start (the window being made is what the user waits
  // for): the rows are wanted only once the window is up.
  m_reader = std::thread([this, store = db] {
    pthread_setname_np(pthread_self(), "list-read");
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kReadNice);
    ReadRows read = Read(*store);
    std::function<void()> handler;
    {
      std::lock_guard lock(m_readMutex);
      m_read = std::move(read);
      m_readDone = true;
      handler = m_onRead;
    }
    if (handler) handler();
  });
}

CRecordFileList::~CRecordFileList() {
  FinishLoad();
  Save();
  m_connection.reset();  // the last connection folds the log into the file
}

void CRecordFileList::FinishLoad() {
  if (m_loaded || m_finishing) return;
  m_finishing = true;
  if (m_reader.joinable()) m_reader.join();
  ReadRows read;
  {
    std::lock_guard lock(m_readMutex);
    read = std::move(m_read);
  }
  TakeOver(std::move(read));
  ImportHistoryIni();
  m_loaded = true;
  m_finishing = false;
  // Work queued meanwhile runs once, in order; work it queues runs at once.
  std::vector<std::function<void()>> waiting;
  waiting.swap(m_waiting);
  for (std::function<void()>& work : waiting) work();
}

void CRecordFileList::WhenLoaded(std::function<void()> work) {
  if (!work) return;
  if (m_loaded) {
    work();
    return;
  }
  m_waiting.push_back(std::move(work));
}

void CRecordFileList::SetReadHandler(std::function<void()> handler) {
  bool done = false;
  {
    std::lock_guard lock(m_readMutex);
    m_onRead = handler;
    done = m_readDone;
  }
  if (done && handler) handler();
}

namespace {

struct FinalizeStatement {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

int Prepare(sqlite3* db, const char* sql, Statement& out) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  out.reset(raw);
  return rc;
}

// Binds the texts from parameter `first` on, steps once and resets.
int StepWith(sqlite3_stmt* statement, int first, std::initializer_list<std::string_view> texts) {
  int i = first;
  for (std::string_view text : texts) {
    const int rc = sqlite3_bind_text(statement, i++, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK) return rc;
  }
  const int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

std::string_view LastComponentOf(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// A row's fields as the table and the records take them: the path whole.
struct RowFields {
  std::string path;
  std::string_view duration, size, date;
};

RowFields FieldsOfRow(const CRecordRows& rows, size_t index) {
  const CRecordRows::Fields f = rows.FieldsOf(index);
  std::string path(f.folder);
  path += f.name;
  return {std::move(path), f.duration, f.size, f.date};
}

constexpr const char* kInsertRow =
    "INSERT INTO RecordInfo(RecordFileID,FilePath,FileName,Duration,Size,Date) VALUES(?,?,?,?,?,?)";

int InsertRow(sqlite3_stmt* insert, int64_t id, const RowFields& f) {
  int rc = sqlite3_bind_int64(insert, 1, id);
  return rc == SQLITE_OK ? StepWith(insert, 2, {f.path, LastComponentOf(f.path), f.duration, f.size, f.date}) : rc;
}

// The rows' paths as folders and names, for the existence check.
class CRowFiles final : public IFolderFiles {
 public:
  explicit CRowFiles(const CRecordRows& rows) : m_rows(rows) {}
  size_t Count() const override { return m_rows.Size(); }
  size_t FolderCount() const override { return m_rows.FolderCount(); }
  std::string_view Folder(size_t folder) const override { return m_rows.FolderAt(folder); }
  uint32_t FolderOf(size_t index) const override { return m_rows.FolderIndex(index); }
  const char* Name(size_t index) const override { return m_rows.Name(index); }

 private:
  const CRecordRows& m_rows;
};

int DeleteRows(sqlite3* db, const std::vector<int64_t>& ids) {
  Statement remove;
  int rc = Prepare(db, "DELETE FROM RecordInfo WHERE RecordFileID=?", remove);
  for (size_t i = 0; rc == SQLITE_OK && i < ids.size(); ++i) {
    rc = sqlite3_bind_int64(remove.get(), 1, ids[i]);
    if (rc == SQLITE_OK) rc = StepWith(remove.get(), 2, {});
  }
  return rc;
}


}  // namespace

std::string CRecordFileList::RowText(const CRecordFileInfo& record) {
  std::string text;
  for (const std::wstring* field : {&record.filePath, &record.duration, &record.size, &record.date}) {
    text += UnicodeToUtf8Str(*field);
    text += '\0';
  }
  return text;
}

CRecordFileInfo CRecordFileList::At(size_t index) const {
  const CRecordRows& rows = Rows();
  if (index >= rows.Size()) throw std::out_of_range("CRecordFileList::At");
  const RowFields f = FieldsOfRow(rows, index);
  auto wide = [](std::string_view text) { return Utf8ToUnicodeStr(std::string(text)); };
  return CRecordFileInfo{wide(LastComponentOf(f.path)), wide(f.path), wide(f.duration), wide(f.size), wide(f.date)};
}

std::wstring CRecordFileList::PathAt(size_t index) const {
  const CRecordRows& rows = Rows();
  if (index >= rows.Size()) throw std::out_of_range("CRecordFileList::PathAt");
  return Utf8ToUnicodeStr(rows.Path(index));
}

int CRecordFileList::Find(const std::wstring& path) const {
  const std::string key = UnicodeToUtf8Str(path);
  const CRecordRows& rows = Rows();
  for (size_t i = 0; i < rows.Size(); ++i) {
    if (rows.PathIs(i, key)) return static_cast<int>(i);
  }
  return -1;
}

std::vector<CRecordFileInfo> CRecordFileList::All() const {
  std::vector<CRecordFileInfo> out;
  out.reserve(Rows().Size());
  for (size_t i = 0; i < m_rows.Size(); ++i) out.push_back(At(i));
  return out;
}

sqlite3* CRecordFileList::Connection() {
  if (!m_connection) {
    m_connection.reset(db->Connect());
    // A folder without room for the log's side files keeps the rollback
    // journal: the pragma then answers the old mode, which is no failure.
    // Each commit reaches the disk before it returns: a recording's note in
    // the recording journal goes once its row is stored, which must then
    // outlive a power cut.
    if (m_connection) {
      sqlite3_exec(m_connection.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
  }
  return m_connection.get();
}

bool CRecordFileList::Store(const std::function<int(sqlite3*)>& work) {
  sqlite3* connection = m_inStep ? Connection() : nullptr;
  if (connection && db->RunInTransaction(connection, work)) return true;
  if (m_inStep) Report(L"cannot store a change of the list: " + db->GetLastErrorText());
  m_inStep = false;
  return Save();
}

bool CRecordFileList::Insert(size_t index, const CRecordFileInfo& record) {
  FinishLoad();
  if (index > m_rows.Size()) return false;
  // An id between the neighbours' keeps the table in list order; without a
  // free one the whole table is numbered afresh.
  const int64_t before = index > 0 ? m_rows.Id(index - 1) : INT64_MIN;
  const int64_t after = index < m_rows.Size() ? m_rows.Id(index) : INT64_MAX;
  int64_t id = 1;
  if (m_rows.Empty()) {
    id = 1;
  } else if (index == 0 && after > INT64_MIN + 1) {
    id = after - 1;
  } else if (index == m_rows.Size() && before < INT64_MAX - 1) {
    id = before + 1;
  } else if (index > 0 && index < m_rows.Size() && after - before > 1) {
    id = before + (after - before) / 2;
  } else {
    m_inStep = false;  // no free id: renumbered by the rewrite below
  }
  m_rows.Insert(index, id, RowText(record));
  return Store([this, index](sqlite3* handle) {
    Statement insert;
    const int rc = Prepare(handle, kInsertRow, insert);
    return rc == SQLITE_OK ? InsertRow(insert.get(), m_rows.Id(index), FieldsOfRow(m_rows, index)) : rc;
  });
}

bool CRecordFileList::Update(size_t index, const CRecordFileInfo& record) {
  FinishLoad();
  if (index >= m_rows.Size()) return false;
  m_rows.Replace(index, RowText(record));
  return Store([this, index](sqlite3* handle) {
    Statement update;
    int rc = Prepare(handle,
                     "UPDATE RecordInfo SET FilePath=?,FileName=?,Duration=?,Size=?,Date=? "
                     "WHERE RecordFileID=?",
                     update);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(update.get(), 6, m_rows.Id(index));
    const RowFields f = FieldsOfRow(m_rows, index);
    return rc == SQLITE_OK ? StepWith(update.get(), 1, {f.path, LastComponentOf(f.path), f.duration, f.size, f.date})
                           : rc;
  });
}

bool CRecordFileList::RemoveAt(size_t index) {
  FinishLoad();
  if (index >= m_rows.Size()) return false;
  const int64_t id = m_rows.Id(index);
  m_rows.Erase(index);
  return Store([id](sqlite3* handle) { return DeleteRows(handle, {id}); });
}

// Drops the rows of `rows` whose files are gone; their ids.
std::vector<int64_t> CRecordFileList::DropMissing(CRecordRows& rows) {
  return rows.KeepOnly(FilesExist(CRowFiles(rows)));
}

size_t CRecordFileList::RemoveMissingFiles() {
  FinishLoad();
  const std::vector<int64_t> gone = DropMissing(m_rows);
  if (gone.empty()) return 0;
  Store([&gone](sqlite3* handle) { return DeleteRows(handle, gone); });
  return gone.size();
}

CRecordFileList::ReadRows CRecordFileList::Read(const DALSQLite& db) {
  ReadRows read;
  const std::unique_ptr<sqlite3, CloseConnection> own(db.Connect());
  sqlite3* connection = own.get();
  Statement query;
  if (!connection ||
      Prepare(connection, "SELECT RecordFileID,FilePath,Duration,Size,Date FROM RecordInfo ORDER BY RecordFileID",
              query) != SQLITE_OK) {
    Report(L"cannot read the list: " +
           (connection ? Utf8ToUnicodeStr(sqlite3_errmsg(connection)) : db.GetLastErrorText()));
    return read;
  }
  auto column = [&query](int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), i));
    return std::string_view(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(query.get(), i)));
  };
  // The scan reads each page once: a small page cache spares the memory,
  // and the page faults, of filling a full one.
  sqlite3_exec(connection, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
  CRecordRows& loaded = read.rows;
  std::string text;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
    text.clear();
    for (int i = 1; i <= 4; ++i) {
      text += column(i);
      text += '\0';
    }
    loaded.Append(sqlite3_column_int64(query.get(), 0), text);
  }
  if (rc != SQLITE_DONE) Report(L"cannot read the whole list: " + Utf8ToUnicodeStr(sqlite3_errmsg(connection)));
  query.reset();
  read.gone = DropMissing(loaded);
  return read;
}

void CRecordFileList::TakeOver(ReadRows read) {
  CRecordRows& loaded = read.rows;
  const std::vector<int64_t>& gone = read.gone;
  // Appended rows keep the table's order; rows read after the list grew
  // must still lie below the ids that follow.
  if (!m_rows.Empty() && !loaded.Empty() && m_rows.Id(m_rows.Size() - 1) >= loaded.Id(0)) m_inStep = false;
  if (m_rows.Empty()) {
    m_rows = std::move(loaded);
  } else {
    for (size_t i = 0; i < loaded.Size(); ++i) m_rows.Append(loaded.Id(i), loaded.Text(i));
  }
  // The rows of files that are gone leave the table as well.
  if (sqlite3* connection = Connection(); !gone.empty() && m_inStep && connection) {
    db->RunInTransaction(connection, [&gone](sqlite3* handle) { return DeleteRows(handle, gone); });
  }
  if (!m_inStep) Save();
}

bool CRecordFileList::Save() {
  FinishLoad();
  if (m_inStep) return true;
  if (Rewrite()) {
    m_inStep = true;
    return true;
  }
  Report(L"cannot save the list, the stored list is kept: " + db->GetLastErrorText());
  return false;
}

bool CRecordFileList::Rewrite() {
  sqlite3* connection = Connection();
  if (!connection) return false;
  // Numbered 1..n afresh; the ids in memory change only once it is committed.
  const bool ok = db->RunInTransaction(connection, [this](sqlite3* handle) {
    int rc = sqlite3_exec(handle, "DELETE FROM RecordInfo", nullptr, nullptr, nullptr);
    Statement insert;
    if (rc == SQLITE_OK) rc = Prepare(handle, kInsertRow, insert);
    for (size_t i = 0; rc == SQLITE_OK && i < m_rows.Size(); ++i) {
      rc = InsertRow(insert.get(), static_cast<int64_t>(i) + 1, FieldsOfRow(m_rows, i));
    }
    return rc;
  });
  if (ok) {
    for (size_t i = 0; i < m_rows.Size(); ++i) m_rows.SetId(i, static_cast<int64_t>(i) + 1);
  }
  return ok;
}

bool CRecordFileList::ImportHistoryIni() {
  const std::wstring path = GetHistoryIniPath();
  if (!FileExists(path)) return false;

  // Read once as a whole: the file is small, and a damaged entry count must
  // not turn into millions of file reads.
  const CIniDocument ini = CIniDocument::ReadFile(ToFsPath(path)).value_or(CIniDocument());
  auto read = [&ini](const std::wstring& section, const wchar_t* key) {
    return ini.Get(section, key).value_or(std::wstring());
  };
  long long count = 0;
  if (const auto text = ini.Get(L"size", L"size")) count = wcstoll(text->c_str(), nullptr, 10);
  count = std::min<long long>(count, kMaxHistoryEntries);

  std::set<std::wstring> listed;
  for (size_t i = 0; i < m_rows.Size(); ++i) listed.insert(PathAt(i));
  for (long long i = 0; i < count; ++i) {
    const std::wstring section = FormatWString(L"%lld", i);
    const std::wstring name = read(section, L"name");
    if (!FileExists(name) || !listed.insert(name).second) continue;
    const CRecordFileInfo record{LastComponent(name), name, read(section, L"time"), read(section, L"size"),
                                 read(section, L"data")};
    m_rows.Append(0, RowText(record));
  }

  // The old list is deleted only once its entries are in the database.
  m_inStep = false;
  if (Save()) {
    std::error_code ec;
    std::filesystem::remove(ToFsPath(path), ec);
  }
  return true;
}
