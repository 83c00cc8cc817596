#pragma once
// The real device backend: the table from the PulseAudio server, streams
// through PortAudio's ALSA host API on the ALSA pulse plugin
// ("pulse:DEVICE=<name>"), so every PulseAudio endpoint can be opened by name.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device_backend.h"

// Every stream carries the program's name and a name of its own in the
// server (audio/pulse_stream_identity.h), and a capture stream starts at full
// level whatever a mixer restored for it.
class CPaPulseBackend : public IAudioBackend {
 public:
  PaError Initialize() override;
  PaError Terminate() override;
  DeviceTable GetTable() override;
  PaError OpenStream(const DeviceRow& row, const StreamParams& params, PaStreamCallback* callback,
                     void* userData, PaStream** stream) override;
  // Tells a missing ALSA "pulse" plug-in from other causes.
  StreamFailure DescribeFailure(const DeviceRow& row, PaError error) override;
  PaError StartStream(PaStream* stream) override;
  PaError AbortStream(PaStream* stream) override;
  PaError CloseStream(PaStream* stream) override;

 private:
  struct OpenedStream {
    bool input = false;
    std::string tag;                   // the stream's own value of kPulseStreamTagProperty
    std::vector<const void*> clients;  // the plug-in's clients made for it
  };
  std::mutex m_streamsMutex;
  std::map<PaStream*, OpenedStream> m_streams;
};

// PortAudio, once started by the first stream, stays started for the streams
// to come: starting it reads ALSA's configuration and looks for JACK and OSS
// (it lists no ALSA device: audio/alsa_pcm_listing.h), and the streams are
// opened by name, never from its list. The device shut-down ends it;
// afterwards every open starts it anew.
void ReleasePortAudio();

// The ALSA device string that opens a PulseAudio endpoint.
std::string PulseAlsaDeviceString(const std::string& endpointName);
