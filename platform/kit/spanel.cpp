/*
 * Keeps range, page and position for two scroll bars, cuts their room out of the client area and
 * turns mouse input into scroll codes. The mouse handlers pass through HandleBarMouse, which finds
 * the bar part with HitTestBar and calls OnScroll. OnScroll clamps and stores the position, fires
 * EventScroll, then runs ScrollUpdate at once or leaves it to a timer during a fast thumb drag.
 * The setters called by the program also clamp, but they neither fire the event nor call
 * ScrollUpdate.
 */
#include "platform/kit/spanel.h"

#include <cstdlib>

#include "platform/os/window_timers.h"

namespace SOUI {

namespace {
constexpr int kMinThumb = 16;
}

SPanel::SPanel() {
  siHor_.nPage = siVer_.nPage = 0;
}

// Switching off also clears the visible bits; switching on only permits the bars, and
// ShowScrollBar must still show them.
HRESULT SPanel::OnAttrSbEnable(const SStringW& v, BOOL loading) {
  enabledBars_ = attr::ParseBool(v) ? SSB_BOTH : SSB_NULL;
  if (!enabledBars_) visibleBars_ = SSB_NULL;
  return LayoutChanged(loading);
}

// A bar that is not enabled is masked out, and the call still returns TRUE. The client area
// depends on the visible bits, so a change needs a new layout as well as a repaint.
BOOL SPanel::ShowScrollBar(int which, BOOL show) {
  int old = visibleBars_;
  if (show) visibleBars_ |= (which & enabledBars_);
  else visibleBars_ &= ~which;
  if (old != visibleBars_) {
    RequestRelayout();
    Invalidate();
  }
  return TRUE;
}

BOOL SPanel::EnableScrollBar(int which, BOOL enable) {
  if (enable) enabledBars_ |= which;
  else {
    enabledBars_ &= ~which;
    ShowScrollBar(which, FALSE);
  }
  return TRUE;
}

// With range 0..99 and page 20 the last position is 99 - 20 + 1 = 80. A page of 0 counts as 1,
// giving 99, and a page larger than the range gives nMin.
int SPanel::GetScrollMaxPos(BOOL vertical) const {
  const SCROLLINFO& si = ScrollInfo(vertical);
  int page = static_cast<int>(si.nPage);
  return std::max(si.nMin, si.nMax - std::max(page, 1) + 1);
}

BOOL SPanel::SetScrollInfo(SCROLLINFO si, BOOL vertical) {
  SCROLLINFO& cur = vertical ? siVer_ : siHor_;
  if (si.fMask & SIF_RANGE) {
    cur.nMin = si.nMin;
    cur.nMax = std::max(si.nMin, si.nMax);
  }
  if (si.fMask & SIF_PAGE) cur.nPage = si.nPage;
  if (si.fMask & SIF_POS) cur.nPos = si.nPos;
  if (si.fMask & SIF_TRACKPOS) cur.nTrackPos = si.nTrackPos;
  // Clamping comes after all masked fields are stored, so it uses the new range and page: at
  // position 80 in 0..99, raising the page from 20 to 50 moves the position to 50. std::clamp
  // needs ordered bounds, which holds because GetScrollMaxPos is never below nMin.
  cur.nPos = std::clamp(cur.nPos, cur.nMin, GetScrollMaxPos(vertical));
  Invalidate();
  return TRUE;
}

BOOL SPanel::GetScrollInfo(SCROLLINFO* si, BOOL vertical) const {
  if (!si) return FALSE;
  *si = ScrollInfo(vertical);
  return TRUE;
}

// Returns FALSE when the clamped position equals the current one, even if the requested one
// differed.
BOOL SPanel::SetScrollPos(BOOL vertical, int pos, BOOL redraw) {
  SCROLLINFO& cur = vertical ? siVer_ : siHor_;
  pos = std::clamp(pos, cur.nMin, GetScrollMaxPos(vertical));
  if (pos == cur.nPos) return FALSE;
  cur.nPos = pos;
  if (redraw) Invalidate();
  return TRUE;
}

BOOL SPanel::SetScrollRange(BOOL vertical, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = minPos;
  si.nMax = maxPos;
  SetScrollInfo(si, vertical);
  if (redraw) Invalidate();
  return TRUE;
}

BOOL SPanel::GetScrollRange(BOOL vertical, int* minPos, int* maxPos) const {
  const SCROLLINFO& si = ScrollInfo(vertical);
  if (minPos) *minPos = si.nMin;
  if (maxPos) *maxPos = si.nMax;
  return TRUE;
}

int SPanel::GetSbWidth() const { return sbWidth_.toPixelSize(GetScale()); }
int SPanel::GetSbArrowSize() const { return sbArrow_.toPixelSize(GetScale()); }

CRect SPanel::GetClientRect() const {
  CRect rc = SWindow::GetClientRect();
  int w = GetSbWidth();
  if (HasScrollBar(TRUE)) rc.right = std::max(rc.left, rc.right - w);
  if (HasScrollBar(FALSE)) rc.bottom = std::max(rc.top, rc.bottom - w);
  return rc;
}

// Built from the already reduced client area, so each bar lies just outside it. With both bars
// shown, the corner where they meet belongs to neither.
CRect SPanel::GetScrollBarRect(BOOL vertical) const {
  if (!HasScrollBar(vertical)) return CRect();
  CRect client = GetClientRect();
  int w = GetSbWidth();
  if (vertical) return CRect(client.right, client.top, client.right + w, client.bottom);
  return CRect(client.left, client.bottom, client.right, client.bottom + w);
}

// Example without arrows: a bar of 200, range 0..99 and page 20 give a thumb of 200 * 20 / 100 =
// 40 and a travel of 160. Position 40 of at most 80 then puts it at offset 160 * 40 / 80 = 80.
CRect SPanel::GetThumbRect(BOOL vertical) const {
  CRect bar = GetScrollBarRect(vertical);
  if (bar.IsRectEmpty()) return CRect();
  const SCROLLINFO& si = ScrollInfo(vertical);
  int arrow = GetSbArrowSize();
  int len = (vertical ? bar.Height() : bar.Width()) - 2 * arrow;
  if (len <= 0) return CRect();
  int range = si.nMax - si.nMin + 1;
  int page = static_cast<int>(si.nPage);
  // A page of 0, or one covering the whole range, fills the track. The minimum length is itself
  // capped at the track length, so travel cannot become negative; the 64-bit product avoids
  // overflow on large ranges.
  int thumb = page > 0 && range > page ? std::max(std::min(kMinThumb, len), static_cast<int>(std::int64_t(len) * page / range)) : len;
  int travel = len - thumb;
  int maxPos = GetScrollMaxPos(vertical);
  int off = maxPos > si.nMin ? static_cast<int>(std::int64_t(travel) * (si.nPos - si.nMin) / (maxPos - si.nMin)) : 0;
  if (vertical) return CRect(bar.left, bar.top + arrow + off, bar.right, bar.top + arrow + off + thumb);
  return CRect(bar.left + arrow + off, bar.top, bar.left + arrow + off + thumb, bar.bottom);
}

// Leaves *vertical untouched when pt is on no bar. With an arrow size of 0 neither arrow test can
// succeed, so only page parts and the thumb are reported.
int SPanel::HitTestBar(CPoint pt, BOOL* vertical) const {
  for (BOOL v : {TRUE, FALSE}) {
    CRect bar = GetScrollBarRect(v);
    if (!bar.PtInRect(pt)) continue;
    if (vertical) *vertical = v;
    int arrow = GetSbArrowSize();
    int at = v ? pt.y - bar.top : pt.x - bar.left;
    int len = v ? bar.Height() : bar.Width();
    if (at < arrow) return SBP_LINEUP;
    if (at >= len - arrow) return SBP_LINEDOWN;
    CRect thumb = GetThumbRect(v);
    if (thumb.PtInRect(pt)) return SBP_THUMB;
    int thumbStart = v ? thumb.top : thumb.left;
    return at + (v ? bar.top : bar.left) < thumbStart ? SBP_PAGEUP : SBP_PAGEDOWN;
  }
  return SBP_NONE;
}

SWND SPanel::SwndFromPoint(CPoint pt, bool includeMsgTransparent) {
  if (!visible_ || !rect_.PtInRect(pt)) return 0;
  // The bars and the corner between them belong to the panel itself, so a child reaching under
  // them gets no hits there.
  if (HitTestBar(pt, nullptr) != SBP_NONE || !GetClientRect().PtInRect(pt)) return swnd_;
  return SWindow::SwndFromPoint(pt, includeMsgTransparent);
}

BOOL SPanel::OnScroll(BOOL vertical, UINT code, int pos) {
  SCROLLINFO& si = vertical ? siVer_ : siHor_;
  int page = std::max(1, static_cast<int>(si.nPage));
  int line = std::max(1, GetScrollLineSize(vertical));
  int newPos = si.nPos;
  switch (code) {
    case SB_LINEUP: newPos -= line; break;
    case SB_LINEDOWN: newPos += line; break;
    case SB_PAGEUP: newPos -= page; break;
    case SB_PAGEDOWN: newPos += page; break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: newPos = pos; si.nTrackPos = pos; break;
    case SB_TOP: newPos = si.nMin; break;
    case SB_BOTTOM: newPos = si.nMax; break;
    // Ends a gesture without moving: an update still waiting for the timer runs now, and the timer
    // is stopped so that it does not run twice.
    case SB_ENDSCROLL:
      if (updatePending_) {
        updatePending_ = false;
        KillTimer(kUpdateTimer);
        ScrollUpdate();
      }
      return FALSE;
    default: return FALSE;
  }
  // Also corrects SB_BOTTOM, which asks for nMax: with 0..99 and page 20 it ends at 80.
  newPos = std::clamp(newPos, si.nMin, GetScrollMaxPos(vertical));
  if (newPos == si.nPos) return FALSE;
  si.nPos = newPos;
  // Listeners run after nPos has changed but before ScrollUpdate has brought the view up to it.
  EventScroll evt(this);
  evt.nSbCode = static_cast<int>(code);
  evt.nPos = newPos;
  evt.bVertical = vertical;
  FireEvent(evt);
  // While the thumb is dragged the view follows at most every updateInterval ms.
  std::int64_t now = TimerClockNowMs();
  // With an interval of 50 and the last update at 1000, a drag step at 1020 only starts the timer.
  // Further steps inside the interval just change nPos, and the delayed update uses the latest
  // one.
  if (code == SB_THUMBTRACK && updateInterval_ > 0 && now - lastUpdateMs_ < updateInterval_) {
    if (!updatePending_) {
      updatePending_ = true;
      SetTimer(kUpdateTimer, static_cast<UINT>(updateInterval_));
    }
  } else {
    lastUpdateMs_ = now;
    ScrollUpdate();
  }
  Invalidate();
  return TRUE;
}

void SPanel::OnTimer(char id) {
  if (id != kUpdateTimer) {
    SetMsgHandled(FALSE);
    return;
  }
  // Stopped on its first tick, so each delayed update needs a new SetTimer from OnScroll.
  KillTimer(kUpdateTimer);
  if (updatePending_) {
    updatePending_ = false;
    lastUpdateMs_ = TimerClockNowMs();
    ScrollUpdate();
  }
}

BOOL SPanel::HandleBarMouse(UINT msg, CPoint pt) {
  if (msg == WM_MOUSEMOVE && dragBar_) {
    BOOL v = dragBar_ == SSB_VERT;
    const SCROLLINFO& si = ScrollInfo(v);
    CRect bar = GetScrollBarRect(v);
    CRect thumb = GetThumbRect(v);
    // The free track left after thumb and arrows. The position is worked out from where the drag
    // began, so rounding does not add up: with travel 160 and span 80, moving 40 pixels adds 20.
    int travel = (v ? bar.Height() - thumb.Height() : bar.Width() - thumb.Width()) - 2 * GetSbArrowSize();
    int moved = v ? pt.y - dragStart_.y : pt.x - dragStart_.x;
    int span = GetScrollMaxPos(v) - si.nMin;
    int pos = dragStartPos_ + (travel > 0 ? static_cast<int>(std::int64_t(moved) * span / travel) : 0);
    OnScroll(v, SB_THUMBTRACK, std::clamp(pos, si.nMin, GetScrollMaxPos(v)));
    return TRUE;
  }
  if (msg == WM_LBUTTONUP && dragBar_) {
    BOOL v = dragBar_ == SSB_VERT;
    dragBar_ = 0;
    ReleaseCapture();
    // The position passed is the current one, so the base OnScroll just records nTrackPos;
    // SB_ENDSCROLL then runs any update still held back.
    OnScroll(v, SB_THUMBPOSITION, ScrollInfo(v).nPos);
    OnScroll(v, SB_ENDSCROLL, 0);
    return TRUE;
  }
  if (msg != WM_LBUTTONDOWN) return FALSE;
  BOOL v = FALSE;
  int part = HitTestBar(pt, &v);
  switch (part) {
    case SBP_NONE: return FALSE;
    case SBP_LINEUP: OnScroll(v, SB_LINEUP, 0); break;
    case SBP_LINEDOWN: OnScroll(v, SB_LINEDOWN, 0); break;
    case SBP_PAGEUP: OnScroll(v, SB_PAGEUP, 0); break;
    case SBP_PAGEDOWN: OnScroll(v, SB_PAGEDOWN, 0); break;
    case SBP_THUMB:
      dragBar_ = v ? SSB_VERT : SSB_HORZ;
      dragStart_ = pt;
      dragStartPos_ = ScrollInfo(v).nPos;
      SetCapture();
      break;
  }
  // A thumb press starts a drag, whose end is sent on button release; the other parts are complete
  // gestures already.
  if (part != SBP_THUMB) OnScroll(v, SB_ENDSCROLL, 0);
  return TRUE;
}

void SPanel::OnLButtonDown(UINT flags, CPoint pt) {
  if (HandleBarMouse(WM_LBUTTONDOWN, pt)) return;
  SWindow::OnLButtonDown(flags, pt);
}

void SPanel::OnLButtonUp(UINT flags, CPoint pt) {
  if (HandleBarMouse(WM_LBUTTONUP, pt)) return;
  SWindow::OnLButtonUp(flags, pt);
}

void SPanel::OnMouseMove(UINT flags, CPoint pt) {
  if (HandleBarMouse(WM_MOUSEMOVE, pt)) return;
  SWindow::OnMouseMove(flags, pt);
}

BOOL SPanel::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  // The vertical bar is preferred; the horizontal one is used when it alone is visible.
  BOOL vertical = HasScrollBar(TRUE) || !HasScrollBar(FALSE);
  if (!HasScrollBar(vertical)) return SWindow::OnMouseWheel(flags, delta, pt);
  wheelRest_ += delta;
  BOOL changed = FALSE;
  // One notch is 120. Three deltas of 50 add up to 150, which scrolls one line and keeps 30 for
  // later; a negative rest works the same way downwards.
  while (std::abs(wheelRest_) >= 120) {
    changed |= OnScroll(vertical, wheelRest_ > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    wheelRest_ += wheelRest_ > 0 ? -120 : 120;
  }
  OnScroll(vertical, SB_ENDSCROLL, 0);
  // If nothing moved, at the end of the range or with less than a notch collected, the base class
  // gets the message.
  return changed ? TRUE : SWindow::OnMouseWheel(flags, delta, pt);
}

void SPanel::DrawBar(IRenderTarget* rt, BOOL vertical) {
  CRect bar = GetScrollBarRect(vertical);
  if (bar.IsRectEmpty()) return;
  rt->FillSolidRect(bar, colorRail_);
  CRect thumb = GetThumbRect(vertical);
  if (thumb.IsRectEmpty()) return;
  if (ISkinObj* skin = GetSkinAtScale(sbSkinName_)) {
    skin->DrawByIndex(rt, thumb, dragBar_ ? 2 : 0);
  } else {
    thumb.DeflateRect(2, 2);
    rt->FillSolidRoundRect(thumb, CPoint(2, 2), colorThumb_);
  }
}

void SPanel::OnNcPaint(IRenderTarget* rt) {
  SWindow::OnNcPaint(rt);
  DrawBar(rt, TRUE);
  DrawBar(rt, FALSE);
  // Neither bar's rectangle covers the corner, so it is filled separately in the rail colour.
  if (HasScrollBar(TRUE) && HasScrollBar(FALSE)) {
    CRect v = GetScrollBarRect(TRUE), h = GetScrollBarRect(FALSE);
    rt->FillSolidRect(CRect(v.left, h.top, v.right, h.bottom), colorRail_);
  }
}

}  // namespace SOUI
