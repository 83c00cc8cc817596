#pragma once
// The engine's writing side: the output container, its streams, header,
// packets and trailer. Conversion thread only.
#include <string>

#include "convert/mc_error.h"
#include "platform/ffmpeg/ff_ptr.h"

struct MCDefaultCodecs {
  int video = 0;
  int audio = 0;
  int textSubtitle = 0;
  int bitmapSubtitle = 0;
};

class MCMuxerBase {
 public:
  MCMuxerBase() = default;
  MCMuxerBase(const MCMuxerBase&) = delete;
  MCMuxerBase& operator=(const MCMuxerBase&) = delete;
  virtual ~MCMuxerBase();

  // `formatName` null: the format is guessed from the path.
  virtual int InitOutputFmt(const char* path, const char* formatName);
  // The new stream's index, or a negative code. The parameters and the time
  // base are updated to what the stream got.
  virtual int AddStream(AVCodecParameters* parameters, AVRational* timeBase);
  virtual int WritePacket(AVPacket* packet);
  // Consumes `options`.
  virtual int WriteHead(AVDictionary* options);
  virtual int WriteTrailer();
  MCDefaultCodecs GetDefaultCodecs() const;

  // Closes the file and removes it when this muxer created it; for a run that
  // failed or was cancelled, so that no partial file is left behind.
  void DiscardOutput();

  AVFormatContext* Context() const { return context_.get(); }
  const std::string& Path() const { return path_; }
  bool HeaderWritten() const { return headerWritten_; }
  bool TrailerWritten() const { return trailerWritten_; }
  const MCErrorRecord& Error() const { return error_; }

 private:
  MCErrorRecord error_;
  ff::OutputPtr context_;
  std::string path_;
  bool createdFile_ = false;
  bool headerWritten_ = false;
  bool trailerWritten_ = false;
};

// Whether the output (format name, or guessed from the path when empty)
// stores tags at all: the raw AC-3, MP2 and AMR writers keep none, so a tag
// edit of such a file cannot succeed.
bool MCOutputTakesTags(const std::string& outputPath, const std::string& container);

// Packets above this size are refused with AVERROR(ENOSPC).
inline constexpr int64_t kMaxPacketBytes = 1073741824;
