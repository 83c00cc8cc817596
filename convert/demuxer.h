#pragma once
// The engine's reading side: opens an input with FFmpeg, picks the best
// video, audio and subtitle streams, repairs known input defects, and hands
// out packets. Used on one thread; Abort and the owner's running flag may be
// changed from another to make a blocking read give up.
#include <atomic>
#include <cstdint>
#include <string>

#include "convert/mc_error.h"
#include "platform/ffmpeg/ff_ptr.h"

class MCDeMuxerBase {
 public:
  // `runningFlag` (not owned, may be null): reading gives up once it is false.
  explicit MCDeMuxerBase(const std::atomic<bool>* runningFlag = nullptr);
  MCDeMuxerBase(const MCDeMuxerBase&) = delete;
  MCDeMuxerBase& operator=(const MCDeMuxerBase&) = delete;
  virtual ~MCDeMuxerBase();

  // Opens a UTF-8 path; 0 or a negative FFmpeg code (recorded in Error()).
  // The options are consumed (freed) in every case. Opens once.
  virtual int InitDeMuxer(const char* path, AVDictionary** options);
  // Any blocking read of FFmpeg returns AVERROR_EXIT at its next check.
  virtual void Abort();
  // 0 and the next packet, AVERROR_EOF at the end, AVERROR(EAGAIN) to try
  // again, or another negative code. Without an input: 0 and an empty packet.
  virtual int GetStreamPacket(AVPacket* packet);
  // 0 and a new reference to the cover picture, or 0 and an empty packet when
  // there is none; negative on failure.
  virtual int GetAttachedPic(AVPacket* packet);
  // Marks a stream as not needed; bad indexes and no input are ignored.
  virtual void DiscardStream(unsigned int index);
  // Seeks to the nearest point at or before `timestamp` (microseconds for
  // stream -1, else in the stream's time base). With `toStart`, formats with
  // discontinuous timestamps (but Ogg) seek to the input's start time.
  virtual int SeekStream(int streamIndex, int64_t timestamp, bool toStart);

  // Stream indexes wanted by the best-stream search of the next open (-1: any).
  void SetWantedStreams(int video, int audio, int subtitle);

  AVFormatContext* FormatContext() const { return formatContext_.get(); }
  // The chosen streams: an index, or negative when none fits.
  int BestVideo() const { return bestVideo_; }
  int BestAudio() const { return bestAudio_; }
  int BestSubtitle() const { return bestSubtitle_; }
  const std::string& Path() const { return path_; }
  const MCErrorRecord& Error() const { return error_; }
  bool IsInterrupted() const;

 private:
  static int InterruptCheck(void* self);
  int Open(const char* path, ff::Dictionary options);
  int OpenInput(const AVInputFormat* format, const AVDictionary* options);
  int OpenAndReadStreams(const AVInputFormat* format, const AVDictionary* options);
  void RepairCodecTags();
  void ApplyFormatBugfixer();

  MCErrorRecord error_;
  ff::InputPtr formatContext_;
  int bestVideo_ = -1;
  int bestAudio_ = -1;
  int bestSubtitle_ = -1;
  std::string path_;
  std::atomic<bool> abort_{false};
  const std::atomic<bool>* runningFlag_ = nullptr;
};
