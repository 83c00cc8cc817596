#pragma once
// An output media file opened through libavformat: the container is chosen
// from the file name, and the file is created for writing.
#include <memory>
#include <string>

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
  // that cannot be written AVERROR(EACCES), a name without a known extension
  // AVERROR(EINVAL)).
  int OpenOutput(const std::wstring& path);

 protected:
  struct OutputDeleter {
    void operator()(AVFormatContext* ctx) const;  // closes the file, frees the context
  };
  using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

  // Closes the file and frees the context; nothing when none is open.
  void CloseOutput() { output_.reset(); }
  // Closes the file and removes it from disk.
  void DiscardOutput();

  std::wstring path_;
  OutputPtr output_;
  bool created_ = false;  // OpenOutput created a file at path_
};
