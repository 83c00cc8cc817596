/*
 * Computes and paints a slider whose fill starts at the middle of the rail. ProcessSwndMessage
 * takes WM_PAINT away from the kit slider and hands the render target to PaintCentred, which asks
 * GetCentredPartRect for each part. The value, range, drag and hover state are the base class's
 * and are only read here.
 */
#include "ui/controls/slider_bar_ex.h"

#include <algorithm>

namespace SOUI {

CRect SSliderBarEx::GetCentredPartRect(int part) const {
  CRect rc = GetClientRect();
  const int len = vertical_ ? rc.Height() : rc.Width();
  const int cross = vertical_ ? rc.Width() : rc.Height();
  const CSize tsz = ThumbSize();
  const int t = vertical_ ? tsz.cy : tsz.cx;
  const int h = t / 2;
  const int span = max_ - min_;
  // The bounds are sorted first because std::clamp needs them in order, even when min_ is above
  // max_.
  const int v = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
  // The offset of the thumb's leading edge. For -100..100, a length of 220, a thumb of 20 and the
  // value 50 it is 200 * 150 / 200 = 150. The wide product avoids overflow, and an empty range
  // gives 0 instead of a division by zero.
  const int p = span != 0 ? static_cast<int>(static_cast<long long>(len - t) * (v - min_) / span) : 0;
  int start = 0, end = 0, partCross = RailCross();
  switch (part) {
    case SC_RAIL: start = h; end = len - h; break;
    case SC_SELECT:
      start = len / 2 + (thumbInRail_ ? 0 : h);
      end = p + h;
      // Below the middle the thumb's end comes first, and the rectangle must not be inverted.
      if (end < start) std::swap(start, end);
      break;
    case SC_THUMB:
      start = p;
      end = p + t;
      partCross = std::max<int>(vertical_ ? tsz.cx : tsz.cy, RailCross());
      break;
    case SC_RAILBACK:
      start = thumbInRail_ ? 0 : h;
      end = thumbInRail_ ? len : len - h;
      break;
    default: return CRect();
  }
  const int c0 = (cross - partCross) / 2;
  if (vertical_) return CRect(rc.left + c0, rc.top + start, rc.left + c0 + partCross, rc.top + end);
  return CRect(rc.left + start, rc.top + c0, rc.left + end, rc.top + c0 + partCross);
}

BOOL SSliderBarEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_PAINT) {
    PaintCentred(reinterpret_cast<IRenderTarget*>(wParam));
    result = 0;
    return TRUE;
  }
  return SSliderBar::ProcessSwndMessage(msg, wParam, lParam, result);
}

void SSliderBarEx::PaintCentred(IRenderTarget* rt) {
  if (!rt) return;
  SPainter painter;
  BeforePaint(rt, painter);
  // Without skins the kit slider's plain colours stand in.
  CRect rail = GetCentredPartRect(SC_RAILBACK);
  if (ISkinObj* bk = BkgndSkin()) bk->DrawByIndex(rt, rail, 0);
  else rt->FillSolidRect(rail, RGBA(0xD0, 0xD0, 0xD0, 0xFF));
  if (HasFill()) {
    CRect sel = GetCentredPartRect(SC_SELECT);
    if (ISkinObj* ps = PosSkin()) ps->DrawByIndex(rt, sel, 0);
    else rt->FillSolidRect(sel, colorPos_);
  }
  CRect thumb = GetCentredPartRect(SC_THUMB);
  const int state = dragging_ ? 2 : hoverPart_ == SC_THUMB ? 1 : 0;
  // Dragging wins over hover, and a skin with fewer states uses its last one: with two states, 2
  // becomes 1.
  if (ISkinObj* ts = ThumbSkin()) ts->DrawByIndex(rt, thumb, std::min(state, ts->GetStates() - 1));
  else rt->FillSolidRoundRect(thumb, CPoint(2, 2), state ? RGBA(0x40, 0x40, 0x40, 0xFF) : RGBA(0x70, 0x70, 0x70, 0xFF));
  if (IsFocused() && IsFocusable() && drawFocusRect_) DrawFocus(rt);
  AfterPaint(rt, painter);
}

}  // namespace SOUI
