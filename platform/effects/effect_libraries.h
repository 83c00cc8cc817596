#pragma once
// WebRTC audio processing and SoundTouch are opened when an effect that needs
// them is first prepared, not linked: most starts and most recordings use
// neither, and linked they are mapped and relocated at every start. Their
// types come from their headers; the few functions called by name come from
// one table each (WebRTC's processor is otherwise used through its virtual
// members). Missing, a library is said once in the debug output and its
// effects do not prepare.
#include <memory>

namespace webrtc {
class AudioProcessing;
}
namespace soundtouch {
class SoundTouch;
}

namespace QAE {

struct WebRtcLibrary {
  webrtc::AudioProcessing* (*create)() = nullptr;  // AudioProcessing::Create()
};
// The library, opened on the first call (from any thread); null without it.
const WebRtcLibrary* LoadWebRtcLibrary();

// SoundTouch's non-virtual members, each taking the object first.
struct SoundTouchLibrary {
  void (*construct)(soundtouch::SoundTouch*) = nullptr;
  void (*setSampleRate)(soundtouch::SoundTouch*, unsigned) = nullptr;
  void (*setChannels)(soundtouch::SoundTouch*, unsigned) = nullptr;
  void (*setTempo)(soundtouch::SoundTouch*, double) = nullptr;
  void (*setPitch)(soundtouch::SoundTouch*, double) = nullptr;
  void (*flush)(soundtouch::SoundTouch*) = nullptr;
};
// The library, opened on the first call (from any thread); null without it.
const SoundTouchLibrary* LoadSoundTouchLibrary();
// A new processor, made by the library; null without it. Deleting it runs
// the library's own (virtual) destructor.
std::unique_ptr<soundtouch::SoundTouch> NewSoundTouch();

}  // namespace QAE
