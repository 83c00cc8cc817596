#include "ui/controls/ctrl_audio.h"

#include "ui/controls/round_bitmap.h"

namespace SOUI {

SCtrlAudio::~SCtrlAudio() { Stop(); }

void SCtrlAudio::Start() {
  m_recorder.SetSink(this, 0);
  if (m_recorder.Start() != 0) return;
  m_channels = m_recorder.GetChannels();
  m_framesPerBuffer = m_recorder.GetDevice().GetOpenedInfo().framesPerBuffer;
  RebuildRenderer();
  SetTimer(TIMER_WAVE_REFRESH, WAVE_REFRESH_MS);
  m_state.store(STATE_RUNNING);
}

void SCtrlAudio::Stop() {
  m_recorder.Stop();
  m_render.StopThreads();
  m_render.ClearRing();
  m_state.store(0);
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
      Invalidate();
      return TRUE;
    default:
      return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
  }
}

void SCtrlAudio::PaintWave(IRenderTarget* rt) {
  SWindow::OnPaint(rt);
  CairoSurfacePtr image = m_render.GetImage();
  if (!image) return;
  SBitmap* bitmap = GdipToKitBitmap(image.get());
  if (!bitmap) return;
  const CRect rc = GetClientRect();
  if (rc.Width() == bitmap->Width() && rc.Height() == bitmap->Height()) rt->DrawBitmap(rc, bitmap, 0, 0, 255);
  bitmap->Release();
}

}  // namespace SOUI
