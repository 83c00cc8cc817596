#pragma once
// Pitch ("st_pitch", 1.0 unchanged, 2.0 an octave up) and speed ("sox_ratio",
// 2.0 twice as fast at the same pitch) on SoundTouch. A ratio of 1.0 passes
// the samples through untouched.
#include <memory>
#include <vector>

#include "platform/effects/effect_base.h"

namespace soundtouch {
class SoundTouch;
}

namespace QAE {

class CSoundTouchEffect final : public CAEEffectBase {
 public:
  explicit CSoundTouchEffect(int type);
  ~CSoundTouchEffect() override;
  int Prepare() override;
  void Push(int port, const float* const* data, int samples) override;
  void End(int port) override;

 private:
  void Drain();

  std::unique_ptr<soundtouch::SoundTouch> st_;
  bool bypass_ = true;
  std::vector<float> interleaved_;
  CPlanes planes_;
};

}  // namespace QAE
