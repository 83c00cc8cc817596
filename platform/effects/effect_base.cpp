/*
 * Provides the sample planes effects work in and the record of each input port's format. The
 * setters only store what they are given; whether it is usable is decided later through
 * StreamFormat::Valid.
 */
#include "platform/effects/effect_base.h"

#include <algorithm>

namespace QAE {

void CPlanes::Resize(int channels, int samples) {
  channels_ = std::clamp(channels, 0, kMaxChannels);
  capacity_ = std::max(samples, 0);
  storage_.assign(size_t(channels_) * capacity_, 0.0f);
  ptrs_.fill(nullptr);
  // The planes lie end to end in one block: with 4096 samples, channel 1 starts at element 4096.
  // Resizing makes earlier plane pointers stale.
  for (int c = 0; c < channels_; ++c) ptrs_[c] = storage_.data() + size_t(c) * capacity_;
}

// Nothing is checked here: from + count must stay within the capacity.
void CPlanes::Silence(int from, int count) {
  for (int c = 0; c < channels_; ++c) std::fill_n(ptrs_[c] + from, count, 0.0f);
}

PlaneOffset::PlaneOffset(const float* const* data, int channels, int offset) {
  for (int c = 0; c < channels && c < kMaxChannels; ++c) ptrs[c] = data[c] + offset;
}

CAEEffectBase::CAEEffectBase(int type, int ports) : type_(type), ports_(std::clamp(ports, 1, 2)) {}

int CAEEffectBase::SetInChannels(int channels, int port) {
  if (port < 0 || port >= ports_) return -1;
  in_[port].channels = channels;
  return 0;
}

int CAEEffectBase::SetInSampleRate(int rate, int port) {
  if (port < 0 || port >= ports_) return -1;
  in_[port].rate = rate;
  return 0;
}

int CAEEffectBase::SetInFormat(int fmt, int port) {
  if (port < 0 || port >= ports_) return -1;
  in_[port].fmt = fmt;
  return 0;
}

StreamFormat CAEEffectBase::InFormat(int port) const {
  // An unknown port gives 0 channels and rate 0, which Valid() refuses.
  if (port < 0 || port >= ports_) return {};
  return {in_[port].channels, in_[port].rate};
}

}  // namespace QAE
