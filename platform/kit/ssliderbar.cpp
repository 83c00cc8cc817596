/*
 * Converts between a value and a thumb position along one axis. GetPartRect turns value_ into
 * rectangles and ValueFromPoint does the inverse; both take the bar's length minus the thumb's as
 * the travel, so they must change together. Mouse and keyboard input goes through SetValueByUser,
 * which fires the event when the stored value changed. A press sets dragging_ and dragOffset_,
 * moves use them, and the release ends the drag.
 */
#include "platform/kit/ssliderbar.h"

#include <cmath>

namespace SOUI {

namespace {
constexpr int kDefaultThumb = 10;
constexpr int kDefaultRail = 4;
}  // namespace

SSliderBar::SSliderBar() { eventSet_.addEvent(EVENTID(EventSliderPos)); }

CSize SSliderBar::ThumbSize() const {
  if (ISkinObj* s = ThumbSkin()) {
    CSize sz = s->GetSkinSize();
    if (sz.cx > 0 && sz.cy > 0) return sz;
  }
  CRect rc = GetClientRect();
  // Without a usable skin size the thumb spans the bar's full cross extent.
  return vertical_ ? CSize(rc.Width(), kDefaultThumb) : CSize(kDefaultThumb, rc.Height());
}

int SSliderBar::RailCross() const {
  if (ISkinObj* s = BkgndSkin()) {
    CSize sz = s->GetSkinSize();
    int c = vertical_ ? sz.cx : sz.cy;
    if (c > 0) return c;
  }
  return kDefaultRail;
}

CRect SSliderBar::GetPartRect(int part) const {
  CRect rc = GetClientRect();
  int len = vertical_ ? rc.Height() : rc.Width();
  int cross = vertical_ ? rc.Width() : rc.Height();
  CSize tsz = ThumbSize();
  int t = vertical_ ? tsz.cy : tsz.cx;
  int h = t / 2;
  int span = max_ - min_;
  // The range may run backwards; min_ still lies at the left or top end.
  int v = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
  // With a length of 110, a thumb of 10 and a range of 0 to 100, value 25 gives p = 100 * 25 / 100
  // = 25, so the thumb covers 25 to 35. The product is formed in 64 bits so that a large range
  // does not overflow, and an empty range puts the thumb at 0.
  int p = span != 0 ? static_cast<int>(static_cast<long long>(len - t) * (v - min_) / span) : 0;
  int start = 0, end = 0, partCross = RailCross();
  switch (part) {
    case SC_RAIL: start = h; end = len - h; break;
    // The selected part ends under the thumb's middle, at 25 + 5 = 30 in the example above.
    case SC_SELECT: start = thumbInRail_ ? 0 : h; end = p + h; break;
    case SC_THUMB:
      start = p;
      end = p + t;
      partCross = std::max<int>(vertical_ ? tsz.cx : tsz.cy, RailCross());
      break;
    case SC_RAILBACK: start = thumbInRail_ ? 0 : h; end = thumbInRail_ ? len : len - h; break;
    default: return CRect();
  }
  // A bar shorter than the thumb can put the end before the start.
  if (end < start) std::swap(start, end);
  partCross = std::min(partCross, cross);
  int c0 = (cross - partCross) / 2;
  if (vertical_) return CRect(rc.left + c0, rc.top + start, rc.left + c0 + partCross, rc.top + end);
  return CRect(rc.left + start, rc.top + c0, rc.left + end, rc.top + c0 + partCross);
}

int SSliderBar::HitTest(CPoint pt) const {
  if (GetPartRect(SC_THUMB).PtInRect(pt)) return SC_THUMB;
  // The whole client area counts as rail, including the space beside the painted strip.
  return GetClientRect().PtInRect(pt) ? SC_RAIL : SC_NONE;
}

int SSliderBar::ValueFromPoint(CPoint pt) const {
  CRect rc = GetClientRect();
  int len = vertical_ ? rc.Height() : rc.Width();
  int t = vertical_ ? ThumbSize().cy : ThumbSize().cx;
  // Taking off the grab offset gives the thumb's start, not the pointer's place: on a bar of
  // length 110 with a thumb of 10 and a range of 0 to 100, a pointer at 63 held 5 into the thumb
  // gives 58.
  int at = (vertical_ ? pt.y - rc.top : pt.x - rc.left) - dragOffset_;
  // With no room to travel there is nothing to divide by, so the result is min_.
  if (len - t <= 0) return min_;
  double v = min_ + static_cast<double>(at) * (max_ - min_) / (len - t);
  return std::clamp(static_cast<int>(std::lround(v)), std::min(min_, max_), std::max(min_, max_));
}

void SSliderBar::SetValueByUser(int value) {
  int old = value_;
  SetValue(value);
  if (value_ == old) return;
  EventSliderPos evt(this);
  evt.nPos = value_;
  FireEvent(evt);
}

void SSliderBar::OnLButtonDown(UINT, CPoint pt) {
  if (focusable_) SetFocus();
  // Capture keeps the moves and the release coming here when the pointer leaves the bar.
  SetCapture();
  CRect thumb = GetPartRect(SC_THUMB);
  int t = vertical_ ? thumb.Height() : thumb.Width();
  if (thumb.PtInRect(pt)) {
    dragOffset_ = vertical_ ? pt.y - thumb.top : pt.x - thumb.left;
  } else {
    // A click on the rail brings the thumb's middle there.
    dragOffset_ = t / 2;
    SetValueByUser(ValueFromPoint(pt));
  }
  dragging_ = TRUE;
  hoverPart_ = SC_THUMB;
  Invalidate();
}

void SSliderBar::OnMouseMove(UINT, CPoint pt) {
  if (dragging_) {
    SetValueByUser(ValueFromPoint(pt));
    return;
  }
  int part = HitTest(pt);
  if (part != hoverPart_) {
    hoverPart_ = part;
    Invalidate();
  }
}

void SSliderBar::OnLButtonUp(UINT, CPoint pt) {
  ReleaseCapture();
  if (!dragging_) return;
  dragging_ = FALSE;
  hoverPart_ = HitTest(pt);
  Invalidate();
  EventLButtonUp evt(this);
  FireEvent(evt);
}

void SSliderBar::OnMouseLeave() {
  SProgress::OnMouseLeave();
  // During a drag the thumb stays the hover part even with the pointer outside.
  if (!dragging_) hoverPart_ = SC_NONE;
  Invalidate();
}

void SSliderBar::OnKeyDown(UINT ch, UINT, UINT) {
  // A page step is a tenth of the range but at least 1: a range of 0 to 5 would otherwise give 0.
  int step = std::max(1, std::abs(max_ - min_) / 10);
  switch (ch) {
    case VK_LEFT: case VK_UP: SetValueByUser(value_ - 1); break;
    case VK_RIGHT: case VK_DOWN: SetValueByUser(value_ + 1); break;
    case VK_PRIOR: SetValueByUser(value_ - step); break;
    case VK_NEXT: SetValueByUser(value_ + step); break;
    case VK_HOME: SetValueByUser(min_); break;
    case VK_END: SetValueByUser(max_); break;
    // Other keys are marked as not handled.
    default: SetMsgHandled(FALSE);
  }
}

void SSliderBar::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  CRect rail = GetPartRect(SC_RAILBACK);
  if (ISkinObj* bk = BkgndSkin()) bk->DrawByIndex(rt, rail, 0);
  else rt->FillSolidRect(rail, RGBA(0xD0, 0xD0, 0xD0, 0xFF));
  CRect sel = GetPartRect(SC_SELECT);
  if (!sel.IsRectEmpty()) {
    if (ISkinObj* ps = PosSkin()) ps->DrawByIndex(rt, sel, 0);
    else rt->FillSolidRect(sel, colorPos_);
  }
  CRect thumb = GetPartRect(SC_THUMB);
  // Dragging outranks hover, and disabled replaces both.
  int state = dragging_ ? 2 : hoverPart_ == SC_THUMB ? 1 : 0;
  if (IsDisabled(TRUE)) state = 3;
  // The state is capped at the skin's last one, so a skin with three states shows the pushed
  // picture when disabled.
  if (ISkinObj* ts = ThumbSkin()) ts->DrawByIndex(rt, thumb, std::min(state, ts->GetStates() - 1));
  else rt->FillSolidRoundRect(thumb, CPoint(2, 2), state ? RGBA(0x40, 0x40, 0x40, 0xFF) : RGBA(0x70, 0x70, 0x70, 0xFF));
  if (IsFocused() && focusable_ && drawFocusRect_) DrawFocus(rt);
  AfterPaint(rt, painter);
}

}  // namespace SOUI
