#pragma once
// One FFmpeg decoder for one input stream: frames (video, audio) or subtitles
// with repaired timestamps. Runs on the conversion thread; only the abort
// flag is touched from another.
#include <atomic>
#include <cstdint>

#include "convert/mc_error.h"
#include "platform/ffmpeg/ff_ptr.h"

class MCDeCoderBase {
 public:
  MCDeCoderBase();
  MCDeCoderBase(const MCDeCoderBase&) = delete;
  MCDeCoderBase& operator=(const MCDeCoderBase&) = delete;
  virtual ~MCDeCoderBase();

  // Opens a decoder for the stream; `options` may be null. 0 or a negative code.
  virtual int InitDeCoder(const AVCodecParameters* parameters, AVRational packetTimeBase,
                          AVDictionary** options);
  // Hands in the next packet (moved out of the caller's), or an empty one for
  // end of input. A packet the codec cannot take yet (AVERROR(EAGAIN)) is kept
  // and sent by the next ReceiveFrame once output has been read.
  virtual int SendPacket(AVPacket* packet);
  // 0 with a frame or a subtitle (which replaces what `subtitle` held),
  // AVERROR(EAGAIN) for more input, AVERROR_EOF when drained (the decoder
  // then flushes itself), or a failure.
  virtual int ReceiveFrame(AVFrame* frame, ff::Subtitle* subtitle);
  // Ready to decode again (after a seek or a drain).
  virtual void Flush();
  virtual void SetAbort();
  virtual void ClearAbort();

  AVCodecContext* Context() const { return context_.get(); }
  AVMediaType MediaType() const { return context_ ? context_->codec_type : AVMEDIA_TYPE_UNKNOWN; }
  bool IsAborted() const { return abort_.load(); }
  const MCErrorRecord& Error() const { return error_; }

 private:
  int ReceiveAudio(AVFrame* frame);
  int ReceiveSubtitle(ff::Subtitle* subtitle);

  ff::CodecContextPtr context_;
  MCErrorRecord error_;
  AVRational nextPtsTimeBase_{0, 1};
  AVRational packetTimeBase_{0, 1};
  int64_t nextAudioPts_ = 0;
  ff::PacketPtr pending_;
  bool pendingUnsent_ = false;
  ff::Subtitle held_;  // a subtitle waits for the next to learn its end
  std::atomic<bool> abort_{false};
  bool draining_ = false;
};
