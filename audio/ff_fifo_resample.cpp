#include "audio/ff_fifo_resample.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

namespace {

// Converts `n` samples held in one format into another through a temporary
// converter; answers the converted samples (possibly empty on failure).
CqSampleBuffer ConvertHeld(CqSampleBuffer& held, int& n, AVSampleFormat fromFmt, int fromRate,
                           int fromChannels, AVSampleFormat toFmt, int toRate, int toChannels) {
  CqFFFifoRsmpl converter;
  if (converter.Init(fromFmt, fromRate, fromChannels, toFmt, toRate, toChannels) != 0 ||
      converter.Write(held.Planes(), n) < 0) {
    n = 0;
    return {};
  }
  n = converter.Size();
  CqSampleBuffer out = AllocSampleBuffer(toFmt, toChannels, std::max(n, 1));
  if (n > 0 && converter.Read(out.Planes(), n) != n) n = 0;
  return out;
}

}  // namespace

int CqFFFifoRsmpl::Init(AVSampleFormat inFmt, int inRate, int inChannels, AVSampleFormat outFmt,
                        int outRate, int outChannels) {
  if (outFmt < 0) outFmt = inFmt;
  if (outChannels < 1) outChannels = inChannels;
  if (outRate < 1) outRate = inRate;
  if (inFmt < 0 || inRate < 1 || inChannels < 1 || inChannels > 8 || outChannels > 8)
    return AVERROR(EINVAL);

  // Keep what the FIFO holds, in the new output format.
  int held = 0;
  CqSampleBuffer heldSamples;
  if (fifo_ && (held = av_audio_fifo_size(fifo_.get())) > 0) {
    heldSamples = AllocSampleBuffer(outFmt_, outChannels_, held);
    held = av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(heldSamples.Planes()), held);
    if (held > 0 && (outFmt_ != outFmt || outChannels_ != outChannels || outRate_ != outRate))
      heldSamples = ConvertHeld(heldSamples, held, outFmt_, outRate_, outChannels_, outFmt, outRate,
                                outChannels);
  }

  swr_.reset();
  fifo_.reset(av_audio_fifo_alloc(outFmt, outChannels, std::max(outRate, held)));
  if (!fifo_) return AVERROR(ENOMEM);
  if (held > 0 &&
      av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(heldSamples.Planes()), held) < 0)
    return AVERROR(ENOMEM);

  inFmt_ = inFmt;
  inRate_ = inRate;
  inChannels_ = inChannels;
  outFmt_ = outFmt;
  outRate_ = outRate;
  outChannels_ = outChannels;

  if (inFmt != outFmt || inRate != outRate || inChannels != outChannels) {
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, inChannels);
    av_channel_layout_default(&outLayout, outChannels);
    SwrContext* swr = nullptr;
    int ret = swr_alloc_set_opts2(&swr, &outLayout, outFmt, outRate, &inLayout, inFmt, inRate, 0,
                                  nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (ret < 0) return ret;
    swr_.reset(swr);
    if ((ret = swr_init(swr)) < 0) {
      swr_.reset();
      return ret;
    }
  }
  return 0;
}

int CqFFFifoRsmpl::Write(const uint8_t* const* planes, int n) {
  if (!fifo_ || n < 1) return 0;
  if (!swr_) {
    return av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(const_cast<uint8_t**>(planes)),
                               n);
  }
  const int64_t delay = swr_get_delay(swr_.get(), inRate_);
  const int count = static_cast<int>(av_rescale_rnd(delay + n, outRate_, inRate_, AV_ROUND_UP));
  if (scratch_.Capacity() < count) scratch_ = AllocSampleBuffer(outFmt_, outChannels_, count);
  if (scratch_.Empty()) return AVERROR(ENOMEM);
  const int converted = swr_convert(swr_.get(), scratch_.Planes(), count,
                                    const_cast<const uint8_t**>(planes), n);
  if (converted < 0) return converted;
  if (converted > 0) {
    const int ret =
        av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(scratch_.Planes()), converted);
    if (ret < 0) return ret;
  }
  return n;
}

bool CqFFFifoRsmpl::HasSamples(int n) const { return Size() >= n; }

int CqFFFifoRsmpl::Read(uint8_t* const* planes, int n) {
  if (n < 1 || Size() < n) return 0;
  const int ret = av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(const_cast<uint8_t**>(planes)), n);
  return ret < 0 ? 0 : ret;
}

int CqFFFifoRsmpl::Size() const { return fifo_ ? av_audio_fifo_size(fifo_.get()) : 0; }

int CqFFFifoRsmpl::Reset() {
  outFmt_ = inFmt_ = AV_SAMPLE_FMT_NONE;
  outChannels_ = inChannels_ = outRate_ = inRate_ = 0;
  swr_.reset();
  fifo_.reset();
  scratch_ = CqSampleBuffer();
  return 0;
}
