#include "ui/controls/ctrl_audio.h"

#include <algorithm>

#include "platform/kit/shostwnd.h"
#include "platform/kit/win_api.h"
#include "platform/os/window_messages.h"
#include "platform/os/window_timers.h"

namespace SOUI {

SCtrlAudio::~SCtrlAudio() {
  Stop();
  if (!m_share) return;
  std::vector<SCtrlAudio*>& members = m_share->m_members;
  members.erase(std::remove(members.begin(), members.end(), this), members.end());
}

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
  if (m_strip) m_strip->Place(CRect(), 0);
  // The window's own picture of the waveform lags the one put from the
  // draw thread: the last picture, which stays, is painted anew.
  if (m_render.TakeShownDirectly()) Invalidate();
  m_render.ClearRing();
  m_state.store(0);
  // Nothing new is drawn while stopped: the window is not woken for it.
  const bool ticking = m_refreshTimer.load();
  StopRefresh();
  // The other waveforms' pictures that waited for this tick are shown now.
  if (ticking) ShowSharedPictures();
}

void SCtrlAudio::StopRefresh() {
  if (m_refreshTimer.exchange(false)) KillTimer(TIMER_WAVE_REFRESH);
}

void SCtrlAudio::OnPicturePublished() {
  // One request at a time: the pictures published before it is taken up are
  // shown by the same tick, as the newest of them.
  if (m_pictureAsked.exchange(true) || !m_host || !m_share) return;
  // A tick of the window is due already (another waveform's): it shows this one too.
  if (m_share->m_tickDue.exchange(true)) return;
  m_refreshTimer.store(true);
  // At the end of this turn of the clock, the same for every waveform.
  const std::int64_t now = TimerClockNowMs();
  const UINT delay = static_cast<UINT>(WAVE_FRAME_MS - (now % WAVE_FRAME_MS + WAVE_FRAME_MS) % WAVE_FRAME_MS);
  if (!SHostWnd::SetSwndTimerFromAnyThread(m_host, m_self, TIMER_WAVE_REFRESH, delay)) {
    m_refreshTimer.store(false);
    m_share->m_tickDue.store(false);
  }
}

void SCtrlAudio::OnRefreshTick() {
  StopRefresh();
  ShowSharedPictures();
  // Painted in this turn of the loop: a turn of its own for the paint would
  // cost as much again as the few columns drawn.
  UpdateWindow(m_host);
}

void SCtrlAudio::ShowSharedPictures() {
  if (!m_share) return;
  // Cleared before the pictures are looked at: one published from now on
  // asks for a tick of its own.
  m_share->m_tickDue.store(false);
  for (SCtrlAudio* wave : m_share->m_members) wave->ShowPicture();
}

void SCtrlAudio::ShowPicture() {
  // A window that cannot be seen is not repainted, and its waveform asks
  // for nothing more, nor is drawn, until it is painted again (shown,
  // restored, uncovered).
  if (!Showing()) {
    m_render.SetShowing(false);
    return;
  }
  m_render.SetShowing(true);
  // Taken up before the serial is read: a picture published from now on asks again.
  m_pictureAsked.exchange(false);
  // Pictures went onto the window past the window's own painting: the
  // shown one is not what it has, so all of it is painted.
  if (m_render.TakeShownDirectly()) {
    Invalidate();
    return;
  }
  if (m_render.ImageSerial() == m_shownSerial) return;
  WavePictureChange change;
  m_shown = m_render.TakeImage(&change, &m_shownSerial);
  // The new picture is the shown one moved left with a few columns drawn
  // anew: the window moves its pixels, and only those columns are painted.
  const CRect rc = GetClientRect();
  if (!change.whole && change.shift > 0 && ScrollsAsOne() && ScrollPixels(rc, -change.shift)) {
    InvalidateRect(CRect(rc.left, rc.top, rc.left + 1, rc.bottom));
    InvalidateRect(CRect(rc.left + change.rightFrom, rc.top, rc.right, rc.bottom));
    return;
  }
  Invalidate();
}

bool SCtrlAudio::ScrollsAsOne() const {
  // On its own solid background the picture and what is under it move together.
  const COLORREF background = GetBkgndColor();
  return background != CR_INVALID && GetAValue(background) == 255 && !GetBkgndSkin();
}

void SCtrlAudio::JoinTickShare() {
  std::vector<SWindow*> pending{GetRoot()};
  while (!pending.empty() && !m_share) {
    SWindow* window = pending.back();
    pending.pop_back();
    if (!window) continue;
    SCtrlAudio* wave = sobj_cast<SCtrlAudio>(window);
    if (wave && wave != this && wave->m_share) m_share = wave->m_share;
    for (SWindow* child = window->GetWindow(GSW_FIRSTCHILD); child; child = child->GetWindow(GSW_NEXTSIBLING))
      pending.push_back(child);
  }
  if (!m_share) m_share = std::make_shared<TickShare>();
  m_share->m_members.push_back(this);
}

void SCtrlAudio::UseAltBrush(int index) { m_render.SetPaletteColor(index, CWaveRender::kAltColor); }

int SCtrlAudio::OnData(CCaptureBlock* block) {
  const int state = m_state.load();
  if ((state & STATE_RUNNING) && !(state & STATE_PAUSED) && block) m_render.PushBlock(block);
  // Paused: what came before the pause is drawn, though no picture's worth waits.
  else if ((state & STATE_RUNNING) && (state & STATE_PAUSED)) m_render.WorkOffQueued();
  return 0;
}

void SCtrlAudio::RebuildRenderer() {
  m_render.StopThreads();
  if (!m_share) JoinTickShare();
  m_host = GetHostHwnd();
  m_self = GetSwnd();
  if (!m_strip) {
    const SHostWnd* host = SHostWnd::FromHwnd(m_host);
    if (INativeWindow* native = host ? host->GetNativeWindow() : nullptr) m_strip = native->OpenStrip();
  }
  // Placed again by the paint the new picture brings.
  if (m_strip) m_strip->Place(CRect(), 0);
  m_render.SetDirectStrip(m_strip);
  m_render.SetPublishedHandler([this] { OnPicturePublished(); });
  m_pictureAsked.store(false);
  const CRect rc = GetClientRect();
  m_render.Resize(rc.Width(), rc.Height(), m_channels, m_framesPerBuffer);
  m_render.StartThreads();
  Invalidate();
}

void SCtrlAudio::PlaceStrip() {
  if (!m_strip) return;
  const CRect rc = GetClientRect();
  const bool lend = (m_state.load() & STATE_RUNNING) && Showing() && ScrollsAsOne() && PaintsLastIn(rc);
  m_strip->Place(lend ? rc : CRect(), GetBkgndColor());
}

bool SCtrlAudio::Showing() const {
  const HWND host = GetHostHwnd();
  return IsVisible(TRUE) && host && IsWindowVisible(host) && !IsIconic(host) && !IsWindowObscured(host);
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
      if (wParam == TIMER_WAVE_REFRESH) OnRefreshTick();
      return TRUE;
    case WM_SHOWWINDOW:
      SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
      if (!wParam && m_strip) m_strip->Place(CRect(), 0);
      // Shown again (itself or what it sits in): its pictures ask to be shown again.
      if (wParam) m_pictureAsked.exchange(false);
      return TRUE;
    default:
      return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
  }
}

void SCtrlAudio::PaintWave(IRenderTarget* rt) {
  SWindow::OnPaint(rt);
  // Painted, so pictures published from now on ask to be shown again, and
  // the renderer draws the one it owes (this is how a window shown again,
  // restored or uncovered resumes).
  m_pictureAsked.exchange(false);
  m_render.SetShowing(true);
  const CRect rc = GetClientRect();
  // A paint of all of it shows the newest picture; a paint of a part, the
  // picture the rest shows (a tick moved its pixels for it).
  const CRect clip = rt->GetClipBox() & rc;
  // The rest of it may show newer pictures, put from the draw thread: the
  // newest is painted, all of it.
  const bool behind = m_render.TakeShownDirectly();
  if (behind && clip != rc) Invalidate();
  if (!m_shown || clip == rc || behind) m_shown = m_render.TakeImage(nullptr, &m_shownSerial);
  PlaceStrip();
  const WavePicture picture = m_shown;  // held while drawn: the renderer reuses it only afterwards
  cairo_surface_t* image = picture.surface.get();
  if (!image) return;
  if (rc.Width() != cairo_image_surface_get_width(image) || rc.Height() != cairo_image_surface_get_height(image))
    return;  // a picture of another size is never stretched
  SAutoRefPtr<SBitmap> bitmap;
  bitmap.Attach(new SBitmap);
  if (!bitmap->Share(image)) return;
  // The picture's columns are a ring: the display's first columns are the
  // surface's from the origin on, the rest its first ones.
  const int split = rc.left + rc.Width() - picture.origin;
  const CRect first(rc.left, rc.top, split, rc.bottom), second(split, rc.top, rc.right, rc.bottom);
  if (!(first & clip).IsRectEmpty()) rt->DrawBitmap(first, bitmap, picture.origin, 0, 255);
  if (!second.IsRectEmpty() && !(second & clip).IsRectEmpty()) rt->DrawBitmap(second, bitmap, 0, 0, 255);
}

}  // namespace SOUI
