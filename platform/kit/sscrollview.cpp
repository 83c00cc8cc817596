/*
 * Lays children out on a view that may be larger than the client and shows it from origin_. A
 * layout pass first settles the bars, view size and origin in UpdateScrollBar, then lets the panel
 * place the children in GetChildrenLayoutRect, which is shifted by the origin. Scrolling and
 * SetViewOrigin end in ApplyOrigin, which moves children without measuring again. The origin and
 * the bars' nPos describe the same position and must change together.
 */
#include "platform/kit/sscrollview.h"

#include <algorithm>

namespace SOUI {

SScrollView::SScrollView() {
  clipClient_ = TRUE;
  scrollSpeed_ = 40;
}

HRESULT SScrollView::OnAttrViewSize(const SStringW& v, BOOL loading) {
  SLayoutSize s[2];
  if (!attr::ParseLayoutSize2(v, s, attr::DefaultUnit())) return E_INVALIDARG;
  viewSpec_[0] = s[0];
  viewSpec_[1] = s[1];
  return LayoutChanged(loading);
}

HRESULT SScrollView::OnAttrSbWid(const SStringW& v, BOOL loading) {
  // Naming SPanel keeps the call out of this class's attribute map, whose "sbWid" entry would lead
  // straight back here.
  HRESULT hr = SPanel::SetAttribute(L"sbWid", v, loading);
  if (hr == S_OK || hr == S_FALSE) LayoutChanged(loading);
  return hr;
}

void SScrollView::SetViewSize(CSize size) {
  viewSpec_[0] = SLayoutSize{static_cast<float>(std::max<int>(0, size.cx)), LayoutUnit::px};
  viewSpec_[1] = SLayoutSize{static_cast<float>(std::max<int>(0, size.cy)), LayoutUnit::px};
  UpdateChildrenPosition();
}

// An absolute layout extends to the farthest right and bottom edges of its visible children. A box
// layout adds sizes and margins along its main axis and takes the largest across it: three
// children 20 high with a gap of 5 need 3 * 20 + 2 * 5 = 70.
CSize SScrollView::MeasureContent(CSize area) {
  CSize extent;
  if (layoutKind_ == LayoutKind::absolute) {
    CRect within(0, 0, area.cx, area.cy), prev;
    bool hasPrev = false;
    for (SWindow* c : children_) {
      if (!c->IsVisible()) continue;
      CRect rc = CalcChildPosRect(c, within, prev, hasPrev);
      extent.cx = std::max<int>(extent.cx, rc.right);
      extent.cy = std::max<int>(extent.cy, rc.bottom);
      // The next child is placed with this rectangle as its predecessor; hidden children were
      // skipped and do not take that role.
      prev = rc;
      hasPrev = true;
    }
    return extent;
  }
  bool vertical = layoutKind_ == LayoutKind::vbox;
  int gap = interval_.toPixelSize(GetScale());
  int mainSum = 0, crossMax = 0, count = 0;
  for (SWindow* c : children_) {
    if (!c->IsVisible()) continue;
    CSize d = c->GetDesiredSize(area.cx, area.cy);
    CRect e = c->GetExtend();
    mainSum += vertical ? d.cy + e.top + e.bottom : d.cx + e.left + e.right;
    crossMax = std::max<int>(crossMax, vertical ? d.cx + e.left + e.right : d.cy + e.top + e.bottom);
    ++count;
  }
  if (count) mainSum += gap * (count - 1);
  return vertical ? CSize(crossMax, mainSum) : CSize(mainSum, crossMax);
}

CSize SScrollView::CalcViewSize(const CRect& client) {
  int scale = GetScale();
  CRect pad = GetPadding();
  CSize content;
  bool measured = false;
  CSize view;
  for (int axis = 0; axis < 2; ++axis) {
    const SLayoutSize& s = viewSpec_[axis];
    int clientExtent = axis ? client.Height() : client.Width();
    int v;
    if (s.isSpecified()) {
      v = s.toPixelSize(scale);
    } else if (s.isMatchParent()) {
      v = clientExtent;
    } else {
      // Both axes may need the content, but one measurement gives both extents.
      if (!measured) {
        content = MeasureContent(CSize(std::max<int>(0, client.Width() - pad.left - pad.right),
                                       std::max<int>(0, client.Height() - pad.top - pad.bottom)));
        measured = true;
      }
      // The view fills at least the client: with a client of 200 and padding of 20 in total,
      // content of 150 gives 200 and content of 300 gives 320.
      v = std::max<int>(clientExtent, axis ? content.cy + pad.top + pad.bottom : content.cx + pad.left + pad.right);
    }
    (axis ? view.cy : view.cx) = v;
  }
  return view;
}

CPoint SScrollView::ClampOrigin(CPoint pt) const {
  CRect rc = GetClientRect();
  // A view of 500 in a client of 200 allows origins 0 to 300; a view that fits allows only 0.
  pt.x = std::clamp<int>(pt.x, 0, std::max<int>(0, view_.cx - rc.Width()));
  pt.y = std::clamp<int>(pt.y, 0, std::max<int>(0, view_.cy - rc.Height()));
  return pt;
}

bool SScrollView::UpdateScrollBar(CPoint* oldOrigin) {
  // A bar takes room from the client, which can make the other one needed;
  // bars are only added, so this settles within three rounds.
  CRect full = SWindow::GetClientRect();
  int sb = GetSbWidth();
  // The search starts without bars on each layout, so bars no longer needed disappear.
  int bars = SSB_NULL;
  for (;;) {
    CRect rc = full;
    if (bars & SSB_VERT) rc.right = std::max(rc.left, rc.right - sb);
    if (bars & SSB_HORZ) rc.bottom = std::max(rc.top, rc.bottom - sb);
    view_ = CalcViewSize(rc);
    int need = bars;
    // With a 100x100 client, bars 10 wide and a fixed view of 95x150, the first round adds the
    // vertical bar. That leaves a width of 90, so the second round adds the horizontal one.
    if (view_.cy > rc.Height()) need |= SSB_VERT;
    if (view_.cx > rc.Width()) need |= SSB_HORZ;
    need &= enabledBars_;
    if (need == bars) break;
    bars = need;
  }
  if (visibleBars_ != bars) Invalidate();
  // Stored before GetClientRect is called again, so that the ranges below are computed for the
  // chosen bars.
  visibleBars_ = bars;
  CRect client = GetClientRect();
  siHor_.nMin = siVer_.nMin = 0;
  // nMax is the last pixel, not the size: a view of 500 gives 499, and with a page of 200 the last
  // position is 499 - 200 + 1 = 300.
  siHor_.nMax = std::max<int>(0, std::max<int>(view_.cx, client.Width()) - 1);
  siVer_.nMax = std::max<int>(0, std::max<int>(view_.cy, client.Height()) - 1);
  siHor_.nPage = static_cast<UINT>(client.Width());
  siVer_.nPage = static_cast<UINT>(client.Height());
  CPoint clamped = ClampOrigin(origin_);
  *oldOrigin = origin_;
  origin_ = clamped;
  siHor_.nPos = origin_.x;
  siVer_.nPos = origin_.y;
  return *oldOrigin != origin_;
}

void SScrollView::UpdateChildrenPosition() {
  CPoint old;
  bool moved = UpdateScrollBar(&old);
  SPanel::UpdateChildrenPosition();
  Invalidate();
  // Fired after the children have been placed, so a handler finds them at the new origin.
  if (moved) {
    EventScrollViewOriginChanged evt(this);
    evt.ptOldOrigin = old;
    evt.ptNewOrigin = origin_;
    FireEvent(evt);
  }
}

CRect SScrollView::GetChildrenLayoutRect() const {
  CRect rc = GetClientRect();
  // The area has the view's size, not the client's: with the client's top at 10, an origin of 50
  // and a view height of 500, it runs from -40 to 460.
  CRect area(rc.left - origin_.x, rc.top - origin_.y, rc.left - origin_.x + view_.cx, rc.top - origin_.y + view_.cy);
  area.DeflateRect(GetPadding());
  // Padding larger than the view collapses the area to zero size instead of inverting it.
  if (area.right < area.left) area.right = area.left;
  if (area.bottom < area.top) area.bottom = area.top;
  return area;
}

// Expects a position already in range: SetViewOrigin clamps first, and OnScroll passes the bar's
// own position.
void SScrollView::ApplyOrigin(CPoint pt) {
  EventScrollViewOriginChanged evt(this);
  evt.ptOldOrigin = origin_;
  evt.ptNewOrigin = pt;
  origin_ = pt;
  siHor_.nPos = pt.x;
  siVer_.nPos = pt.y;
  SPanel::UpdateChildrenPosition();  // the view's size is unchanged: only the offset
  Invalidate();
  FireEvent(evt);
}

void SScrollView::SetViewOrigin(CPoint pt) {
  pt = ClampOrigin(pt);
  if (pt != origin_) ApplyOrigin(pt);
}

void SScrollView::EnsureVisible(const CRect& rc) {
  // How far the view moves to bring [from, to) into [lo, hi): nothing when
  // it is inside, else so far that its far end shows, but never past its start.
  auto shift = [](int lo, int hi, int from, int to) {
    // For a window of 0 to 100, an element at 80 to 130 gives 30. One at 80 to 250 would give 150,
    // which pushes its start out, so the result drops to 80. One at -20 to 10 gives -20.
    int d = to > hi ? to - hi : 0;
    if (from - d < lo) d = from - lo;
    return d;
  };
  const CRect client = GetClientRect();
  SetViewOrigin(CPoint(origin_.x + shift(client.left, client.right, rc.left, rc.right),
                       origin_.y + shift(client.top, client.bottom, rc.top, rc.bottom)));
}

BOOL SScrollView::OnScroll(BOOL vertical, UINT code, int pos) {
  // The panel moves the bar first; the origin then follows the position it settled on.
  BOOL changed = SPanel::OnScroll(vertical, code, pos);
  if (changed) {
    CPoint pt = origin_;
    (vertical ? pt.y : pt.x) = GetScrollPos(vertical);
    if (pt != origin_) ApplyOrigin(pt);
  }
  return changed;
}

}  // namespace SOUI
