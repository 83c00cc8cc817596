#pragma once
// The real device backend: the table from the PulseAudio server, streams
// through PortAudio's ALSA host API on the ALSA pulse plugin
// ("pulse:DEVICE=<name>"), so every PulseAudio endpoint can be opened by name.
#include "audio/device_backend.h"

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
};

// The ALSA device string that opens a PulseAudio endpoint.
std::string PulseAlsaDeviceString(const std::string& endpointName);
