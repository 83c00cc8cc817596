/*
 * Wraps a libswresample context together with the output buffer it writes to. Open must succeed
 * before Convert or Flush deliver anything; both leave their result in that one buffer, so it has
 * to be used before the next call. Channel counts are matched by hand before swresample, which
 * then deals with format and rate.
 */
#include "platform/effects/sample_converter.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace QAE {

CSampleConverter::~CSampleConverter() { Close(); }

void CSampleConverter::Close() {
  swr_.reset();
  if (out_) {
    av_freep(&out_[0]);
    av_freep(&out_);
  }
  outCapacity_ = maxIn_ = 0;
}

int CSampleConverter::Open(int inFmt, int inChannels, int inRate, int outFmt, int outChannels,
                           int outRate, int maxIn) {
  // Releases the earlier context and buffer, so an object can be opened again.
  Close();
  if (!StreamFormat{inChannels, inRate}.Valid() || !StreamFormat{outChannels, outRate}.Valid() ||
      inFmt < 0 || inFmt >= AV_SAMPLE_FMT_NB || outFmt < 0 || outFmt >= AV_SAMPLE_FMT_NB ||
      maxIn <= 0)
    return -1;
  inChannels_ = inChannels;
  outChannels_ = outChannels;
  int swrInFmt = inFmt;
  if (inChannels != outChannels) {
    if (inFmt != AV_SAMPLE_FMT_FLTP) return -1;
    mapped_.Resize(outChannels, maxIn);
  }
  // Convert has already mapped the channels by the time swresample runs, so both of its layouts
  // have the output count.
  const int swrInChannels = outChannels;
  AVChannelLayout inLayout, outLayout;
  av_channel_layout_default(&inLayout, swrInChannels);
  av_channel_layout_default(&outLayout, outChannels);
  SwrContext* swr = nullptr;
  int err = swr_alloc_set_opts2(&swr, &outLayout, AVSampleFormat(outFmt), outRate, &inLayout,
                                AVSampleFormat(swrInFmt), inRate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  // Owned before the error check, so that Close frees the context if its setup fails.
  swr_.reset(swr);
  if (err < 0 || swr_init(swr) < 0) {
    Close();
    return -1;
  }
  // Room for a whole converted input plus what the resampler may hold back.
  outCapacity_ = int(av_rescale_rnd(maxIn + 256, outRate, inRate, AV_ROUND_UP)) + 256;
  int linesize = 0;
  if (av_samples_alloc_array_and_samples(&out_, &linesize, outChannels, outCapacity_,
                                         AVSampleFormat(outFmt), 0) < 0) {
    // Close reads out_[0] whenever out_ is set, so it must be null here.
    out_ = nullptr;
    Close();
    return -1;
  }
  maxIn_ = maxIn;
  return 0;
}

int CSampleConverter::Convert(const uint8_t* const* in, int samples) {
  if (!swr_ || samples <= 0) return 0;
  // Input beyond maxIn_ is left out; callers split longer runs themselves.
  samples = std::min(samples, maxIn_);
  const uint8_t* const* src = in;
  // Mono to stereo copies channel 0 twice, stereo 0.6 and 0.2 to mono gives 0.4, six to two keeps
  // channels 0 and 1, and two to six leaves channels 2 to 5 silent.
  if (inChannels_ != outChannels_) {
    const auto* f = reinterpret_cast<const float* const*>(in);
    for (int c = 0; c < outChannels_; ++c) {
      float* dst = mapped_[c];
      if (inChannels_ == 1) {
        std::copy_n(f[0], samples, dst);
      } else if (outChannels_ == 1) {
        const float scale = 1.0f / inChannels_;
        for (int i = 0; i < samples; ++i) {
          float sum = 0;
          for (int k = 0; k < inChannels_; ++k) sum += f[k][i];
          dst[i] = sum * scale;
        }
      } else if (c < inChannels_) {
        std::copy_n(f[c], samples, dst);
      } else {
        std::fill_n(dst, samples, 0.0f);
      }
    }
    src = reinterpret_cast<const uint8_t* const*>(mapped_.CData());
  }
  int n = swr_convert(swr_.get(), out_, outCapacity_, const_cast<const uint8_t**>(src), samples);
  // 0 can mean that the resampler kept the input for later; errors are also answered as 0.
  return std::max(n, 0);
}

int CSampleConverter::Flush() {
  if (!swr_) return 0;
  // Null input tells swresample to hand out its delayed samples, at most outCapacity_ per call.
  int n = swr_convert(swr_.get(), out_, outCapacity_, nullptr, 0);
  return std::max(n, 0);
}

}  // namespace QAE
