#pragma once
// Mixes a background file into the stream: the file ("mix_file_name", UTF-8)
// is decoded whole when the linker starts (up to kMaxBackgroundSeconds) and
// added from "mix_start" for "mix_nmb" milliseconds of the stream, looped with
// "mix_repeat"; "mix_volume_dst" is the file's level and "mix_volume_src" the
// stream's level inside that span, both in percent.
#include <cstdint>
#include <vector>

#include "platform/effects/effect_base.h"

namespace QAE {

inline constexpr int kMaxBackgroundSeconds = 20 * 60;

class CBgMixEffect final : public CAEEffectBase {
 public:
  CBgMixEffect() : CAEEffectBase(AE_EFFECT_BGMIX) {}
  int Prepare() override;
  void Push(int port, const float* const* data, int samples) override;
  void End(int) override { EmitEnd(); }

 private:
  int Decode(const char* path);

  std::vector<std::vector<float>> background_;
  int64_t length_ = 0;  // samples per channel of the background
  int64_t position_ = 0;
  int64_t start_ = 0, span_ = 0;
  bool repeat_ = false;
  float fileLevel_ = 1.0f, streamLevel_ = 1.0f;
  CPlanes buffer_;
};

}  // namespace QAE
