#include "app/record_file_list.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "foundation/ini_document.h"
#include "foundation/text_format.h"
#include "platform/os/debug_output.h"

const wchar_t* const kRecordInfoCreateSql =
    L"CREATE TABLE RecordInfo (                RecordFileID INTEGER  NOT NULL PRIMARY KEY "
    L"AUTOINCREMENT                UNIQUE,                FilePath     VARCHAR(500)  NOT NULL,"
    L"                FileName     VARCHAR(500)  NOT NULL,\t\t\t\tDuration\t VARCHAR\t   NOT "
    L"NULL,                Size         VARCHAR       NOT NULL,\t\t\t\tDate\t\t VARCHAR       "
    L"NOT NULL);";

namespace {

constexpr const wchar_t* kTable = L"RecordInfo";
constexpr long long kMaxHistoryEntries = 100000;

bool FileExists(const std::wstring& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(ToFsPath(path), ec);
}

std::wstring LastComponent(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"/\\");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring Column(const DbRow& row, const wchar_t* name) {
  const auto it = row.find(name);
  return it == row.end() ? std::wstring() : it->second;
}

void Report(const std::wstring& text) {
  OutputDebugStringW((L"file list: " + text + L"\n").c_str());
}

// Moves a damaged database (and the journal files SQLite keeps beside it) out
// of the way so that nothing of it is lost and a new one can be started.
bool MoveAside(const std::wstring& dbPath) {
  const std::wstring suffix = L".damaged-" + GetLocalTimeText(L"%.4d%.2d%.2d-%.2d%.2d%.2d");
  std::error_code ec;
  const std::filesystem::path from = ToFsPath(dbPath);
  std::filesystem::path to = ToFsPath(dbPath + suffix);
  for (int n = 1; std::filesystem::exists(to, ec); ++n) {
    to = ToFsPath(dbPath + suffix + FormatWString(L"-%d", n));
  }
  std::filesystem::rename(from, to, ec);
  if (ec) return false;
  for (const char* extra : {"-journal", "-wal", "-shm"}) {
    std::filesystem::path side = from;
    side += extra;
    if (!std::filesystem::exists(side, ec)) continue;
    std::filesystem::path sideTo = to;
    sideTo += extra;
    std::filesystem::rename(side, sideTo, ec);
  }
  Report(L"the database " + dbPath + L" was damaged; kept as " + FromFsPath(to) +
         L", a new one is started");
  return true;
}

}  // namespace

CRecordFileList::CRecordFileList()
    : db(std::make_shared<DALSQLite>(kRecordInfoCreateSql, GetFileListDbPath())) {
  int rc = db->CreateIfMissing();
  if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
    if (MoveAside(db->GetDbPath())) rc = db->CreateIfMissing();
  }
  if (rc != SQLITE_OK) {
    Report(FormatWString(L"cannot use the database %ls: %ls (%d)", db->GetDbPath().c_str(),
                         db->GetLastErrorText().c_str(), rc));
  }
  Load();
  ImportHistoryIni();
}

CRecordFileList::~CRecordFileList() { Save(); }

void CRecordFileList::Load() {
  DbRows rows;
  if (!db->Exec(&DALSQLite::OnQueryRow, &rows, L"select * from RecordInfo")) {
    Report(L"cannot read the list: " + db->GetLastErrorText());
    return;
  }
  for (const DbRow& row : rows) {
    CRecordFileInfo info{Column(row, L"FileName"), Column(row, L"FilePath"),
                         Column(row, L"Duration"), Column(row, L"Size"), Column(row, L"Date")};
    if (FileExists(info.filePath)) records.push_back(std::move(info));
  }
}

bool CRecordFileList::Save() {
  std::vector<DbStatement> statements;
  statements.reserve(records.size() + 1);
  statements.push_back(DbStatement{L"DELETE FROM RecordInfo", {}});
  for (const CRecordFileInfo& info : records) {
    const DbRow row{{L"FileName", info.fileName},
                    {L"FilePath", info.filePath},
                    {L"Duration", info.duration},
                    {L"Size", info.size},
                    {L"Date", info.date}};
    statements.push_back(DALSQLite::MakeInsert(kTable, row));
  }
  if (db->ExecBatch(statements)) return true;
  Report(L"cannot save the list, the stored list is kept: " + db->GetLastErrorText());
  return false;
}

bool CRecordFileList::ImportHistoryIni() {
  const std::wstring path = GetHistoryIniPath();
  if (!FileExists(path)) return false;

  // Read once as a whole: the file is small, and a damaged entry count must
  // not turn into millions of file reads.
  const FileReadResult file = ReadWholeFile(ToFsPath(path));
  const CIniDocument ini = CIniDocument::Parse(file.ok ? file.bytes : std::string());
  auto read = [&ini](const std::wstring& section, const wchar_t* key) {
    return ini.Get(section, key).value_or(std::wstring());
  };
  long long count = 0;
  if (const auto text = ini.Get(L"size", L"size")) count = wcstoll(text->c_str(), nullptr, 10);
  count = std::min<long long>(count, kMaxHistoryEntries);

  std::set<std::wstring> listed;
  for (const CRecordFileInfo& info : records) listed.insert(info.filePath);
  for (long long i = 0; i < count; ++i) {
    const std::wstring section = FormatWString(L"%lld", i);
    const std::wstring name = read(section, L"name");
    if (!FileExists(name) || !listed.insert(name).second) continue;
    records.push_back(CRecordFileInfo{LastComponent(name), name, read(section, L"time"),
                                      read(section, L"size"), read(section, L"data")});
  }

  // The old list is deleted only once its entries are in the database.
  if (Save()) {
    std::error_code ec;
    std::filesystem::remove(ToFsPath(path), ec);
  }
  return true;
}
