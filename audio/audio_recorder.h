#pragma once
// Records one input source (a microphone or the loopback of an output): the
// device's buffers are queued on the stream thread and handed to a sink by
// the recorder's own capture thread, with silence at the device's pace while
// the device delivers nothing (a loopback delivers nothing while nothing
// plays; an input that opened without a stream never delivers).
#include <atomic>
#include <cstdint>
#include <string>

#include "audio/audio_device.h"
#include "audio/capture_pump.h"

class CqAudioRecoder {
 public:
  CqAudioRecoder();
  virtual ~CqAudioRecoder();
  CqAudioRecoder(const CqAudioRecoder&) = delete;
  CqAudioRecoder& operator=(const CqAudioRecoder&) = delete;

  // `key` is the device callback's user key and is stamped on every block.
  int SetSink(IProcessCapture* sink, int key);
  int SetDeviceId(const std::wstring& id);
  int SetDeviceName(const std::wstring& name);
  // The owner sets the request's type (DEV_TYPE_LOOPBACK or DEV_TYPE_MIC)
  // through GetDevice().ModifyInfo, and reads GetDevice().opened.
  CqAudioDev& GetDevice() { return m_device; }

  // Opens the device and starts the capture thread; 0, or the open error
  // (then no thread runs). A capture still running is stopped first.
  int Start();
  int Stop();  // 0
  // Closes the device and opens it again when the close answered 0; the
  // capture thread keeps running.
  void Restart();
  bool IsRunning() const { return m_running.load(); }

  // Of the opened stream; 0 while nothing is open.
  int GetChannels() const;
  int GetSampleRate() const;
  // How many blocks the device hands on at a time (1 while nothing is open).
  int BuffersPerPeriod() const { return OpenedFormat().buffersPerPeriod; }
  // When the first frame handed on since the last Start was captured, on
  // the steady clock (ns); 0 before the first block.
  int64_t FirstFrameNs() const { return m_pump.FirstFrameNs(); }
  // How much audio the device hands on at once, lately (ns; 0 before a buffer).
  int64_t DeliveryNs() const { return m_pump.DeliveryNs(); }

  // The device's data callback (the device's stream thread): reads the
  // clock once, takes no lock and allocates nothing.
  virtual int OnData(void* buffer, unsigned long frames, CqSmplFmt format, int channels,
                     int sampleRate, void* userKey);

  // Blocks the device delivered that were lost because the capture thread
  // fell a whole queue behind, since the recorder was made.
  int64_t DroppedBlocks() const { return m_pump.DroppedBlocks(); }
  // Buffers the device delivered since the last Start; silence handed on in
  // their place, and whether that is going on now (the device went quiet).
  int64_t DeviceBuffers() const { return m_pump.DeviceBuffers(); }
  bool Silent() const { return m_pump.Silent(); }
  int64_t SilentNs() const { return m_pump.SilentNs(); }

 private:
  CCaptureFormat OpenedFormat() const;

  std::atomic<bool> m_running{false};
  CqAudioDev m_device;
  CCapturePump m_pump;  // after the device: its thread ends before the device goes
};
