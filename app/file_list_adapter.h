#pragma once
// The data side of the recorded-file list view: the adapter reads and edits
// the record vector of the hub's CRecordFileList in place. A finished
// recording is probed and inserted at the front, so the newest file is the
// first row. The adapter never writes the database itself.
#include <string>

#include "app/adapter_observers.h"
#include "app/recommend.h"
#include "app/record_file_list.h"

// What AddFile needs of a media file; false when it is no readable media file.
struct CMediaFacts {
  double durationSeconds = -1;  // negative when unknown
  uint64_t sizeBytes = 0;
};
bool ProbeMediaFacts(const std::wstring& path, CMediaFacts* facts);

// The date the list shows for a file: its creation time, "YYYY-MM-DD-hh-mm-ss".
std::wstring FileDateText(const std::wstring& path);

// "1.50MB": the size with two decimals and the largest unit of B, KB, MB, GB
// that keeps the value at least 1 (while at least 1024, divide by 1024).
std::wstring FormatFileSizeText(double bytes);

class CAdpaterFilelist {
 public:
  CAdpaterFilelist() = default;
  ~CAdpaterFilelist() { observers.Clear(); }
  CAdpaterFilelist(const CAdpaterFilelist&) = delete;
  CAdpaterFilelist& operator=(const CAdpaterFilelist&) = delete;

  void SetStore(CRecordFileList* store) { m_store = store; }
  CRecordFileList* GetStore() const { return m_store; }

  // Records in the store; 0 without one.
  int GetCount() const;
  // Whether the store's rows are taken over (CRecordFileList::IsLoaded):
  // until then a view that must not wait shows none.
  bool IsLoaded() const { return !m_store || m_store->IsLoaded(); }
  // Probes the file and inserts its record at index 0, then refreshes; false
  // (nothing added) without a store or for a file that is no readable media.
  bool AddFile(std::wstring path);
  // The same with the date the list shows given (empty: the file's own).
  bool AddFile(std::wstring path, const std::wstring& date);
  // Drops the records whose files no longer exist, then refreshes.
  void RemoveMissingFiles();
  // Drops the record at `index` (later records move up), first deleting its
  // file when `deleteFile` (a file that cannot be deleted does not keep the
  // record), then refreshes. False, changing nothing, for an index outside
  // the list.
  bool RemoveAt(int index, bool deleteFile);
  // After the file was rewritten (new tags): the size and duration of its
  // record are probed again and stored. False when it is not listed or no
  // longer media.
  bool RefreshFileFacts(const std::wstring& path);
  // Tells the list views that the rows changed.
  void Refresh() { observers.NotifyChanged(); }

  CAdapterObservers observers;
  // The recommendation texts of the advertising module; built and destroyed
  // with the adapter, no part of the list.
  CbllRecommend m_recommend;

 private:
  CRecordFileList* m_store = nullptr;
};
