#pragma once
// Noise suppression ("webrtc_ns_level", 0 low to 3 very high) and automatic
// gain control ("agc_type": 1 adaptive digital, 2 fixed digital) on WebRTC
// audio processing. It works on 10 ms frames at 8, 16, 32 or 48 kHz: input is
// re-blocked (and resampled to the next such rate when needed), so latency
// stays at one frame plus the resampler's delay. Channels are processed in
// pairs.
#include <memory>
#include <vector>

#include "platform/effects/effect_base.h"
#include "platform/effects/sample_converter.h"

namespace webrtc {
class AudioProcessing;
}

namespace QAE {

class CWebRtcEffect final : public CAEEffectBase {
 public:
  explicit CWebRtcEffect(int type);
  ~CWebRtcEffect() override;
  int Prepare() override;
  void Push(int port, const float* const* data, int samples) override;
  void End(int port) override;

 private:
  void Feed(const float* const* data, int samples);
  void ProcessFrame(int valid);
  int Configure(webrtc::AudioProcessing& apm) const;

  int procRate_ = 0;
  int frame_ = 0;
  int fill_ = 0;
  bool resample_ = false;
  CSampleConverter toProc_, fromProc_;
  CPlanes pending_;
  std::vector<std::unique_ptr<webrtc::AudioProcessing>> apms_;
};

}  // namespace QAE
