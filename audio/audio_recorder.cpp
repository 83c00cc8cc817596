/*
 * Wires a device's data callback to a pump that queues buffers and feeds them to a sink from its
 * own thread. Start arms the pump, stores the callback in the device's request, opens the device
 * and only then starts the thread. Stop requests the stop, closes the device and joins. Both
 * threads share the pump, and the opened device's info supplies the format.
 */
#include "audio/audio_recorder.h"

#include <algorithm>
#include <cstdint>

#include "audio/audio_device_service.h"

CqAudioRecoder::CqAudioRecoder() {
  // Sized before the stream starts, so that its callback never allocates.
  m_device.SetOpenedHook([this](const CqDevInfo& opened) {
    // An opening that reports no buffer size or no input channels leaves the ring at its previous
    // block size.
    if (opened.framesPerBuffer > 0 && opened.inChannels > 0)
      m_pump.PrepareRing(static_cast<size_t>(opened.framesPerBuffer) *
                         static_cast<size_t>(opened.inChannels));
  });
}

// Stopping here, before any member is destroyed, matters because the callback uses the pump, which
// is destroyed before the device.
CqAudioRecoder::~CqAudioRecoder() { Stop(); }

int CqAudioRecoder::SetSink(IProcessCapture* sink, int key) {
  m_pump.SetSink(sink, key);
  return 0;
}

int CqAudioRecoder::SetDeviceId(const std::wstring& id) {
  m_device.ModifyInfo([&](CqDevInfo& info) { info.id = id; });
  return 0;
}

int CqAudioRecoder::SetDeviceName(const std::wstring& name) {
  m_device.ModifyInfo([&](CqDevInfo& info) { info.name = name; });
  return 0;
}

int CqAudioRecoder::Start() {
  // A second start would otherwise leave the first capture thread unjoined.
  if (m_running.load() || m_pump.ThreadRunning()) Stop();
  // Must precede the open: a stop request left by an earlier Stop would make OnData answer
  // DEV_DATA_STOP to the first buffers.
  m_pump.Arm();
  const int key = m_pump.Key();
  m_device.ModifyInfo([this, key](CqDevInfo& info) {
    info.onData = [this](void* buffer, unsigned long frames, CqSmplFmt format, int channels,
                         int rate, void* userKey) {
      return OnData(buffer, frames, format, channels, rate, userKey);
    };
    info.userKey = reinterpret_cast<void*>(static_cast<intptr_t>(key));
  });
  const int result = CqAudioDevSrv::Instance().OpenDevice(&m_device);
  if (result != 0) return result;
  // The pump calls this again during silence, so a format changed by Restart is picked up.
  m_pump.StartThread([this] { return OpenedFormat(); });
  m_running.store(true);
  return 0;
}

int CqAudioRecoder::Stop() {
  // Stopping first: a callback racing with the close answers 2.
  m_pump.RequestStop();
  CqAudioDevSrv::Instance().CloseDevice(&m_device);
  m_pump.Join();
  m_running.store(false);
  return 0;
}

void CqAudioRecoder::Restart() {
  if (CqAudioDevSrv::Instance().CloseDevice(&m_device) == 0)
    CqAudioDevSrv::Instance().OpenDevice(&m_device);
}

int CqAudioRecoder::GetChannels() const { return m_device.GetOpenedInfo().inChannels; }

int CqAudioRecoder::GetSampleRate() const { return m_device.GetOpenedInfo().sampleRate; }

CCaptureFormat CqAudioRecoder::OpenedFormat() const {
  const CqDevInfo info = m_device.GetOpenedInfo();
  int buffers = 1;
  if (info.framesPerBuffer > 0 && info.periodMs > 0) {
    const int64_t periodFrames = int64_t{info.periodMs} * info.sampleRate / 1000;
    // Rounds to the nearest whole buffer, at least 1: 25 ms at 48000 Hz is 1200 frames, so
    // 480-frame buffers give (1200 + 240) / 480 = 3.
    buffers = static_cast<int>(std::max<int64_t>(1, (periodFrames + info.framesPerBuffer / 2) / info.framesPerBuffer));
  }
  return {info.sampleRate, info.framesPerBuffer, info.inChannels, buffers};
}

int CqAudioRecoder::OnData(void* buffer, unsigned long frames, CqSmplFmt, int channels,
                           int sampleRate, void* userKey) {
  if (m_pump.Stopping()) return DEV_DATA_STOP;
  // Taken also before the device marks itself open: the stream runs from
  // its start, and its first buffer may come before the open returns.
  m_pump.Push(static_cast<const int16_t*>(buffer), static_cast<int>(frames), channels, sampleRate,
              static_cast<int>(reinterpret_cast<intptr_t>(userKey)));
  return DEV_DATA_CONTINUE;
}
