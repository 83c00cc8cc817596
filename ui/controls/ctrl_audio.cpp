#include "ui/controls/ctrl_audio.h"

#include <algorithm>
#include <vector>

#include "platform/kit/win_api.h"

namespace SOUI {

namespace {

// The running waveforms, in the order they started (UI thread only).
std::vector<SCtrlAudio*>& RunningWaves() {
  static std::vector<SCtrlAudio*>* running = new std::vector<SCtrlAudio*>;
  return *running;
}

}  // namespace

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
  JoinRefresh();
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
  LeaveRefresh();
}

void SCtrlAudio::JoinRefresh() {
  std::vector<SCtrlAudio*>& running = RunningWaves();
  if (std::find(running.begin(), running.end(), this) != running.end()) return;
  const bool ticking = std::any_of(running.begin(), running.end(), [this](const SCtrlAudio* wave) {
    return wave->m_timerOwner && wave->GetContainer() == GetContainer();
  });
  running.push_back(this);
  if (!ticking) m_timerOwner = SetTimer(TIMER_WAVE_REFRESH, WAVE_REFRESH_MS) != FALSE;
}

void SCtrlAudio::LeaveRefresh() {
  std::vector<SCtrlAudio*>& running = RunningWaves();
  running.erase(std::remove(running.begin(), running.end(), this), running.end());
  KillTimer(TIMER_WAVE_REFRESH);
  if (!m_timerOwner) return;
  m_timerOwner = false;
  for (SCtrlAudio* wave : running) {
    if (wave->GetContainer() != GetContainer()) continue;
    wave->m_timerOwner = wave->SetTimer(TIMER_WAVE_REFRESH, WAVE_REFRESH_MS) != FALSE;
    break;
  }
}

void SCtrlAudio::RefreshIfNew() {
  if (m_render.ImageSerial() != m_paintedSerial && Showing()) Invalidate();
}

void SCtrlAudio::UseAltBrush(int index) { m_render.SetPaletteColor(index, CWaveRender::kAltColor); }

int SCtrlAudio::OnData(CCaptureBlock* block) {
  const int state = m_state.load();
  if ((state & STATE_RUNNING) && !(state & STATE_PAUSED) && block) m_render.PushBlock(block);
  return 0;
}

void SCtrlAudio::RebuildRenderer() {
  m_render.StopThreads();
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
    case WM_TIMER:
      // A tick costs nothing unless there is a new picture to show; the
      // timer's owner looks at the other waveforms of its window too.
      RefreshIfNew();
      if (m_timerOwner)
        for (SCtrlAudio* wave : RunningWaves())
          if (wave != this && wave->GetContainer() == GetContainer()) wave->RefreshIfNew();
      return TRUE;
    default:
      return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
  }
}

void SCtrlAudio::PaintWave(IRenderTarget* rt) {
  SWindow::OnPaint(rt);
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
