#pragma once
// A recorded-file list database of many rows, as the program has always
// stored them (the table's own layout, the newest first), with the files the
// rows name made in a folder. For the benches of a long list.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/record_file_list.h"
#include "foundation/text_codec.h"

namespace benchlist {

// A recording's name as the recorder makes it, unique per row.
inline std::string FileNameOf(long row) {
  char name[64];
  std::snprintf(name, sizeof name, "2026-03-%02ld__%02ld-%02ld-%02ld-%04ld.mp3", 1 + row / 86400 % 28,
                row / 3600 % 24, row / 60 % 60, row % 60, row % 10000);
  return name;
}

// The database `db` with `rows` records of files in `folder`; the files are
// made too when `makeFiles` (a tiny MP3 header each).
inline bool Fill(const std::filesystem::path& db, const std::filesystem::path& folder, long rows, bool makeFiles) {
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(db.parent_path());
  sqlite3* handle = nullptr;
  if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK) return false;
  bool ok = sqlite3_exec(handle, UnicodeToUtf8Str(kRecordInfoCreateSql).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(handle,
                                "INSERT INTO RecordInfo(FilePath,FileName,Duration,Size,Date) VALUES(?,?,?,?,?)", -1,
                                &insert, nullptr) == SQLITE_OK;
  for (long row = rows - 1; ok && row >= 0; --row) {
    const std::string name = FileNameOf(row);
    const std::string path = (folder / name).string();
    if (makeFiles) std::ofstream(path, std::ios::binary) << "ID3";
    const std::string date = "2026-03-05-08-00-00";
    sqlite3_bind_text(insert, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, "00:10:00", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, "9.16MB", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, date.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
  }
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(handle);
  return ok;
}

}  // namespace benchlist
