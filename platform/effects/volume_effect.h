#pragma once
// Gain by "volume_ratio" (1.0 unchanged, 0 mute), saturating at full scale.
#include "platform/effects/effect_base.h"

namespace QAE {

class CVolumeEffect final : public CAEEffectBase {
 public:
  CVolumeEffect() : CAEEffectBase(AE_EFFECT_VOLUME) {}
  int Prepare() override;
  // A new ratio takes effect from the next samples on.
  int ApplyLiveArgs() override;
  void Push(int port, const float* const* data, int samples) override;
  void End(int) override { EmitEnd(); }

 private:
  void ReadRatio();

  float ratio_ = 1.0f;
  CPlanes buffer_;
};

}  // namespace QAE
