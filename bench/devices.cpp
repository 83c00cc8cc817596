// Prints the sound devices as the recorder sees them: every output, its
// loopback input and every microphone, with the defaults the pseudo ids pick.
#include <cstdio>

#include "audio/audio_device.h"
#include "audio/audio_device_service.h"
#include "audio/device_notifier.h"
#include "foundation/text_codec.h"

int main() {
  SetPortAudioEnvironment();  // before any thread can read the environment
  const CAudioDevicesShutdownGuard devicesShutdown;  // the last thing main does
  static const char* kTypes[] = {"microphone", "loopback", "output"};
  auto devices = CqAudioDevSrv::Instance().GetDevices();
  if (devices.empty()) std::printf("no sound devices (is a PulseAudio server running?)\n");
  for (size_t i = 0; i < devices.size(); ++i) {
    CqDevInfo info = devices[i]->GetInfo();
    const char* type = info.type >= 0 && info.type <= 2 ? kTypes[info.type] : "?";
    std::printf("%2zu  %-10s  in %d  out %d  %6d Hz  id \"%s\"  name \"%s\"\n", i, type,
                info.inChannels, info.outChannels, info.sampleRate,
                UnicodeToUtf8Str(info.id).c_str(), UnicodeToUtf8Str(info.name).c_str());
  }
  std::printf("default output:     \"%s\"\n", UnicodeToUtf8Str(GetDefaultEndpointId(0)).c_str());
  std::printf("default microphone: \"%s\"\n", UnicodeToUtf8Str(GetDefaultEndpointId(1)).c_str());
  return 0;
}
