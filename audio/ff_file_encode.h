#pragma once
// Writes one audio file: the container comes from the file name, its default
// audio encoder is set up from the requested rate, channels, bit rate and
// tags, and frames are pulled from the caller's fill function until it says
// the file is finished.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/ff_file.h"

class CArgOutput;

// Fills `frame` (already sized to the encoder's frame and writable; the fill
// sets nb_samples when it delivers fewer, and pts in the context's time base).
// Answers 0 when the frame is filled, 1 when the file is finished, -1 to abort
// the file; any other answer makes Encode ask again.
using EncodeFillFn = std::function<int(AVStream*, AVCodecContext*, AVFrame*)>;

enum : int {
  ENCODE_FILL_FRAME = 0,
  ENCODE_FILL_FINISH = 1,
  ENCODE_FILL_ABORT = -1,
};

class CqFFFileEncode : public CqFFFile {
 public:
  CqFFFileEncode() = default;
  ~CqFFFileEncode() override;

  // Writes `path` with frames from `fill`. 0 when finished; FFmpeg's negative
  // error when the file cannot be created; -1 for every later failure and for
  // an aborted file. A file that fails before its first frame, or is aborted,
  // is removed; one whose packets cannot be written is ended (trailer written
  // as far as possible) and kept with what it holds.
  int Encode(const std::wstring& path, const EncodeFillFn& fill);

  std::map<std::wstring, std::wstring> tags;  // file metadata, written in key order
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitRate = 0;  // bits per second; the quality level for Vorbis, the level for FLAC

 protected:
  // Sends one frame and writes every packet it gives; 0 or a negative error.
  int EncodeFrame(AVFrame* frame);
  // Drains the encoder at the end of the file; 0 or the first write error.
  int Flush();

 private:
  int SetUp();
  int OpenEncoder(const AVCodec* encoder, AVDictionary** options);
  int ReceivePackets();
  void EndSession();

  ff::CodecContextPtr codec_;
  AVStream* stream_ = nullptr;  // owned by the output context
  ff::PacketPtr packet_;
  ff::Dictionary encoderOptions_;
};

// Takes a recording's rate, channels, quality (kb/s, or the level for Ogg
// Vorbis and FLAC) and tags; the year goes under "TYER" for mp3, "WM/YEAR"
// for wma and "DATE" for all but wma. Empty texts are set too.
void SetEncoderArgs(CqFFFileEncode& encoder, const CArgOutput& settings);

// The first entry of `supported` (ascending) not below `wish`; the last entry
// when all are below; `wish` itself for an empty list.
int PickSupportedValue(const std::vector<int>& supported, int wish);
