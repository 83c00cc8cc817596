/*
 * Stores a value and its bounds and paints the matching share of the client area, from the left
 * or, when vertical, from the bottom. Attributes are stored as they arrive, so OnPaint clamps
 * again, while SetValue and SetRange clamp and repaint at once.
 */
#include "platform/kit/sprogress.h"

namespace SOUI {

HRESULT SProgress::OnAttrMin(const SStringW& v, BOOL) {
  if (!attr::ParseInt(v, &min_)) return E_INVALIDARG;
  value_ = std::max(value_, min_);
  return S_OK;
}

HRESULT SProgress::OnAttrMax(const SStringW& v, BOOL) {
  if (!attr::ParseInt(v, &max_)) return E_INVALIDARG;
  return S_OK;
}

HRESULT SProgress::OnAttrValue(const SStringW& v, BOOL) {
  int x;
  if (!attr::ParseInt(v, &x)) return E_INVALIDARG;
  value_ = x;  // clamped on use: "min"/"max" may follow
  return S_OK;
}

BOOL SProgress::SetValue(int value) {
  // The bounds may be reversed, and std::clamp needs them in order.
  int lo = std::min(min_, max_), hi = std::max(min_, max_);
  value = std::clamp(value, lo, hi);
  if (value == value_) return TRUE;
  value_ = value;
  Invalidate();
  return TRUE;
}

void SProgress::GetRange(int* minValue, int* maxValue) const {
  if (minValue) *minValue = min_;
  if (maxValue) *maxValue = max_;
}

BOOL SProgress::SetRange(int minValue, int maxValue) {
  if (minValue == maxValue) return FALSE;  // the parts divide by the span
  min_ = minValue;
  max_ = maxValue;
  // Fits the old value into the new bounds. SetValue repaints only if the value changes, yet the
  // same value now covers a different share, hence the Invalidate below.
  SetValue(value_);
  Invalidate();
  return TRUE;
}

CSize SProgress::GetDesiredSize(int parentWidth, int parentHeight) {
  CSize sz = SWindow::GetDesiredSize(parentWidth, parentHeight);
  if (ISkinObj* bk = BkgndSkin()) {
    CSize s = bk->GetSkinSize();
    // The skin decides only the thickness across the bar, and only where no size was specified.
    if (vertical_ && !(sizeSet_[0] && size_[0].isSpecified())) sz.cx = s.cx;
    if (!vertical_ && !(sizeSet_[1] && size_[1].isSpecified())) sz.cy = s.cy;
  }
  return sz;
}

void SProgress::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  CRect rc = GetClientRect();
  if (ISkinObj* bk = BkgndSkin()) bk->DrawByIndex(rt, rc, 0);
  int span = max_ - min_;
  int v = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
  CRect pos = rc;
  // Value 25 in 0..100 fills 50 of 200 pixels. With bounds 100 and 0 both differences are
  // negative, giving 75 percent. Equal bounds, possible through attributes, skip the division and
  // leave the bar full.
  if (span != 0) {
    if (vertical_) pos.top = rc.bottom - static_cast<int>(static_cast<long long>(rc.Height()) * (v - min_) / span);
    else pos.right = rc.left + static_cast<int>(static_cast<long long>(rc.Width()) * (v - min_) / span);
  }
  if (!pos.IsRectEmpty()) {
    if (ISkinObj* ps = PosSkin()) ps->DrawByIndex(rt, pos, 0);
    else rt->FillSolidRect(pos, colorPos_);
  }
  if (showPercent_ && span != 0) {
    SStringW t;
    t.Format(L"%d%%", static_cast<int>(100LL * (v - min_) / span));
    CRect trc = rc;
    rt->DrawText(t, -1, &trc, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  AfterPaint(rt, painter);
}

}  // namespace SOUI
