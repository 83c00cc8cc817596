#include "ui/controls/ctrl_audio.h"

#include "platform/kit/shostwnd.h"
#include "platform/kit/win_api.h"
#include "platform/os/window_messages.h"

namespace SOUI {

SCtrlAudio::~SCtrlAudio() { Stop(); }

void SCtrlAudio::Start() {
  if (m_feed) {
    const CCaptureTap::Format format = m_feed->GetFormat();
    if (format.channels <= 0) return;  // its source did not open: as a recorder that failed
    if (m_state.load() & STATE_RUNNING) Stop();
    m_channels = format.channels;
    m_framesPerBuffer = format.framesPerBuffer;
  } else {
    m_recorder.SetSink(this, 0);
    if (m_recorder.Start() != 0) return;
    m_channels = m_recorder.GetChannels();
    m_framesPerBuffer = m_recorder.GetDevice().GetOpenedInfo().framesPerBuffer;
  }
  RebuildRenderer();
  m_state.store(STATE_RUNNING);
  if (m_feed) m_feed->Attach(this);
}

void SCtrlAudio::Stop() {
  if (m_feed) m_feed->Detach(this);
  m_recorder.Stop();
  m_render.StopThreads();
  m_render.ClearRing();
  m_state.store(0);
  // Nothing new is drawn while stopped: the window is not woken for it.
  StopRefresh();
}

void SCtrlAudio::StopRefresh() {
  if (m_refreshTimer) KillTimer(TIMER_WAVE_REFRESH);
  m_refreshTimer = false;
}

void SCtrlAudio::OnPicturePublished() {
  // One request at a time: the pictures published before it is taken up are
  // shown by the same tick, as the newest of them.
  if (!m_pictureAsked.exchange(true) && m_host)
    ::PostMessage(m_host, UM_POST_TO_ELEMENT, static_cast<WPARAM>(m_self), static_cast<LPARAM>(UM_WAVE_PICTURE));
}

void SCtrlAudio::OnRefreshTick() {
  StopRefresh();
  // A window that cannot be seen is not repainted, and its waveform asks
  // for nothing more until it is painted again (shown, restored).
  if (!Showing()) return;
  // Taken up before the serial is read: a picture published from now on asks again.
  m_pictureAsked.exchange(false);
  if (m_render.ImageSerial() != m_paintedSerial) Invalidate();
}

void SCtrlAudio::UseAltBrush(int index) { m_render.SetPaletteColor(index, CWaveRender::kAltColor); }

int SCtrlAudio::OnData(CCaptureBlock* block) {
  const int state = m_state.load();
  if ((state & STATE_RUNNING) && !(state & STATE_PAUSED) && block) m_render.PushBlock(block);
  return 0;
}

void SCtrlAudio::RebuildRenderer() {
  m_render.StopThreads();
  m_host = GetHostHwnd();
  m_self = GetSwnd();
  m_render.SetPublishedHandler([this] { OnPicturePublished(); });
  m_pictureAsked.store(false);
  const CRect rc = GetClientRect();
  m_render.Resize(rc.Width(), rc.Height(), m_channels, m_framesPerBuffer);
  m_render.StartThreads();
  Invalidate();
}

bool SCtrlAudio::Showing() const {
  const HWND host = GetHostHwnd();
  return IsVisible(TRUE) && host && IsWindowVisible(host) && !IsIconic(host);
}

void SCtrlAudio::OnScaleChanged(int scale) {
  SWindow::OnScaleChanged(scale);
  RebuildRenderer();
}

BOOL SCtrlAudio::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_SIZE:
      SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
      if (m_state.load() & STATE_RUNNING) RebuildRenderer();
      return TRUE;
    case WM_PAINT:
      PaintWave(reinterpret_cast<IRenderTarget*>(wParam));
      return TRUE;
    case UM_WAVE_PICTURE:
      // Shown at the next tick; a request left over from before a Stop starts nothing.
      if ((m_state.load() & STATE_RUNNING) && !m_refreshTimer)
        m_refreshTimer = SetTimer(TIMER_WAVE_REFRESH, WAVE_REFRESH_MS) != FALSE;
      return TRUE;
    case WM_TIMER:
      if (wParam == TIMER_WAVE_REFRESH) OnRefreshTick();
      return TRUE;
    case WM_SHOWWINDOW:
      SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
      // Shown again (itself or what it sits in): its pictures ask to be shown again.
      if (wParam) m_pictureAsked.exchange(false);
      return TRUE;
    default:
      return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
  }
}

void SCtrlAudio::PaintWave(IRenderTarget* rt) {
  SWindow::OnPaint(rt);
  // Painted, so pictures published from now on ask to be shown again (this
  // is how a window shown again or restored resumes).
  m_pictureAsked.exchange(false);
  m_paintedSerial = m_render.ImageSerial();
  CairoSurfacePtr image = m_render.GetImage();  // held while drawn: the renderer reuses it only afterwards
  if (!image) return;
  const CRect rc = GetClientRect();
  if (rc.Width() != cairo_image_surface_get_width(image.get()) ||
      rc.Height() != cairo_image_surface_get_height(image.get()))
    return;  // a picture of another size is never stretched
  SAutoRefPtr<SBitmap> bitmap;
  bitmap.Attach(new SBitmap);
  if (bitmap->Share(image.get())) rt->DrawBitmap(rc, bitmap, 0, 0, 255);
}

}  // namespace SOUI
