#include "audio/source_pacer.h"

#include <cmath>

#include "audio/stream_clock.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// The compensation's distance, in output frames: set anew for every block,
// it never runs out in between.
constexpr int kDistanceSeconds = 16;

}  // namespace

int CSourcePacer::Setup(int channels, int rate, int maxFrames) {
  if (channels < 1 || channels > 8 || rate < 1 || maxFrames < 1) return AVERROR(EINVAL);
  if (m_started && m_swr) {
    // Frames still inside the old resampler are given up; the source goes on
    // from the moment its next frame was due at.
    const int64_t nextNs = NextNs();
    m_baseNs = nextNs;
    m_outFrames = 0;
  }
  m_swr.reset();
  AVChannelLayout layout;
  av_channel_layout_default(&layout, channels);
  SwrContext* swr = nullptr;
  int ret = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, rate, &layout, AV_SAMPLE_FMT_S16, rate, 0, nullptr);
  av_channel_layout_uninit(&layout);
  if (ret < 0) return ret;
  m_swr.reset(swr);
  // Equal rates need the resampler all the same, for the compensation; its
  // phases for it are made now, before any sample (they cannot be later).
  if ((ret = av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0)) < 0 || (ret = swr_init(swr)) < 0 ||
      (ret = swr_set_compensation(swr, 1, kDistanceSeconds * rate)) < 0) {
    m_swr.reset();
    return ret;
  }
  m_channels = channels;
  m_rate = rate;
  m_maxFrames = maxFrames;
  m_zeros.assign(static_cast<size_t>(maxFrames) * static_cast<size_t>(channels), 0);
  // A block stretched at the most, and what the resampler held before it.
  m_outCapacity = static_cast<int>(maxFrames * (1 + 2 * kMostStretch)) + 256;
  m_out.assign(static_cast<size_t>(m_outCapacity) * static_cast<size_t>(channels), 0);
  return 0;
}

void CSourcePacer::Begin(int64_t startNs) {
  m_started = true;
  m_baseNs = startNs;
  m_outFrames = 0;
  m_bringingBack = false;
}

double CSourcePacer::Rebase(double off) {
  m_baseNs += std::llround(off * 1e9 / m_rate);
  return 0;
}

double CSourcePacer::Lag(double off) {
  const double near = HardFrames(kNearNs);
  if (std::abs(off) <= near) return off;
  const double most = static_cast<double>(kMostLagNs);
  const double lag = std::clamp(m_lagNs - off * 1e9 / m_rate, -most, most);
  off += (lag - m_lagNs) * m_rate / 1e9;
  m_lagNs = lag;
  return off;
}

double CSourcePacer::SoftStretch(double stretch, double off, int64_t settleNs) const {
  const double near = HardFrames(kNearNs);
  const double beyond = off > near ? off - near : off < -near ? off + near : 0;
  const double gentle = std::clamp(beyond, -HardFrames(kGentleNs), HardFrames(kGentleNs));
  const double bend = gentle / HardFrames(kSettleNs) + (beyond - gentle) / HardFrames(settleNs);
  return stretch * (1 + std::clamp(bend, -kMostBend, kMostBend));
}

double CSourcePacer::BlockStretch(int frames, int64_t startNs, int64_t endNs) const {
  const double steadyFrames = static_cast<double>(endNs - startNs) * m_rate / 1e9;
  const double stretch = frames > 0 ? steadyFrames / frames : 1.0;
  return std::clamp(stretch, 1 - kMostStretch, 1 + kMostStretch);
}

int64_t CSourcePacer::DelayFrames() const {
  // In thousandths of a frame, for the fraction a resampler holds.
  return m_swr ? (swr_get_delay(m_swr.get(), int64_t{m_rate} * 1000) + 500) / 1000 : 0;
}

double CSourcePacer::FramesOff(int64_t ns) const {
  const double placed = (static_cast<double>(ns - m_baseNs) + m_lagNs) * m_rate / 1e9;
  return placed - static_cast<double>(m_outFrames + DelayFrames());
}

int64_t CSourcePacer::MomentOf(int64_t frames) const { return m_baseNs + FramesTime(frames, m_rate).count(); }

int64_t CSourcePacer::GivenUntil(int frames, int rate, int64_t endNs) const {
  const int64_t placed = endNs + std::llround(m_lagNs);
  if (!m_started || rate != m_rate) return placed;
  return std::max(placed, NextNs() + FramesTime(frames, rate).count());
}

int64_t CSourcePacer::NextNs() const { return m_started ? MomentOf(m_outFrames + DelayFrames()) : 0; }

int CSourcePacer::Convert(const int16_t* samples, int frames, double stretch) {
  // Each input frame gives `stretch` output frames: the step between them
  // shrinks by 1 - 1 / stretch over the distance.
  stretch = std::clamp(stretch, 1 - kMostStretch, 1 + kMostStretch);
  const int distance = kDistanceSeconds * m_rate;
  const int delta = static_cast<int>(std::lround(distance * (1 - 1 / stretch)));
  const int ret = swr_set_compensation(m_swr.get(), delta, distance);
  if (ret < 0) return ret;
  const auto* in = reinterpret_cast<const uint8_t*>(samples);
  auto* out = reinterpret_cast<uint8_t*>(m_out.data());
  return swr_convert(m_swr.get(), &out, m_outCapacity, &in, frames);
}
