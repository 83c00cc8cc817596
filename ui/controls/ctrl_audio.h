#pragma once
// The live waveform ("audioWave"): the recent envelope of the first channel
// of its input, mirrored about a centre line, newest at the right, scrolling
// left. The input is its own capture recorder's, or the blocks a recording
// already captures (a tap), so a device is not captured twice. The owner
// sets the device or the tap, then starts, pauses (state bit 1) and stops it
// on the UI thread; the reduce and draw threads of the renderer do the work.
// The UI thread's refresh timer runs only while a new picture waits to be
// shown: the draw thread, on publishing one, starts it (the loop is woken
// only when it is due), and the tick that shows the picture stops it. A
// picture is repainted only while the window can be seen (shown, not
// minimised, not covered by other windows); one published while it cannot
// asks for nothing more, and the renderer draws nothing, until the waveform
// is painted again. The waveforms of one window share their ticks, which
// fall at the turns of a 100 ms clock: every picture published within one
// turn waits for its end, so the pictures of both waveforms are shown in
// one loop turn and one paint. A tick shows a new picture by moving the
// shown one's pixels on the window and painting only the columns drawn
// anew, where the control has a solid background of its own (colorBkgnd)
// and nothing lies over it; elsewhere it paints it all.
// Where the window lends a strip for it (X11, the window shown and
// uncovered; same conditions), the draw thread puts each picture on the
// window itself and the UI thread is not woken: the tick above is only
// what happens when the strip is not lent. The window takes the strip back
// whenever it paints over it, and each paint of the waveform places it
// again, so it is lent only while the waveform is what shows there.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_recorder.h"
#include "audio/capture_block.h"
#include "audio/capture_tap.h"
#include "platform/kit/swindow.h"
#include "ui/controls/wave_render.h"

namespace SOUI {

class SCtrlAudio : public SWindow, public IProcessCapture {
  DEF_SOBJECT(SWindow, L"audioWave")
 public:
  // The refresh timer, and the turn of the clock its ticks fall on: a new
  // picture comes about as often (two columns of 50 ms at the default block size).
  enum : int { TIMER_WAVE_REFRESH = 100, WAVE_FRAME_MS = 100 };
  enum : int { STATE_RUNNING = 1, STATE_PAUSED = 2 };

  SCtrlAudio() = default;
  ~SCtrlAudio() override;

  // Starts the recorder and the renderer; a recorder that fails to start
  // leaves everything as it was.
  void Start();
  // Stops the recorder and the renderer and zeroes the columns; the last
  // picture stays until the next rebuild.
  void Stop();
  // Blocks from `tap` instead of the own recorder (null: the own recorder
  // again); before Start. Start then needs the tap's source to be open.
  void FeedFrom(std::shared_ptr<CCaptureTap> tap) { m_feed = std::move(tap); }
  // Palette entry `index` (0..11) becomes opaque #22F2B4; before Start.
  void UseAltBrush(int index);

  // Capture thread: queued while running and not paused; always 0.
  int OnData(CCaptureBlock* block) override;

  CqAudioRecoder& GetRecorder() { return m_recorder; }
  const std::shared_ptr<CCaptureTap>& GetFeed() const { return m_feed; }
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
  // Whether the picture can be seen: this element and its host window
  // shown, not minimised, not covered.
  bool Showing() const;
  // Draw thread: a picture was published; starts the timer that shows it
  // unless it was asked for already.
  void OnPicturePublished();
  void OnRefreshTick();
  void StopRefresh();
  // The waveforms of this one's window, found when its renderer is first built.
  void JoinTickShare();
  // A tick's work for every waveform of the window: each shows its new picture.
  void ShowSharedPictures();
  void ShowPicture();
  // Lends the strip the waveform's client rectangle where it can be put
  // on from the draw thread (see above), else nothing.
  void PlaceStrip();
  // Whether its pixels can move as a whole on the screen (see ShowPicture).
  bool ScrollsAsOne() const;

  // What the waveforms of one window share: whether a tick is due (one of
  // their timers runs), and who they are.
  struct TickShare {
    std::atomic<bool> m_tickDue{false};
    std::vector<SCtrlAudio*> m_members;  // UI thread
  };

  int m_channels = 0;
  int m_framesPerBuffer = 0;
  std::atomic<int> m_state{0};
  // The picture the window shows, or is about to, and its serial: taken from
  // the renderer by the tick that shows it, or by a paint of all of it.
  WavePicture m_shown;
  std::uint64_t m_shownSerial = 0;
  // Set by the draw thread when it asks for a picture to be shown; cleared
  // by the tick (or the paint) that takes the request up.
  std::atomic<bool> m_pictureAsked{false};
  // TIMER_WAVE_REFRESH runs: started by the draw thread, stopped on the UI thread.
  std::atomic<bool> m_refreshTimer{false};
  std::shared_ptr<TickShare> m_share;  // set while the threads are stopped
  // Whose timer the draw thread starts; set while the threads are stopped.
  HWND m_host = nullptr;
  SWND m_self = 0;
  std::shared_ptr<IDirectStrip> m_strip;  // opened with the first renderer
  CWaveRender m_render;
  CqAudioRecoder m_recorder;  // after the renderer: it goes first, with its capture thread
  std::shared_ptr<CCaptureTap> m_feed;  // last: detached first
};

}  // namespace SOUI
