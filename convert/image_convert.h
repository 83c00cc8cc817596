#pragma once
// The interface through which the state machine drives a video frame
// converter (decoded frames in, frames for the video encoder out).
extern "C" {
#include <libavcodec/avcodec.h>
}

#include "convert/mc_error.h"

class MCIImageConvert {
 public:
  virtual ~MCIImageConvert() = default;
  // Formats from the decoder (`in`) and encoder (`out`) contexts; startPts -1: none.
  virtual int Init(const AVCodecContext* in, const AVCodecContext* out, int64_t startPts) = 0;
  // 0, or AVERROR(EAGAIN)/AVERROR(EINVAL) for a frame that is not taken.
  virtual int SendFrameConvert(AVFrame* frame) = 0;
  // 0 and a frame, AVERROR(EAGAIN), AVERROR_EOF, or a failure.
  virtual int GetFrameConvert(AVFrame* out) = 0;
  const MCErrorRecord& Error() const { return error_; }

 protected:
  MCErrorRecord error_;
};
