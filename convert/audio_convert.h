#pragma once
// Turns decoded audio frames into frames of the encoder's sample format,
// layout, rate and frame size, through the job's effect chain on the effect
// library's FFmpeg linker. Runs on the conversion thread.
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "convert/convert_params.h"
#include "convert/mc_error.h"
#include "platform/effects/qae.h"

// The audio part of a job's settings; only `effects` is run (the scalar
// values already stand in it as effect arguments).
struct MCAudioConvertArgs {
  std::string mixFile;
  double speed = 1.0;
  int64_t mixStart = 0;
  int64_t mixEnd = INT64_MAX;
  double volume = 1.0;
  double mixVolume = 1.0;
  MCEffectList effects;
};

struct MCAudioFilter {
  MCAudioFilter();
  MCAudioFilter(const MCAudioFilter&) = delete;
  MCAudioFilter& operator=(const MCAudioFilter&) = delete;
  ~MCAudioFilter();

  bool running = false;
  int64_t frameSize = 0;
  IAELinkerFfmpeg* linker = nullptr;
};

class MCIAudioConvert {
 public:
  virtual ~MCIAudioConvert() = default;
  const MCErrorRecord& Error() const { return error_; }

 protected:
  MCErrorRecord error_;
};

class MCAudioConvertBase : public MCIAudioConvert {
 public:
  explicit MCAudioConvertBase(const MCAudioConvertArgs& args);
  ~MCAudioConvertBase() override;

  // Formats from the decoder (`in`) and encoder (`out`) contexts; startPts -1: none.
  virtual int Init(const AVCodecContext* in, const AVCodecContext* out, int64_t startPts);
  // Feeds one decoded frame (the caller keeps it).
  virtual int SendFrameConvert(AVFrame* frame);
  // 0 and a frame of exactly the frame size, AVERROR(EAGAIN), AVERROR_EOF
  // after Flush once all is out, or -5.
  virtual int GetFrameConvert(AVFrame* out);
  // End of input.
  virtual void Flush();
  int ConfigureFilter(MCAudioConvertArgs args);

  void SetFillGaps(bool on) { fillGaps_ = on; }
  int FrameSize() const { return frameSize_; }
  int OutputRate() const { return outRate_; }

 private:
  int Fail(int code, const char* location);

  MCAudioConvertArgs settings_;
  bool fillGaps_ = false;
  AVRational ptsTimeBase_{0, 1};
  AVChannelLayout inLayout_{};
  int inFormat_ = -1;
  int inChannels_ = 0;
  int inRate_ = 0;
  AVChannelLayout outLayout_{};
  int outFormat_ = -1;
  int outChannels_ = 0;
  int outRate_ = 0;
  int frameSize_ = 0;
  int64_t nextPts_ = 0;
  std::shared_ptr<MCAudioFilter> filter_;
};
