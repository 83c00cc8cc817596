/*
 * Answers free-space queries through a replaceable function and keeps the longest device block as
 * a lock-free maximum.
 */
#include "audio/recorder_seam.h"

#include "foundation/file_util.h"

void CRecorderSeam::SetFreeSpaceQuery(FreeSpaceFn query) {
  std::lock_guard<std::mutex> lock(m_queryMutex);
  m_freeSpace = std::move(query);
}

std::optional<uint64_t> CRecorderSeam::FreeSpace(const std::wstring& folder) {
  // The query runs under this lock, so it must not call SetFreeSpaceQuery itself.
  std::lock_guard<std::mutex> lock(m_queryMutex);
  return m_freeSpace ? m_freeSpace(folder) : GetDiskFreeSpaceOfPath(folder);
}

void CRecorderSeam::NoteBlockNs(int64_t ns) {
  // A failed exchange reloads `seen`, so a larger value from another thread is kept.
  for (int64_t seen = m_captureBlockNs.load(); ns > seen && !m_captureBlockNs.compare_exchange_weak(seen, ns);) {
  }
}
