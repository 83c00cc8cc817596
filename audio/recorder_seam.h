#pragma once
// What tests and benchmarks change in a recording, or read of it, beyond
// what its reports tell: the machine's answers the recorder asks for (the
// room on the disk, the writes of its files) and figures of its sources.
// The program leaves it as it is.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "audio/ff_output_io.h"

class CRecorderSeam {
 public:
  // Free bytes of the volume of a folder; nullopt when unknown.
  using FreeSpaceFn = std::function<std::optional<uint64_t>(const std::wstring& folder)>;

  // Replaces the free-space query (GetDiskFreeSpaceOfPath); null: that one again.
  void SetFreeSpaceQuery(FreeSpaceFn query);
  // Replaces the writes to the output files (a test makes them fail like a
  // full disk); set before Start.
  void SetFileWriteFn(CqFFOutputIO::WriteFn write) { m_write = std::move(write); }

  // Frames the sources gave the recording since the last Start, of all
  // sources together: what they captured while it was not paused.
  int64_t CapturedFrames() const { return m_capturedFrames.load(); }
  // The length of one device buffer (the longest source's), over the
  // recordings so far; ns.
  int64_t CaptureBlockNs() const { return m_captureBlockNs.load(); }

 private:
  friend class COutputRecorder;
  std::optional<uint64_t> FreeSpace(const std::wstring& folder);
  const CqFFOutputIO::WriteFn& WriteFn() const { return m_write; }
  void ClearCaptured() { m_capturedFrames.store(0); }
  void AddCaptured(int64_t frames) { m_capturedFrames.fetch_add(frames, std::memory_order_relaxed); }
  void NoteBlockNs(int64_t ns);

  std::mutex m_queryMutex;
  FreeSpaceFn m_freeSpace;
  CqFFOutputIO::WriteFn m_write;
  std::atomic<int64_t> m_capturedFrames{0};
  std::atomic<int64_t> m_captureBlockNs{0};
};
