#pragma once
// Joins input ports 0 and 1: each is converted to the output rate and channel
// count ("mixmem_Outsmpl", "mixmem_Outchnl"; the sample format
// "mixmem_Outfmt" is applied by the linker's output) and the two are summed
// with saturation. Output follows the slower port; a port that runs ahead by
// more than a few seconds loses its oldest samples, which keeps latency bounded.
#include <array>

#include "platform/effects/effect_base.h"
#include "platform/effects/sample_converter.h"

namespace QAE {

class CMixerEffect final : public CAEEffectBase {
 public:
  CMixerEffect() : CAEEffectBase(AE_EFFECT_MIXER, 2) {}
  ~CMixerEffect() override;
  // The linker names the ports it feeds; output waits for all of them.
  void UsePort(int port) { used_[port & 1] = true; }
  bool PortUsed(int port) const { return used_[port & 1]; }
  int Prepare() override;
  void Push(int port, const float* const* data, int samples) override;
  void End(int port) override;

 private:
  void Queue(int port, const float* const* data, int samples);
  void MixReady(bool draining);
  void FreeFifos();

  std::array<bool, 2> used_{};
  std::array<bool, 2> ended_{};
  std::array<CSampleConverter, 2> convert_;
  std::array<ff::AudioFifoPtr, 2> fifo_;
  int fifoCapacity_ = 0;
  CPlanes a_, b_;
};

}  // namespace QAE
