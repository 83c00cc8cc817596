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

  virtual std::wstring GetPath() const { return path_; }

  // Makes the output context for `path` ("ipod" for a last extension of .m4r
  // in any case, else guessed from the name) and creates the file. 0, or
  // FFmpeg's negative error (a missing folder gives AVERROR(ENOENT), a folder
  // that cannot be written AVERROR(EACCES), a read-only file system
  // AVERROR(EROFS), a name without a known extension AVERROR(EINVAL)).
  int OpenOutput(const std::wstring& path);

  // Why the last file could not be created or written: the system's error
  // text and the path; empty when nothing failed.
  const std::wstring& GetCause() const { return cause_; }
  // Replaces the writes to the file (tests make them fail like a full disk).
  void SetWriteFn(CqFFOutputIO::WriteFn write) { write_ = std::move(write); }

 protected:
  // Closes the file and frees the context; nothing when none is open.
  void CloseOutput();
  // Closes the file and removes it from disk.
  void DiscardOutput();

  std::wstring path_;
  std::wstring cause_;
  ff::FormatContextPtr output_;  // writes into io_, which it does not own
  CqFFOutputIO io_;
  CqFFOutputIO::WriteFn write_;
  bool created_ = false;  // OpenOutput created a file at path_
};
