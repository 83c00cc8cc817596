#pragma once
// What a device stream asks for, and what it got.
#include <functional>
#include <string>

#include "audio/sample_format.h"

enum DevType : int {
  DEV_TYPE_MIC = 0,       // a capture endpoint
  DEV_TYPE_LOOPBACK = 1,  // what an output endpoint plays (the system sound)
  DEV_TYPE_OUTPUT = 2,    // playback
};

// Called on the stream's own thread with interleaved samples; answers
// DEV_DATA_CONTINUE to go on, DEV_DATA_STOP to stop the stream.
enum DevDataAnswer : int {
  DEV_DATA_CONTINUE = 0,
  DEV_DATA_STOP = 2,
};
using DevDataCallback =
    std::function<int(void* buffer, unsigned long frames, CqSmplFmt format, int channels,
                      int sampleRate, void* userKey)>;

// Pseudo ids, stored in CqDevInfo::name in place of a device name.
inline constexpr const wchar_t* kDeviceInCaptureDefault = L"__device_in_capture_default";
inline constexpr const wchar_t* kDeviceInRenderDefault = L"__device_in_render_default";
inline constexpr const wchar_t* kDeviceOutDefault = L"__device_out_default";
// Older name of the default microphone; only the settings reader rewrites it.
inline constexpr const wchar_t* kDeviceInDefault = L"__device_in_default";

struct CqDevInfo {
  int type = DEV_TYPE_LOOPBACK;
  int fmt = SMPL_FMT_S16;
  std::wstring id;     // endpoint id (the PulseAudio sink or source name)
  std::wstring name;   // device name or a pseudo id
  int inChannels = 0;  // 0: the device's maximum
  int outChannels = 0;
  int sampleRate = 0;  // 0: the device's default rate
  int bits = 16;
  int framesPerBuffer = 0;  // 0: rate/100 for inputs, rate/10 for output
  // How long the device gathers before it hands its buffers on, at most;
  // 0 or anything below one buffer: one buffer. An input opened with a
  // longer period still calls back with buffers of framesPerBuffer, one
  // period's worth at a time: fewer wake-ups for a consumer that does not
  // need each buffer at once (a file). The opened description gives the
  // period the stream got.
  int periodMs = 0;
  void* userKey = nullptr;
  DevDataCallback onData;
};
