/*
 * Opens the two audio libraries at run time and fills a table of function pointers for each. The
 * Load functions keep the outcome of a single open attempt, failure included, so a library that
 * was missing is not tried again in this process. NewSoundTouch builds on the SoundTouch table.
 */
#include "platform/effects/effect_libraries.h"

#include <SoundTouch.h>

#include <new>
#include <string>

#include "platform/os/debug_output.h"
#include "platform/os/shared_library.h"

namespace QAE {
namespace {

// The sonames of the versions the headers describe.
constexpr char kWebRtcSoname[] = "libwebrtc_audio_processing.so.1";
constexpr char kSoundTouchSoname[] = "libSoundTouch.so.1";

void SayMissing(const char* what, const SharedLibrary& library) {
  OutputDebugStringA((std::string("effects: no ") + what + ": " + library.Error() + "\n").c_str());
}

const WebRtcLibrary* OpenWebRtc() {
  // Static, because the returned table points into the library and must stay usable after this
  // call.
  static SharedLibrary library(kWebRtcSoname);
  static WebRtcLibrary functions;
  if (library.Loaded() && library.Resolve(functions.create, "_ZN6webrtc15AudioProcessing6CreateEv"))
    return &functions;
  SayMissing("noise suppression or automatic gain (WebRTC audio processing)", library);
  return nullptr;
}

const SoundTouchLibrary* OpenSoundTouch() {
  // The table is handed out only when every name resolves, so callers need not test its members
  // one by one.
  static SharedLibrary library(kSoundTouchSoname);
  static SoundTouchLibrary functions;
  // The members by their C++ names, as the compiler spells them.
  if (library.Loaded() && library.Resolve(functions.construct, "_ZN10soundtouch10SoundTouchC1Ev") &&
      library.Resolve(functions.setSampleRate, "_ZN10soundtouch10SoundTouch13setSampleRateEj") &&
      library.Resolve(functions.setChannels, "_ZN10soundtouch10SoundTouch11setChannelsEj") &&
      library.Resolve(functions.setTempo, "_ZN10soundtouch10SoundTouch8setTempoEd") &&
      library.Resolve(functions.setPitch, "_ZN10soundtouch10SoundTouch8setPitchEd") &&
      library.Resolve(functions.flush, "_ZN10soundtouch10SoundTouch5flushEv"))
    return &functions;
  SayMissing("pitch or speed change (SoundTouch)", library);
  return nullptr;
}

}  // namespace

const WebRtcLibrary* LoadWebRtcLibrary() {
  // The language runs this initialiser once even when threads arrive together, which also keeps
  // the missing-library message to one.
  static const WebRtcLibrary* library = OpenWebRtc();
  return library;
}

const SoundTouchLibrary* LoadSoundTouchLibrary() {
  static const SoundTouchLibrary* library = OpenSoundTouch();
  return library;
}

std::unique_ptr<soundtouch::SoundTouch> NewSoundTouch() {
  const SoundTouchLibrary* touch = LoadSoundTouchLibrary();
  if (!touch) return nullptr;
  // The constructor is reached only through a pointer, so raw memory is taken first and the object
  // built in it. The size comes from the header, which therefore has to match the library opened.
  void* memory = ::operator new(sizeof(soundtouch::SoundTouch));
  auto* object = static_cast<soundtouch::SoundTouch*>(memory);
  touch->construct(object);
  return std::unique_ptr<soundtouch::SoundTouch>(object);
}

}  // namespace QAE
