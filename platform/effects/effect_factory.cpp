// Makes the library's effects and linkers.
#include "platform/effects/bgmix_effect.h"
#include "platform/effects/linker.h"
#include "platform/effects/mixer_effect.h"
#include "platform/effects/soundtouch_effect.h"
#include "platform/effects/volume_effect.h"
#include "platform/effects/webrtc_effect.h"

namespace QAE {

// The caller owns the new effect; an unknown type gives null. Speed and pitch share one class, as
// do noise suppression and gain control, so those constructors are passed the type to tell them
// apart.
IAEEffect* __gnrEffect(int type) {
  switch (type) {
    case AE_EFFECT_BGMIX: return new CBgMixEffect();
    case AE_EFFECT_SPEED:
    case AE_EFFECT_PITCH: return new CSoundTouchEffect(type);
    case AE_EFFECT_VOLUME: return new CVolumeEffect();
    case AE_EFFECT_NOISE_SUPPRESS:
    case AE_EFFECT_AGC: return new CWebRtcEffect(type);
    case AE_EFFECT_MIXER: return new CMixerEffect();
    default: return nullptr;
  }
}

IAELinker* __gnrLinker() { return new CAELinker(); }
IAELinkerFfmpeg* __gnrLinkerFfmpeg() { return new CAELinkerFfmpeg(); }

// Clears the caller's pointer after deleting, so releasing through the same pointer again does
// nothing.
void __releaseLinker(IAELinker** linker) {
  if (!linker) return;
  delete *linker;
  *linker = nullptr;
}

void __releaseLinker(IAELinkerFfmpeg** linker) {
  if (!linker) return;
  delete *linker;
  *linker = nullptr;
}

}  // namespace QAE
