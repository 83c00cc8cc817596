#include "platform/kit/sscrollview.h"

namespace SOUI {

SScrollView::SScrollView() { clipClient_ = TRUE; }

HRESULT SScrollView::OnAttrViewSize(const SStringW& v, BOOL loading) {
  SLayoutSize s[2];
  if (!attr::ParseLayoutSize2(v, s, attr::DefaultUnit())) return E_INVALIDARG;
  viewSize_[0] = s[0];
  viewSize_[1] = s[1];
  return LayoutChanged(loading);
}

CSize SScrollView::GetViewSize() const {
  CRect rc = GetClientRect();
  int scale = GetScale();
  int w = viewSize_[0].isSpecified() ? viewSize_[0].toPixelSize(scale) : rc.Width();
  int h = viewSize_[1].isSpecified() ? viewSize_[1].toPixelSize(scale) : rc.Height();
  return CSize(w, h);
}

void SScrollView::SetViewSize(CSize size) {
  viewSize_[0] = SLayoutSize{static_cast<float>(size.cx), LayoutUnit::px};
  viewSize_[1] = SLayoutSize{static_cast<float>(size.cy), LayoutUnit::px};
  origin_ = ClampOrigin(origin_);
  RequestRelayout();
  Invalidate();
}

CPoint SScrollView::ClampOrigin(CPoint pt) const {
  CRect rc = GetClientRect();
  CSize view = GetViewSize();
  pt.x = std::clamp<int>(pt.x, 0, std::max<int>(0, view.cx - rc.Width()));
  pt.y = std::clamp<int>(pt.y, 0, std::max<int>(0, view.cy - rc.Height()));
  return pt;
}

void SScrollView::SetViewOrigin(CPoint pt) {
  pt = ClampOrigin(pt);
  if (pt == origin_) return;
  EventScrollViewOriginChanged evt(this);
  evt.ptOldOrigin = origin_;
  evt.ptNewOrigin = pt;
  origin_ = pt;
  UpdateChildrenPosition();
  Invalidate();
  FireEvent(evt);
}

CRect SScrollView::GetChildrenLayoutRect() const {
  CRect rc = GetClientRect();
  CSize view = GetViewSize();
  CRect area(rc.left - origin_.x, rc.top - origin_.y, rc.left - origin_.x + view.cx, rc.top - origin_.y + view.cy);
  area.DeflateRect(GetPadding());
  return area;
}

SWND SScrollView::SwndFromPoint(CPoint pt, bool includeMsgTransparent) {
  if (!visible_ || !rect_.PtInRect(pt)) return 0;
  if (!GetClientRect().PtInRect(pt)) return swnd_;
  return SWindow::SwndFromPoint(pt, includeMsgTransparent);
}

BOOL SScrollView::OnMouseWheel(UINT, short delta, CPoint) {
  CPoint old = origin_;
  SetViewOrigin(CPoint(origin_.x, origin_.y - delta / 120 * speed_));
  return old != origin_;
}

void SScrollView::OnNcPaint(IRenderTarget* rt) {
  SWindow::OnNcPaint(rt);
  CRect rc = GetClientRect();
  CSize view = GetViewSize();
  if (view.cy > rc.Height() && rc.Height() > 0) {
    int len = std::max(sbWidth_, rc.Height() * rc.Height() / view.cy);
    int top = rc.top + (rc.Height() - len) * origin_.y / std::max(1, view.cy - rc.Height());
    rt->FillSolidRect(CRect(rc.right - sbWidth_, top, rc.right, top + len), colorBar_);
  }
  if (view.cx > rc.Width() && rc.Width() > 0) {
    int len = std::max(sbWidth_, rc.Width() * rc.Width() / view.cx);
    int left = rc.left + (rc.Width() - len) * origin_.x / std::max(1, view.cx - rc.Width());
    rt->FillSolidRect(CRect(left, rc.bottom - sbWidth_, left + len, rc.bottom), colorBar_);
  }
}

}  // namespace SOUI
