/*
 * Plays the frames of a reference-counted animated skin with a timer that is armed anew for each
 * frame. A skin comes from the attribute, SetAniSkin or PlayGifFile; Start arms the timer, OnTimer
 * advances the frame, and Stop ends the run. Hiding the element stops playback, and showing it
 * starts it again from the current frame with a new loop count.
 */
#include "platform/kit/sgif_player.h"

namespace SOUI {

SGifPlayer::~SGifPlayer() {
  if (skin_) skin_->Release();
}

HRESULT SGifPlayer::OnAttrSkin(const SStringW& v, BOOL loading) {
  ISkinObj* skin = GetSkinAtScale(v);
  auto* ani = skin ? sobj_cast<SSkinAni>(skin) : nullptr;
  if (!ani) return E_INVALIDARG;
  SetAniSkin(ani);
  // While loading, the start is left to OnCreate.
  if (!loading) Start();
  return S_OK;
}

void SGifPlayer::SetAniSkin(SSkinAni* skin) {
  Stop();
  // The new reference is taken before the old one is dropped, so setting the same skin again
  // cannot destroy it.
  if (skin) skin->AddRef();
  if (skin_) skin_->Release();
  skin_ = skin;
  frame_ = 0;
  RequestRelayout();
  Invalidate();
}

bool SGifPlayer::PlayGifFile(const std::string& path) {
  auto* gif = new SSkinGif;
  bool ok = gif->LoadFromFile(path);
  if (ok) {
    SetAniSkin(gif);
    Start();
  }
  // SetAniSkin holds its own reference, so this drops only the local one; after a failed load
  // nothing else holds the skin.
  gif->Release();
  return ok;
}

int SGifPlayer::OnCreate(void*) {
  if (skin_) Start();
  return 0;
}

void SGifPlayer::Start() {
  if (!skin_ || skin_->GetFrameCount() < 2 || playing_) return;
  loopsDone_ = 0;
  if (!SetTimer(kFrameTimer, static_cast<UINT>(skin_->GetFrameDelay(frame_)))) return;  // not in a window yet
  playing_ = true;
  EventAnimateStart evt(this);
  FireEvent(evt);
}

void SGifPlayer::Stop() {
  if (!playing_) return;
  // Cleared before the event fires, so a handler sees a stopped player and may call Stop again
  // without effect.
  playing_ = false;
  KillTimer(kFrameTimer);
  EventAnimateStop evt(this);
  FireEvent(evt);
}

void SGifPlayer::SetCurFrame(int frame) {
  if (!skin_ || frame < 0 || frame >= skin_->GetFrameCount()) return;
  frame_ = frame;
  Invalidate();
}

void SGifPlayer::OnTimer(char id) {
  if (id != kFrameTimer || !skin_) {
    SetMsgHandled(FALSE);
    return;
  }
  KillTimer(kFrameTimer);
  int next = frame_ + 1;
  if (next >= skin_->GetFrameCount()) {
    ++loopsDone_;
    // With repeat 2 and three frames, 0 1 2 0 1 2 are shown before the stop; a negative repeat
    // never ends.
    if (repeat_ >= 0 && loopsDone_ >= repeat_) {
      Stop();  // stays on the last frame
      return;
    }
    next = 0;
  }
  frame_ = next;
  Invalidate();
  SetTimer(kFrameTimer, static_cast<UINT>(skin_->GetFrameDelay(frame_)));
}

void SGifPlayer::OnShowWindow(BOOL show, UINT) {
  if (!show) Stop();
  else if (skin_) Start();
}

CSize SGifPlayer::GetDesiredSize(int parentWidth, int parentHeight) {
  CSize sz = SWindow::GetDesiredSize(parentWidth, parentHeight);
  if (skin_) {
    CSize s = skin_->GetSkinSize();
    CRect m = GetMargin();
    if (!(sizeSet_[0] && size_[0].isSpecified())) sz.cx = s.cx + m.left + m.right;
    if (!(sizeSet_[1] && size_[1].isSpecified())) sz.cy = s.cy + m.top + m.bottom;
  }
  return sz;
}

void SGifPlayer::OnPaint(IRenderTarget* rt) {
  if (skin_) skin_->DrawByIndex(rt, GetClientRect(), frame_);
}

}  // namespace SOUI
