/*
 * Push takes over a frame, reverses its samples in place and tracks the largest pts; Pop returns
 * frames from the back of the list. Reversed samples in reversed frame order play the whole
 * segment backwards. Pop mirrors against the largest pts known at that moment, so push the whole
 * segment before the first Pop, or the mirrored times will not share one reference.
 */
#include "convert/frame_stack.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

namespace {

// Swaps `count` units of `size` bytes end for end.
void ReverseUnits(uint8_t* data, int count, int size) {
  if (!data || count < 2 || size <= 0) return;
  uint8_t scratch[64];
  // The indexes meet in the middle: with 5 units, 0 and 4 swap, then 1 and 3, and unit 2 stays.
  for (int i = 0, j = count - 1; i < j; ++i, --j) {
    uint8_t* a = data + static_cast<size_t>(i) * size;
    uint8_t* b = data + static_cast<size_t>(j) * size;
    for (int done = 0; done < size;) {
      // Units larger than the scratch buffer are swapped in pieces, 100 bytes as 64 and then 36.
      const int step = std::min<int>(size - done, sizeof scratch);
      std::memcpy(scratch, a + done, step);
      std::memcpy(a + done, b + done, step);
      std::memcpy(b + done, scratch, step);
      done += step;
    }
  }
}

bool IsReversibleFormat(AVSampleFormat format) {
  switch (format) {
    case AV_SAMPLE_FMT_U8: case AV_SAMPLE_FMT_S16: case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_FLT: case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_U8P: case AV_SAMPLE_FMT_S16P: case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_FLTP: case AV_SAMPLE_FMT_DBLP:
      return true;
    default:
      return false;  // the 64-bit integer formats stay as they are
  }
}

}  // namespace

void ReversePlanarSamples(AVFrame* frame) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int bytes = av_get_bytes_per_sample(format);
  const int channels = frame->ch_layout.nb_channels;
  // Planes are read through extended_data because data holds only the first eight, and planar
  // audio has one per channel.
  for (int c = 0; c < channels; ++c) ReverseUnits(frame->extended_data[c], frame->nb_samples, bytes);
}

void ReversePackedSamples(AVFrame* frame) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  // The unit is one sample of every channel, 4 bytes for 16-bit stereo, so left and right do not
  // trade places.
  const int bytes = av_get_bytes_per_sample(format) * frame->ch_layout.nb_channels;
  ReverseUnits(frame->extended_data ? frame->extended_data[0] : nullptr, frame->nb_samples, bytes);
}

int MCFrameStack::Push(AVFrame* frame) {
  ff::FramePtr held(av_frame_alloc());
  if (!held) return AVERROR(ENOMEM);
  av_frame_move_ref(held.get(), frame);
  const auto format = static_cast<AVSampleFormat>(held->format);
  // Video frames have no samples and are stacked unchanged.
  if (held->nb_samples > 0 && IsReversibleFormat(format)) {
    // A buffer shared with another reference is copied before it is changed.
    if (const int result = av_frame_make_writable(held.get()); result < 0) {
      av_frame_move_ref(frame, held.get());  // the caller keeps its frame
      return result;
    }
    if (av_sample_fmt_is_planar(format))
      ReversePlanarSamples(held.get());
    else
      ReversePackedSamples(held.get());
  }
  // The maximum starts at 0, so negative times alone do not move it.
  if (held->pts != AV_NOPTS_VALUE && held->pts > largestPts_) largestPts_ = held->pts;
  frames_.push_back(std::move(held));
  return 0;
}

int MCFrameStack::Pop(AVFrame* out) {
  if (frames_.empty()) return AVERROR_EOF;
  const ff::FramePtr top = std::move(frames_.back());
  frames_.pop_back();
  // av_frame_move_ref does not release what the target holds, so old buffers in `out` would leak
  // without this.
  av_frame_unref(out);
  av_frame_move_ref(out, top.get());
  // Frames pushed with pts 0, 1024 and 2048 pop as 0, 1024 and 2048, the last one pushed first. A
  // frame without a pts stays without one.
  if (out->pts != AV_NOPTS_VALUE) out->pts = largestPts_ - out->pts;
  return 0;
}

void MCFrameStack::Clear() { frames_.clear(); }
