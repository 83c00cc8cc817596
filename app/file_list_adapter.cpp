/*
 * Turns media files into rows of the recorded-file list. AddFile and RefreshFileFacts probe the
 * file first and touch the store only when that succeeds; the edits go straight to the store, and
 * each is followed by Refresh so that the views follow. Size and duration are kept as ready-made
 * text, not as numbers.
 */
#include "app/file_list_adapter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include <unistd.h>

#include "convert/media_probe.h"
#include "foundation/app_paths.h"
#include "foundation/file_stat.h"
#include "foundation/text_codec.h"
#include "foundation/text_format.h"

bool ProbeMediaFacts(const std::wstring& path, CMediaFacts* facts) {
  MCMediaProbe probe;
  const std::unique_ptr<MCMediaInfo> info = probe.Open(UnicodeToUtf8Str(path).c_str());
  if (!info) return false;
  if (facts) {
    facts->durationSeconds = info->duration;
    facts->sizeBytes = info->fileSize > 0 ? static_cast<uint64_t>(info->fileSize) : 0;
  }
  return true;
}

std::wstring FormatFileSizeText(double bytes) {
  static const wchar_t* const kUnits[] = {L"B", L"KB", L"MB", L"GB"};
  int unit = 0;
  // 1572864 bytes are divided twice and give "1.50MB". The unit stops at GB, so 5 TB reads
  // "5120.00GB".
  while (bytes >= 1024 && unit < 3) {
    bytes /= 1024;
    ++unit;
  }
  return FormatWString(L"%.2f%ls", bytes, kUnits[unit]);
}

std::wstring FileDateText(const std::wstring& path) {
  return CFileStat(path).FormatTime(0, true, true, true, true, true, true, L"-");
}

int CAdpaterFilelist::GetCount() const { return m_store ? static_cast<int>(m_store->Count()) : 0; }

namespace {

// Rounded as every length the user is shown.
std::wstring DurationText(double seconds) {
  // Written as a negation so that NaN, for which every comparison is false, counts as unknown
  // along with negative lengths.
  if (!(seconds >= 0)) return SecondsToHms(-1);
  // The cap comes before the rounding: an infinite or huge length would not fit the integer
  // llround returns.
  return DurationToHms(std::llround(std::min(seconds * 1000.0, double{INT_MAX} * 1000.0)));
}

}  // namespace

bool CAdpaterFilelist::AddFile(std::wstring path) { return AddFile(std::move(path), L""); }

bool CAdpaterFilelist::AddFile(std::wstring path, const std::wstring& date) {
  if (!m_store) return false;
  CMediaFacts facts;
  if (!ProbeMediaFacts(path, &facts)) return false;
  CRecordFileInfo record;
  record.date = date.empty() ? FileDateText(path) : date;
  record.fileName = Utf8ToUnicodeStr(std::filesystem::path(UnicodeToUtf8Str(path)).filename().string());
  record.filePath = path;
  record.size = FormatFileSizeText(static_cast<double>(facts.sizeBytes));
  record.duration = DurationText(facts.durationSeconds);
  m_store->Insert(0, record);
  Refresh();
  return true;
}

bool CAdpaterFilelist::RefreshFileFacts(const std::wstring& path) {
  // Without a store the index is -1 as well, so the one test below covers both cases, and an
  // unlisted file is never probed.
  const int index = m_store ? m_store->Find(path) : -1;
  CMediaFacts facts;
  if (index < 0 || !ProbeMediaFacts(path, &facts)) return false;
  // Edited as a copy of the whole record, so the date, name and path stay as listed.
  CRecordFileInfo record = m_store->At(static_cast<size_t>(index));
  record.size = FormatFileSizeText(static_cast<double>(facts.sizeBytes));
  record.duration = DurationText(facts.durationSeconds);
  m_store->Update(static_cast<size_t>(index), record);
  Refresh();
  return true;
}

void CAdpaterFilelist::RemoveMissingFiles() {
  if (!m_store) return;
  m_store->RemoveMissingFiles();
  Refresh();
}

bool CAdpaterFilelist::RemoveAt(int index, bool deleteFile) {
  if (!m_store || index < 0 || index >= GetCount()) return false;
  // unlink: a record's path never takes a folder with it.
  if (deleteFile) unlink(UnicodeToUtf8Str(m_store->PathAt(static_cast<size_t>(index))).c_str());
  m_store->RemoveAt(static_cast<size_t>(index));
  Refresh();
  return true;
}
