#pragma once
// An output media file opened through libavformat: the container is chosen
// from the file name, and the file is created for writing.
#include <memory>
#include <string>

#include "audio/ff_output_io.h"
#include "audio/ff_util.h"

class CqFFFile {
 public:
  CqFFFile() = default;
  virtual ~CqFFFile();
  CqFFFile(const CqFFFile&) = delete;
  CqFFFile& operator=(const CqFFFile&) = delete;

  virtual std::wstring GetPath() const { return m_path; }

  // Makes the output context for `path` ("ipod" for a last extension of .m4r
  // in any case, else guessed from the name) and creates the file. 0, or
  // FFmpeg's negative error (a missing folder gives AVERROR(ENOENT), a folder
  // that cannot be written AVERROR(EACCES), a read-only file system
  // AVERROR(EROFS), a name without a known extension AVERROR(EINVAL)).
  int OpenOutput(const std::wstring& path);

  // Why the last file could not be created or written: the system's error
  // text and the path; empty when nothing failed.
  const std::wstring& GetCause() const { return m_cause; }
  // Replaces the writes to the file (tests make them fail like a full disk).
  void SetWriteFn(CqFFOutputIO::WriteFn write) { m_write = std::move(write); }

 protected:
  // Closes the file and frees the context; nothing when none is open.
  void CloseOutput();
  // Closes the file and removes it from disk.
  void DiscardOutput();

  std::wstring m_path;
  std::wstring m_cause;
  ff::FormatContextPtr m_output;  // writes into m_io, which it does not own
  CqFFOutputIO m_io;
  CqFFOutputIO::WriteFn m_write;
  bool m_created = false;  // OpenOutput created a file at m_path
};
