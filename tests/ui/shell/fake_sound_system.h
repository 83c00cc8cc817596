#pragma once
// The sound system the main window's tests run on: one speaker with its
// loopback and one microphone on the fake back-end (hand-made devices for
// the hub's device list come from there too); and a stored volume.
#include <memory>

#include "audio/arg_output.h"
#include "audio/audio_device.h"
#include "platform/effects/qae.h"
#include "tests/support/fake_audio_backend.h"

inline std::shared_ptr<FakeAudioBackend> MakeSoundSystem() {
  auto backend = std::make_shared<FakeAudioBackend>();
  backend->table.rows = {OutputRow("Speakers", "spk"), TwinRow("Speakers", "spk"), MicRow("Headset", "headset")};
  backend->table.defaultOut = 0;
  backend->table.defaultIn = 2;
  return backend;
}

// "volume_ratio" of the source's volume effect.
inline void PutVolume(CArgOutput& arg, bool system, float value) {
  IAEArg* a = QAE::__gnrArg();
  a->SetFloat(QAE::kArgVolumeRatio, value);
  arg.SetEffectArg(system, AE_EFFECT_VOLUME, &a, false, true);
  QAE::__releaseArg(&a);
}
