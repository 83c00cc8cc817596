/*
 * Scales samples by a ratio that ApplyLiveArgs can reread between blocks, using buffer_ for the
 * result.
 */
#include "platform/effects/volume_effect.h"

#include <algorithm>
#include <cmath>

namespace QAE {

int CVolumeEffect::Prepare() {
  out_ = InFormat(0);
  if (!out_.Valid()) return -1;
  ReadRatio();
  buffer_.Resize(out_.channels, kMaxBlock);
  return 0;
}

int CVolumeEffect::ApplyLiveArgs() {
  ReadRatio();
  return 0;
}

void CVolumeEffect::ReadRatio() {
  ratio_ = arg_.GetFloat(kArgVolumeRatio, 1.0f);
  // Zero is kept, as it mutes; negative or non-finite values mean unchanged.
  if (!std::isfinite(ratio_) || ratio_ < 0) ratio_ = 1.0f;
}

void CVolumeEffect::Push(int, const float* const* data, int samples) {
  // This path skips the clamp, so input beyond full scale stays as it is.
  if (ratio_ == 1.0f) {
    Emit(data, samples);
    return;
  }
  for (int done = 0; done < samples;) {
    const int n = std::min(samples - done, kMaxBlock);
    for (int c = 0; c < out_.channels; ++c) {
      const float* src = data[c] + done;
      float* dst = buffer_[c];
      // At ratio 2, 0.7 becomes 1.4 and is stored as 1.
      for (int i = 0; i < n; ++i) dst[i] = std::clamp(src[i] * ratio_, -1.0f, 1.0f);
    }
    Emit(buffer_.CData(), n);
    done += n;
  }
}

}  // namespace QAE
