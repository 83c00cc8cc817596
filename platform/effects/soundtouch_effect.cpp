/*
 * Changes the pitch or tempo of planar float audio through SoundTouch. Prepare reads the ratio and
 * sets up the processor, Push interleaves blocks of at most kMaxBlock frames into it, and Drain
 * splits the output back into planes and emits it. Both directions share interleaved_, so a block
 * must be handed to putSamples before Drain overwrites it.
 */
#include "platform/effects/soundtouch_effect.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>

#include "platform/effects/effect_libraries.h"

namespace QAE {

CSoundTouchEffect::CSoundTouchEffect(int type) : CAEEffectBase(type) {}
CSoundTouchEffect::~CSoundTouchEffect() = default;

int CSoundTouchEffect::Prepare() {
  out_ = InFormat(0);
  if (!out_.Valid()) return -1;
  const bool pitch = GetType() == AE_EFFECT_PITCH;
  float ratio = arg_.GetFloat(pitch ? kArgPitch : kArgSpeedRatio, 1.0f);
  // NaN, infinite, zero and negative ratios become 1 and so select bypass; others are limited, 25
  // to 10 for example.
  if (!std::isfinite(ratio) || ratio <= 0) ratio = 1.0f;
  ratio = std::clamp(ratio, 0.1f, 10.0f);
  bypass_ = ratio == 1.0f;
  st_.reset();
  if (bypass_) return 0;
  st_ = NewSoundTouch();
  if (!st_) return -1;
  const SoundTouchLibrary& touch = *LoadSoundTouchLibrary();
  touch.setSampleRate(st_.get(), out_.rate);
  touch.setChannels(st_.get(), out_.channels);
  if (pitch)
    touch.setPitch(st_.get(), ratio);
  else
    touch.setTempo(st_.get(), ratio);
  interleaved_.assign(size_t(kMaxBlock) * out_.channels, 0.0f);
  planes_.Resize(out_.channels, kMaxBlock);
  return 0;
}

void CSoundTouchEffect::Drain() {
  const int ch = out_.channels;
  for (;;) {
    const int got = int(st_->receiveSamples(interleaved_.data(), kMaxBlock));
    if (got <= 0) return;
    for (int c = 0; c < ch; ++c) {
      float* dst = planes_[c];
      // In stereo, frame 3 of channel 1 is element 3 * 2 + 1 = 7.
      for (int i = 0; i < got; ++i) dst[i] = interleaved_[size_t(i) * ch + c];
    }
    Emit(planes_.CData(), got);
  }
}

void CSoundTouchEffect::Push(int, const float* const* data, int samples) {
  if (bypass_) {
    Emit(data, samples);
    return;
  }
  const int ch = out_.channels;
  for (int done = 0; done < samples;) {
    const int n = std::min(samples - done, kMaxBlock);
    for (int c = 0; c < ch; ++c) {
      const float* src = data[c] + done;
      for (int i = 0; i < n; ++i) interleaved_[size_t(i) * ch + c] = src[i];
    }
    st_->putSamples(interleaved_.data(), n);
    done += n;
    Drain();
  }
}

void CSoundTouchEffect::End(int) {
  if (!bypass_) {
    // SoundTouch still holds buffered input here; it has to come out before EmitEnd.
    LoadSoundTouchLibrary()->flush(st_.get());
    Drain();
  }
  EmitEnd();
}

}  // namespace QAE
