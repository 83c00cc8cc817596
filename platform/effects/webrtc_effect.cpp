/*
 * Runs noise suppression or gain control over audio cut into 10 ms frames. Push converts to the
 * processing rate if needed, Feed collects samples in pending_ until a frame is full, and
 * ProcessFrame processes it in place, converts back and emits. Prepare must have succeeded first,
 * since it sets the frame size, the converters and one processor per channel pair.
 */
#include "platform/effects/webrtc_effect.h"

#include <algorithm>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "platform/effects/effect_libraries.h"
#include "platform/os/debug_output.h"

namespace QAE {

CWebRtcEffect::CWebRtcEffect(int type) : CAEEffectBase(type) {}
CWebRtcEffect::~CWebRtcEffect() = default;

// Enables just the one component that the effect type asks for; a nonzero result from the library
// makes Prepare fail.
int CWebRtcEffect::Configure(webrtc::AudioProcessing& apm) const {
  if (GetType() == AE_EFFECT_NOISE_SUPPRESS) {
    const int level = std::clamp(arg_.GetInt(kArgNsLevel, 2), 0, 3);
    auto* ns = apm.noise_suppression();
    if (ns->set_level(static_cast<webrtc::NoiseSuppression::Level>(level)) != 0) return -1;
    return ns->Enable(true) == 0 ? 0 : -1;
  }
  // Analog control needs a microphone volume to drive; without one the
  // adaptive digital mode is the closest.
  const int type = arg_.GetInt(kArgAgcType, 1);
  auto* agc = apm.gain_control();
  const auto mode = type == 2 ? webrtc::GainControl::kFixedDigital
                              : webrtc::GainControl::kAdaptiveDigital;
  if (agc->set_mode(mode) != 0) return -1;
  return agc->Enable(true) == 0 ? 0 : -1;
}

int CWebRtcEffect::Prepare() {
  out_ = InFormat(0);
  if (!out_.Valid()) return -1;
  procRate_ = 48000;
  // Takes the lowest listed rate that is not below the input's: 44100 gives 48000, while 96000
  // matches none and keeps the 48000 set above.
  for (int native : {8000, 16000, 32000, 48000})
    if (out_.rate <= native) {
      procRate_ = native;
      break;
    }
  resample_ = procRate_ != out_.rate;
  frame_ = procRate_ / 100;
  fill_ = 0;
  pending_.Resize(out_.channels, frame_);
  if (resample_) {
    if (toProc_.Open(AV_SAMPLE_FMT_FLTP, out_.channels, out_.rate, AV_SAMPLE_FMT_FLTP,
                     out_.channels, procRate_, kMaxBlock) < 0 ||
        fromProc_.Open(AV_SAMPLE_FMT_FLTP, out_.channels, procRate_, AV_SAMPLE_FMT_FLTP,
                       out_.channels, out_.rate, frame_) < 0)
      return -1;
  }
  apms_.clear();
  const WebRtcLibrary* webRtc = LoadWebRtcLibrary();
  if (!webRtc) return -1;
  // Three channels give two processors, the second handling a single channel.
  for (int c = 0; c < out_.channels; c += 2) {
    std::unique_ptr<webrtc::AudioProcessing> apm(webRtc->create());
    if (!apm || Configure(*apm) < 0) {
      OutputDebugStringW(L"effects: WebRTC audio processing could not be set up\n");
      return -1;
    }
    apms_.push_back(std::move(apm));
  }
  return 0;
}

// The processors see the whole frame, but only the first valid samples are passed on.
void CWebRtcEffect::ProcessFrame(int valid) {
  for (size_t g = 0; g < apms_.size(); ++g) {
    const int first = int(g) * 2;
    const int count = std::min(2, out_.channels - first);
    float* const* planes = pending_.Data() + first;
    const webrtc::StreamConfig config(procRate_, count);
    apms_[g]->ProcessStream(planes, config, config, planes);
  }
  if (!resample_) {
    Emit(pending_.CData(), valid);
    return;
  }
  const int got = fromProc_.Convert(pending_.CData(), valid);
  Emit(fromProc_.OutFloat(), got);
}

void CWebRtcEffect::Feed(const float* const* data, int samples) {
  for (int done = 0; done < samples;) {
    // Never more than the room left in the frame: with frame_ 480 and fill_ 400, 200 samples go in
    // as 80, which completes a frame, and then 120.
    const int n = std::min(samples - done, frame_ - fill_);
    for (int c = 0; c < out_.channels; ++c) std::copy_n(data[c] + done, n, pending_[c] + fill_);
    fill_ += n;
    done += n;
    if (fill_ == frame_) {
      ProcessFrame(frame_);
      fill_ = 0;
    }
  }
}

void CWebRtcEffect::Push(int, const float* const* data, int samples) {
  if (!resample_) {
    Feed(data, samples);
    return;
  }
  for (int done = 0; done < samples;) {
    const int n = std::min(samples - done, kMaxBlock);
    PlaneOffset in(data, out_.channels, done);
    Feed(toProc_.OutFloat(), toProc_.Convert(in.Get(), n));
    done += n;
  }
}

// The order follows the signal path: the input converter's tail may still fill frames, the partial
// frame comes next, and the output converter is flushed last because ProcessFrame feeds it.
void CWebRtcEffect::End(int) {
  if (resample_)
    while (int got = toProc_.Flush()) Feed(toProc_.OutFloat(), got);
  if (fill_ > 0) {
    // The last partial frame is processed padded with silence; only its
    // real samples are passed on.
    pending_.Silence(fill_, frame_ - fill_);
    ProcessFrame(fill_);
    fill_ = 0;
  }
  if (resample_)
    while (int got = fromProc_.Flush()) Emit(fromProc_.OutFloat(), got);
  EmitEnd();
}

}  // namespace QAE
