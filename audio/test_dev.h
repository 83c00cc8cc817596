#pragma once
// The engine behind the settings dialog's device tests.
//
// Microphone test: StartMonitor(speaker), then StartCaptureTest(microphone,
// DEV_TYPE_MIC, SOURCE_MIC). The microphone is captured, every captured block
// is played back at once on the speaker, and its peak level is posted to the
// notify window.
//
// Speaker test: PrepareClip(built-in clip, speaker), StartCaptureTest(speaker,
// DEV_TYPE_LOOPBACK, SOURCE_SYSTEM), PlayTestClip(speaker). The built-in clip
// (headerless 44100 Hz mono S16) plays on the speaker while the speaker's
// loopback is metered; when the clip has been played the engine posts
// WM_TESTDEV_DONE, and the dialog stops the test a moment later.
//
// Either test ends with Stop. All operations are called from one thread (the
// dialog's); the messages are posted from the engine's level thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_player.h"
#include "audio/audio_recorder.h"
#include "foundation/binary_signal.h"
#include "audio/block_playout.h"
#include "audio/capture_block.h"
#include "foundation/drop_backlog_ring.h"
#include "audio/ff_fifo_resample.h"
#include "audio/output_recorder.h"
#include "foundation/state_util.h"
#include "platform/os/win_types.h"

// wParam: the peak sample value of the last blocks, a signed 16-bit value
// widened with its sign; 0 when the test's level thread ends.
inline constexpr UINT WM_TESTDEV_PEAK = 12053;
// Posted when the level thread of a speaker test ends (the clip was played).
inline constexpr UINT WM_TESTDEV_DONE = 12054;

// "vezoda_st_os_<rate>_<channels>.pcm": the speaker-test clip for a device
// format; the built-in clip is the one for 44100 Hz and 1 channel.
std::wstring TestClipFileName(int sampleRate, int channels);

class CTestDev : public IProcessCapture, public CStateUtil {
 public:
  enum : int { TESTDEV_MONITOR_OPEN = 0x1 };
  enum : int { TESTDEV_IDLE = 0, TESTDEV_SPEAKER = 1, TESTDEV_MIC = 3 };
  static constexpr int kPeakBlocks = 10;  // blocks measured per WM_TESTDEV_PEAK
  static constexpr size_t kQueueCapacity = 100;
  // Device buffers (a tenth of a second each) the monitor lags at most: a
  // speaker that falls further behind drops them.
  static constexpr int kMonitorBlocks = 5;

  // The devices whose descriptions give the output format: the hub's list,
  // copied under its lock. Without one the device service's list is used.
  using DeviceListFn = std::function<std::vector<std::shared_ptr<CqAudioDev>>()>;
  // Receives what would be posted to the notify window (tests, or a caller
  // without a window).
  using NotifyFn = std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)>;

  CTestDev();
  ~CTestDev() override;
  CTestDev(const CTestDev&) = delete;
  CTestDev& operator=(const CTestDev&) = delete;

  // Finds the output device's format (an empty id: the default output) and
  // makes the clip to play: the built-in clip itself for a 44100 Hz mono
  // 16-bit device, else a copy converted to the device's rate and channels,
  // kept in the clip folder and reused. False when no copy could be made (an
  // unknown device, an unreadable clip, no clip folder): the built-in clip
  // then plays in its own format.
  bool PrepareClip(const std::wstring& builtinClipPath, const std::wstring& deviceId);
  // Opens the speaker for the microphone test; false when it cannot open.
  bool StartMonitor(const std::wstring& deviceId, const std::wstring& deviceName);
  // Starts capturing and metering; a test still running is stopped first.
  // False when the capture cannot start (the monitor is then closed too).
  bool StartCaptureTest(const std::wstring& deviceId, const std::wstring& deviceName, DevType type,
                        SourceKey key);
  // Plays the prepared clip; false when it cannot play.
  bool PlayTestClip(const std::wstring& deviceId, const std::wstring& deviceName);
  // Ends the running test; true.
  bool Stop();

  // The capture thread's block.
  int OnData(CCaptureBlock* block) override;

  // Written by the dialog; read by the level thread.
  void SetNotifyWindow(HWND hwnd) { m_notifyWindow.store(hwnd); }
  HWND GetNotifyWindow() const { return m_notifyWindow.load(); }
  void SetNotifyCallback(NotifyFn notify);
  void SetDeviceListSource(DeviceListFn source);

  std::wstring GetPreparedClipPath() const { return m_preparedClipPath; }
  int GetMode() const { return m_mode.load(); }
  CqAudioPlayer& GetPlayer() { return m_player; }
  CqAudioRecoder& GetRecorder() { return m_recorder; }
  CqAudioDev& GetMonitorDevice() { return m_monitorDevice; }

  // The state word is read and changed on several threads.
  void Set(int bits) override { m_bits.store(bits); }
  void Add(int bits) override { m_bits.fetch_or(bits); }
  void Remove(int bits) override { m_bits.fetch_and(~bits); }
  bool Has(int bits) override { return (m_bits.load() & bits) == bits; }

 private:
  struct OutputFormat {
    int channels = 0;
    int sampleRate = 0;
    int format = SMPL_FMT_S16;
  };

  std::vector<std::shared_ptr<CqAudioDev>> Devices();
  // The first listed output with this exact id; false when there is none.
  bool FindOutput(const std::wstring& id, OutputFormat& format, std::wstring* name);
  bool ConvertClip(const std::wstring& targetPath, const OutputFormat& format);
  bool CachedClipUsable(const std::wstring& path, const OutputFormat& format);
  int StopMonitor();
  void StopCapture();
  // The monitor opened a stream, first or again after a restart, and it has not started.
  void OnMonitorOpened(const CqDevInfo& opened);
  void FeedMonitor(const int16_t* samples, int frames, int channels, int sampleRate);
  int MonitorOutput(void* buffer, unsigned long frames, CqSmplFmt format, int channels,
                    int sampleRate);
  void LevelThread();
  void Notify(UINT msg, WPARAM wParam, LPARAM lParam);

  std::atomic<int> m_bits{0};
  std::atomic<int> m_mode{TESTDEV_IDLE};
  // Captured blocks for the level thread; their sample buffers go back to
  // the capture side, so queueing neither allocates nor copies.
  CDropBacklogRing<CCaptureBlock> m_queue{static_cast<int>(kQueueCapacity)};
  std::wstring m_builtinClipPath;
  std::wstring m_preparedClipPath;
  bool m_preparedIsBuiltin = true;

  CqAudioPlayer m_player;
  CqAudioRecoder m_recorder;
  std::thread m_levelThread;
  enum : int {
    STOP_REQUEST_NONE = 0,     // a test is starting
    STOP_REQUEST_RUNNING = 1,  // a capture test runs
    STOP_REQUEST_STOP = 2,     // the level thread is to end
  };
  std::atomic<int> m_stopRequest{STOP_REQUEST_NONE};
  CBinarySignal m_levelSignal;
  std::atomic<HWND> m_notifyWindow{nullptr};
  std::mutex m_notifyMutex;
  NotifyFn m_notify;
  std::mutex m_sourceMutex;
  DeviceListFn m_deviceList;

  std::mutex m_formatMutex;  // the output device's format
  OutputFormat m_output;

  // The monitor's feeding side: the stream's format and the converter into
  // it. Held by the capture thread, the dialog's and the opening thread,
  // never by the monitor's callback.
  std::mutex m_monitorMutex;
  CqStreamFormat m_monitorOut;
  int m_monitorBlockFrames = 0;  // a device buffer
  CqStreamFormat m_monitorIn;    // what the converter takes; none: make it anew
  CqFFFifoRsmpl m_monitorFifo;
  // Converted device buffers for the monitor's callback.
  CBlockPlayout m_monitorPlayout{kMonitorBlocks};
  CqAudioDev m_monitorDevice;  // last: gone first, so its callback never outlives the queue
};
