/*
 * Queues PCM for a reader that wants whole blocks in one format. Init decides whether the input
 * needs converting; Write then either appends the caller's planes directly or sends them through
 * the resampler and a scratch buffer, and Read takes samples out of the same queue. Until Init has
 * made the queue, Write stores nothing and Read gives nothing. A later Init carries the queued
 * samples over.
 */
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
  // At least one sample is asked for, so the allocation has a positive size even when the
  // converter gave nothing.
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
  // Checked after the defaults are filled in and before any member changes, so a refused call
  // leaves the queue and its formats as they were.
  if (inFmt < 0 || inRate < 1 || inChannels < 1 || inChannels > 8 || outChannels > 8)
    return AVERROR(EINVAL);

  // Keep what the FIFO holds, in the new output format.
  int held = 0;
  CqSampleBuffer heldSamples;
  // The old queue is drained with the old m_out values, which describe its samples; they are
  // overwritten only further down.
  if (m_fifo && (held = av_audio_fifo_size(m_fifo.get())) > 0) {
    heldSamples = AllocSampleBuffer(m_outFmt, m_outChannels, held);
    held = av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(heldSamples.Planes()), held);
    if (held > 0 && (m_outFmt != outFmt || m_outChannels != outChannels || m_outRate != outRate))
      heldSamples = ConvertHeld(heldSamples, held, m_outFmt, m_outRate, m_outChannels, outFmt, outRate,
                                outChannels);
  }

  m_swr.reset();
  // Room for one second of output, or for the held samples if they are more: 60000 held at 48000
  // Hz gives 60000.
  m_fifo.reset(av_audio_fifo_alloc(outFmt, outChannels, std::max(outRate, held)));
  if (!m_fifo) return AVERROR(ENOMEM);
  if (held > 0 &&
      av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(heldSamples.Planes()), held) < 0)
    return AVERROR(ENOMEM);

  m_inFmt = inFmt;
  m_inRate = inRate;
  m_inChannels = inChannels;
  m_outFmt = outFmt;
  m_outRate = outRate;
  m_outChannels = outChannels;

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
    m_swr.reset(swr);
    if ((ret = swr_init(swr)) < 0) {
      m_swr.reset();
      return ret;
    }
  }
  return 0;
}

int CqFFFifoRsmpl::Write(const uint8_t* const* planes, int n) {
  if (!m_fifo || n < 1) return 0;
  if (!m_swr) {
    return av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(const_cast<uint8_t**>(planes)),
                               n);
  }
  // The resampler may still hold input from earlier calls, so its delay, counted at the input
  // rate, is added before scaling and the result rounded up: 16 held plus 1024 new at 44100 Hz
  // need 1132 places at 48000 Hz.
  const int64_t delay = swr_get_delay(m_swr.get(), m_inRate);
  const int count = static_cast<int>(av_rescale_rnd(delay + n, m_outRate, m_inRate, AV_ROUND_UP));
  if (m_scratch.Capacity() < count) m_scratch = AllocSampleBuffer(m_outFmt, m_outChannels, count);
  if (m_scratch.Empty()) return AVERROR(ENOMEM);
  const int converted = swr_convert(m_swr.get(), m_scratch.Planes(), count,
                                    const_cast<const uint8_t**>(planes), n);
  if (converted < 0) return converted;
  if (converted > 0) {
    const int ret =
        av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(m_scratch.Planes()), converted);
    if (ret < 0) return ret;
  }
  // Counts input taken, not output made: the resampler may keep some back, so readers go by Size.
  return n;
}

bool CqFFFifoRsmpl::HasSamples(int n) const { return Size() >= n; }

int CqFFFifoRsmpl::Read(uint8_t* const* planes, int n) {
  // Size is 0 without a queue, so this test also keeps a null FIFO from being read.
  if (n < 1 || Size() < n) return 0;
  const int ret = av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(const_cast<uint8_t**>(planes)), n);
  return ret < 0 ? 0 : ret;
}

int CqFFFifoRsmpl::Size() const { return m_fifo ? av_audio_fifo_size(m_fifo.get()) : 0; }

int CqFFFifoRsmpl::Reset() {
  m_outFmt = m_inFmt = AV_SAMPLE_FMT_NONE;
  m_outChannels = m_inChannels = m_outRate = m_inRate = 0;
  m_swr.reset();
  m_fifo.reset();
  m_scratch = CqSampleBuffer();
  return 0;
}
