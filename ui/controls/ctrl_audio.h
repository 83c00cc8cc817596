#pragma once
// The live waveform ("audioWave"): the recent envelope of the first channel
// of its own capture recorder's input, mirrored about a centre line, newest
// at the right, scrolling left. The owner sets the recorder's device, then
// starts, pauses (state bit 1) and stops it on the UI thread; the reduce and
// draw threads of the renderer do the work, the UI thread only blits the
// published picture on a 10 ms timer.
#include <atomic>

#include "audio/audio_recorder.h"
#include "audio/capture_block.h"
#include "platform/kit/swindow.h"
#include "ui/controls/wave_render.h"

namespace SOUI {

class SCtrlAudio : public SWindow, public IProcessCapture {
  DEF_SOBJECT(SWindow, L"audioWave")
 public:
  enum : int { TIMER_WAVE_REFRESH = 100, WAVE_REFRESH_MS = 10 };
  enum : int { STATE_RUNNING = 1, STATE_PAUSED = 2 };

  SCtrlAudio() = default;
  ~SCtrlAudio() override;

  // Starts the recorder and the renderer; a recorder that fails to start
  // leaves everything as it was.
  void Start();
  // Stops the recorder and the renderer and zeroes the columns; the last
  // picture stays until the next rebuild.
  void Stop();
  // Palette entry `index` (0..11) becomes opaque #22F2B4; before Start.
  void UseAltBrush(int index);

  // Capture thread: queued while running and not paused; always 0.
  int OnData(CCaptureBlock* block) override;

  CqAudioRecoder& GetRecorder() { return m_recorder; }
  // Bit 0 running (Start and Stop), bit 1 paused (set and cleared by the owner).
  std::atomic<int>& State() { return m_state; }
  CWaveRender& GetRender() { return m_render; }
  int GetChannels() const { return m_channels; }
  int GetFramesPerBuffer() const { return m_framesPerBuffer; }

  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void OnScaleChanged(int scale) override;

 private:
  void RebuildRenderer();
  void PaintWave(IRenderTarget* rt);

  int m_channels = 0;
  int m_framesPerBuffer = 0;
  std::atomic<int> m_state{0};
  CWaveRender m_render;
  CqAudioRecoder m_recorder;  // after the renderer: it goes first, with its capture thread
};

}  // namespace SOUI
