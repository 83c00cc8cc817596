#pragma once
// PortAudio's ALSA host API lists devices by opening every PCM that ALSA's
// configuration defines, for capture and for playback: each pulse one is a
// connection to the sound server, the jack one a JACK client and its
// database, the a52 one FFmpeg's codec library, and every other plug-in's
// library is loaded and unloaded again. The device layer opens its streams
// by an ALSA device string and never reads that list.
#include <vector>

#include "platform/portaudio/portaudio_library.h"

// While one lives, ALSA's global configuration defines no PCM that opens:
// PortAudio started meanwhile lists none and opens none. The definitions
// come back, every one, when it goes. Made and ended on the thread that
// starts PortAudio, while no other thread opens an ALSA device.
class CAlsaPcmListingOff {
 public:
  CAlsaPcmListingOff();
  ~CAlsaPcmListingOff();
  CAlsaPcmListingOff(const CAlsaPcmListingOff&) = delete;
  CAlsaPcmListingOff& operator=(const CAlsaPcmListingOff&) = delete;

 private:
  snd_config_t* m_top = nullptr;  // a reference: the tree lives while it is held
  snd_config_t* m_pcms = nullptr;
  snd_config_t* m_standIn = nullptr;
  std::vector<snd_config_t*> m_hidden;
};
