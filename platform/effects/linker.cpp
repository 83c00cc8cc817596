/*
 * Adapts the shared linker core to FFmpeg frames. SendFrame checks a frame against its chain's
 * input format and hands its planes to the core, while ReceiveFrame packs converted output into a
 * new frame. Output timestamps run on from one received frame to the next.
 */
#include "platform/effects/linker.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "platform/ffmpeg/ff_ptr.h"

namespace QAE {

int CAELinkerFfmpeg::SendFrame(int chain, const AVFrame* frame) {
  if (!frame) return -1;
  const ChainFormat* in = core_.InFormat(chain);
  if (!in || frame->format != in->fmt || frame->ch_layout.nb_channels != in->channels) return -1;
  return core_.Write(chain, frame->extended_data, frame->nb_samples) < 0 ? -1 : 0;
}

AVFrame* CAELinkerFfmpeg::ReceiveFrame(int samples, bool flush) {
  const int ready = core_.Available();
  if (samples <= 0 || ready < 1 || (!flush && ready < samples)) return nullptr;
  const ChainFormat& out = core_.OutFormat();
  ff::FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = out.fmt;
  frame->sample_rate = out.rate;
  frame->nb_samples = samples;
  av_channel_layout_default(&frame->ch_layout, out.channels);
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  // Silence goes in before the read so that a short flush keeps a silent tail: with samples 1024
  // and 300 ready, nb_samples becomes 300 and 724 silent samples follow.
  av_samples_set_silence(frame->extended_data, 0, samples, out.channels,
                         AVSampleFormat(out.fmt));
  frame->nb_samples = core_.Read(frame->extended_data, std::min(ready, samples));
  // Counted in output samples, so it matches the time base of one over the output rate.
  frame->pts = nextPts_;
  frame->time_base = AVRational{1, out.rate};
  nextPts_ += frame->nb_samples;
  return frame.release();  // the caller's
}

}  // namespace QAE
