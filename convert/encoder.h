#pragma once
// One encoder per output stream: software (MCEnCoderBase), hardware tried
// first with the software encoder as fallback (MCEnCoderHw), or a context that
// only describes a copied stream (MCEnCoderStreamCopy). Conversion thread only.
#include <cstdint>

#include "convert/mc_error.h"
#include "platform/ffmpeg/ff_ptr.h"

class MCEnCoderBase {
 public:
  MCEnCoderBase();
  MCEnCoderBase(const MCEnCoderBase&) = delete;
  MCEnCoderBase& operator=(const MCEnCoderBase&) = delete;
  virtual ~MCEnCoderBase();

  // `options` may be null; `decoder` (the input's decoder context) may be null.
  virtual int InitEnCoder(const AVCodecParameters* parameters, int timeBaseNum, int timeBaseDen,
                          AVDictionary** options, const AVCodecContext* decoder);
  // Null frame: drain. A frame (or subtitle) whose pts does not rise is
  // dropped with AVERROR(EAGAIN). The frame is unreferenced in every case; a
  // subtitle that is taken leaves `subtitle` empty.
  virtual int SendFrame(AVFrame* frame, ff::Subtitle* subtitle);
  virtual int EnCodeFrame(AVPacket* packet);

  AVCodecContext* Context() const { return context_.get(); }
  const MCErrorRecord& Error() const { return error_; }

 protected:
  // Audio, subtitle and video rules applied before the context is opened.
  void SetupCodecContext(AVCodecContext* context, AVDictionary** options);
  // Allocates a context for `codec` with the parameters, time base, frame
  // rate and chroma location; 0 or a negative code.
  int PrepareContext(const AVCodec* codec, const AVCodecParameters* parameters, AVRational timeBase,
                     const AVCodecContext* decoder, ff::CodecContextPtr* out);
  void KeepOptionsCopy(const AVDictionary* options);

  ff::CodecContextPtr context_;
  MCErrorRecord error_;
  int64_t lastPts_ = AV_NOPTS_VALUE;
  int subtitlePass_ = 0;
  int subtitlePassCount_ = 1;
  ff::Subtitle heldSubtitle_;
  bool hasHeldSubtitle_ = false;
  int subtitleBufferSize_ = 0;
  ff::BufferPtr subtitleBuffer_;
  ff::Dictionary optionsCopy_;
};

class MCEnCoderHw : public MCEnCoderBase {
 public:
  int InitEnCoder(const AVCodecParameters* parameters, int timeBaseNum, int timeBaseDen,
                  AVDictionary** options, const AVCodecContext* decoder) override;

 private:
  void SetupHwCodecContext(AVCodecContext* context, AVDictionary** options);
};

class MCEnCoderStreamCopy : public MCEnCoderBase {
 public:
  int InitEnCoder(const AVCodecParameters* parameters, int timeBaseNum, int timeBaseDen,
                  AVDictionary** options, const AVCodecContext* decoder) override;
};

// Makes float samples safe for an FLT or FLTP encoder: NaN and infinities
// become 0, values are clamped to [-1, 1].
void SanitizeFloatSamples(AVFrame* frame, AVSampleFormat encoderFormat);
