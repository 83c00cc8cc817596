#pragma once
// The file an output context writes into, opened here instead of by
// avio_open: a failure keeps the system's own cause (errno), the buffered
// bytes reach the file when the encoder says so, and a write that fails (a
// full disk) leaves the file cut back to its last whole state instead of
// ending in half a packet. Whole states are where the encoder flushed and,
// for muxers that write each packet as it comes, where each packet ended:
// what fitted on the disk is kept up to the last packet that fitted whole.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ffmpeg/ff_ptr.h"

class CqFFOutputIO {
 public:
  // Writes bytes to the file's descriptor like write(2); tests replace it to
  // fail like a full disk.
  using WriteFn = std::function<ssize_t(int fd, const void* data, size_t size)>;

  // What the caller has written when the file is whole at some point (for
  // the encoder: packets, and where in the stream the last of them ends).
  struct Progress {
    int64_t packets = 0;
    int64_t end = 0;
  };

  CqFFOutputIO() = default;
  ~CqFFOutputIO();
  CqFFOutputIO(const CqFFOutputIO&) = delete;
  CqFFOutputIO& operator=(const CqFFOutputIO&) = delete;

  // Creates (or empties) the file for writing, as avio_open would. 0, or
  // AVERROR(errno) of the failed open.
  int Open(const std::string& utf8Path, WriteFn write = {});
  AVIOContext* Context() const { return m_avio.get(); }
  bool IsOpen() const { return m_fd >= 0; }

  // Hands what the buffer holds to the file; the caller has just written a
  // whole unit (packet, page, fragment), so the file's end is whole, with
  // `progress` written up to there. 0 or the write's AVERROR.
  int Flush(const Progress& progress);
  int Flush() { return Flush(Progress{}); }
  // Notes that the bytes written so far end whole, with `progress` (a packet
  // the muxer wrote as it came); they need not be in the file yet. 0, or the
  // AVERROR of a flush made when too many such ends are waiting.
  int MarkWhole(const Progress& progress);
  // The end of the file at its last whole state on disk, and what the caller
  // had written up to there.
  int64_t WholeEnd() const { return m_wholeEnd; }
  const Progress& Kept() const { return m_kept; }
  // Overwrites bytes already in the file (a header's size fields) without
  // moving the write position; false when the bytes are not all there.
  bool Patch(int64_t offset, const void* data, size_t size);
  // Reads bytes back from the file; false when not all could be read.
  bool Read(int64_t offset, void* data, size_t size) const;

  // errno of the first write that failed; 0 while none has.
  int WriteError() const { return m_writeError; }

  // Frees the context and closes the file; after a failed write the file is
  // first cut back to its whole end.
  void Close();

 private:
  static int WritePacket(void* opaque, uint8_t* data, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);
  int Write(const uint8_t* data, int size);
  // Takes the noted whole ends that are in the file now as its whole state.
  void KeepMarksOnDisk();

  struct Mark {
    int64_t at = 0;
    Progress progress;
  };
  // Whole ends still in the buffer: at most one per packet in it, unless
  // packets are tiny; a full list is flushed.
  static constexpr int kMarkCapacity = 64;

  int m_fd = -1;
  ff::IoContextPtr m_avio;
  WriteFn m_write;
  int64_t m_position = 0;  // where the next write goes
  int64_t m_end = 0;       // the furthest byte written
  int64_t m_wholeEnd = 0;
  Progress m_kept;
  Mark m_marks[kMarkCapacity];
  int m_markCount = 0;
  int m_writeError = 0;
};

// "<system error text>: <path>" for an errno, as the user is shown the cause.
std::wstring SystemErrorCause(int error, const std::wstring& path);
