// The list view's mouse: plain, Shift and Ctrl clicks on the adapter's
// selection, the rubber band with its auto-scroll, dragging the selected rows
// onto another row, hover tracking and handing the mouse to the row panels.
#include "platform/kit/win_api.h"
#include "ui/controls/smclistview_ex.h"

namespace SOUI {

namespace {

LPARAM PointParam(const CPoint& pt) { return MAKELPARAM(pt.x, pt.y); }

// A press time; 0 means none, so a clock that starts at 0 still counts.
std::uint64_t PressTimeNow() { return std::max<std::uint64_t>(1, GetTickCount64()); }

}  // namespace

SWindow* SMCListViewEx::PanelTarget(SItemPanel* panel, const CPoint& pt) const {
  if (!panel) return nullptr;
  SWindow* w = SWindow::GetWindowFromSwnd(panel->SwndFromPoint(pt));
  return w ? w : panel;
}

LRESULT SMCListViewEx::ForwardToPanel(SItemPanel* panel, UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled) {
  if (handled) *handled = FALSE;
  if (!panel) return 0;
  const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  SWindow* target = SWindow::GetWindowFromSwnd(innerCapture_);
  if (!target || !(target == panel || target->IsDescendant(panel))) target = PanelTarget(panel, pt);
  if (target->IsDisabled(TRUE)) return 0;
  const SWND self = swnd_;
  LRESULT r = target->SSendMessage(msg, wParam, lParam, handled);
  if (!SWindow::GetWindowFromSwnd(self)) return r;  // a handler closed the window
  // An element of the row that took the mouse for itself (a pressed button)
  // keeps it through the view, which must go on seeing every gesture.
  if (ISwndContainer* c = GetContainer()) {
    SWindow* cap = c->GetCapture();
    if (cap && cap != this && cap->IsDescendant(panel)) {
      innerCapture_ = cap->GetSwnd();
      SetCapture();
    }
  }
  return r;
}

void SMCListViewEx::SetHoverChild(SWindow* w, const CPoint& pt) {
  SWND s = w && w != hoverPanel_ ? w->GetSwnd() : 0;
  if (s == innerHover_) return;
  if (SWindow* old = SWindow::GetWindowFromSwnd(innerHover_)) old->SSendMessage(WM_MOUSELEAVE);
  innerHover_ = s;
  if (s && !w->IsDisabled(TRUE)) w->SSendMessage(WM_MOUSEHOVER, 0, PointParam(pt));
}

void SMCListViewEx::TrackHover(SItemPanel* hit, const CPoint& pt) {
  if (hit != hoverPanel_) {
    SetHoverChild(nullptr, pt);
    if (SItemPanel* old = hoverPanel_) {
      old->SSendMessage(WM_MOUSELEAVE);
      old->Invalidate();
    }
    hoverPanel_ = hit;
    if (hit) {
      hit->SSendMessage(WM_MOUSEHOVER, 0, PointParam(pt));
      hit->Invalidate();
    }
  }
  if (hoverPanel_ && !innerCapture_) SetHoverChild(PanelTarget(hoverPanel_, pt), pt);
}

void SMCListViewEx::OnMouseLeaveView() {
  SetHoverChild(nullptr, CPoint());
  if (SItemPanel* old = hoverPanel_) {
    hoverPanel_ = nullptr;
    old->SSendMessage(WM_MOUSELEAVE);
    old->Invalidate();
  }
}

CRect SMCListViewEx::GetBandRect() const {
  return CRect(std::min(bandAnchor_.x, bandCurrent_.x), std::min(bandAnchor_.y, bandCurrent_.y),
               std::max(bandAnchor_.x, bandCurrent_.x), std::max(bandAnchor_.y, bandCurrent_.y));
}

void SMCListViewEx::EndRubberBand() {
  band_ = false;
  timerRunning_ = false;
  autoScrollUp_ = autoScrollDown_ = false;
  KillTimer(kAutoScrollTimer);
  CRect rc = GetBandRect();
  rc.InflateRect(1, 1);
  InvalidateRect(rc);
  if (adapter_) GetAdapter()->EndRangeSelect();
}

void SMCListViewEx::OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
  const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  // The scroll bars are the panel's own; so is everything without an adapter.
  const bool held = band_ || drag_ || capturedPanel_ || innerCapture_;
  if (!adapter_ || IsDraggingThumb() || (!held && HitTestBar(pt, nullptr) != SBP_NONE)) {
    if (msg == WM_MOUSEMOVE) TrackHover(nullptr, pt);
    LRESULT r = 0;
    SPanel::ProcessSwndMessage(msg, wParam, lParam, r);
    return;
  }
  const SWND self = swnd_;
  SItemPanel* hit = HitTest(pt);
  const int row = RowOf(hit);

  if (msg == WM_MOUSEMOVE && (wParam & MK_LBUTTON)) {
    if (pressTime_ && GetTickCount64() - pressTime_ > kDragDelayMs && canSwapItem_) drag_ = true;
    if (band_) {
      autoScrollUp_ = autoScrollDown_ = false;
      CRect old = GetBandRect();
      old.InflateRect(1, 1);
      InvalidateRect(old);
      bandCurrent_ = pt;
      CRect now = GetBandRect();
      now.InflateRect(1, 1);
      InvalidateRect(now);
      const CRect area = GetListRect();
      if (hit) {
        GetAdapter()->SelectRangeFromAnchor(row);
      } else {
        if (SItemPanel* p = HitTest(CPoint(bandAnchor_.x, pt.y))) GetAdapter()->SelectRangeFromAnchor(RowOf(p));
        if (pt.y < area.top) autoScrollUp_ = true;
        else if (pt.y > area.bottom) autoScrollDown_ = true;
      }
      if (!timerRunning_) {
        SetTimer(kAutoScrollTimer, kAutoScrollMs);
        timerRunning_ = true;
      }
    } else if (drag_) {
      dragMoved_ = true;
      if (hit) {
        CRect rc = hit->GetWindowRect();
        dropAbove_ = pt.y < (rc.top + rc.bottom) / 2;
        InvalidateRect(GetListRect());
        if (rc.bottom >= GetClientRect().bottom) OnScroll(TRUE, SB_LINEDOWN, 0);
        else if (rc.top <= GetListRect().top) OnScroll(TRUE, SB_LINEUP, 0);
        hit = HitTest(pt);
      }
    }
  }

  if (msg == WM_LBUTTONDOWN) {
    if (focusable_ && !IsFocused()) SetFocus();
    if (wParam & MK_SHIFT) {
      if (hit) {
        pressTime_ = PressTimeNow();
        GetAdapter()->SelectRangeFromLast(row);
        GetAdapter()->EndRangeSelect();
      }
      return;
    }
    if (wParam & MK_CONTROL) {
      if (hit) {
        pressTime_ = PressTimeNow();
        GetAdapter()->ToggleSelection(row);
        bool selected = GetAdapter()->IsSelected(row);
        WithEventsMuted(hit, [&] { hit->ModifyState(selected ? WndState_Check : 0, selected ? 0 : WndState_Check, FALSE); });
        hit->Invalidate();
        GetAdapter()->EndRangeSelect();
      }
      return;
    }
    if (hit && canSwapItem_ && GetAdapter()->IsSelected(row)) {
      drag_ = false;
      dragMoved_ = false;
      pressTime_ = PressTimeNow();
    } else {
      if (hit) SetSel(-1);
      if (!SWindow::GetWindowFromSwnd(self)) return;
      band_ = true;
      bandAnchor_ = bandCurrent_ = pt;
      GetAdapter()->SelectWithAnchor(hit ? row : -1);
    }
    SetCapture();
  }

  // Hover tracking, then the message goes into the row.
  TrackHover(hit, pt);
  if (!hoverPanel_ && (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)) {
    SetSel(-1);
    if (!SWindow::GetWindowFromSwnd(self)) return;
  }
  SItemPanel* holder = capturedPanel_;
  if (!holder)
    for (const ItemInfo& it : visible_)
      if (SWindow* w = SWindow::GetWindowFromSwnd(innerCapture_); w && w->IsDescendant(it.panel)) holder = it.panel;
  if (msg != WM_LBUTTONUP) {
    SItemPanel* to = holder ? holder : hoverPanel_;
    if (to && !drag_) ForwardToPanel(to, msg, wParam, lParam);
    return;
  }

  if (!(wParam & (MK_SHIFT | MK_CONTROL))) pressTime_ = 0;
  if (drag_) {
    if (!dragMoved_ && hit) {
      ForwardToPanel(hit, WM_LBUTTONDOWN, MK_LBUTTON, lParam);
      if (!SWindow::GetWindowFromSwnd(self)) return;
      ForwardToPanel(hit, WM_LBUTTONUP, 0, lParam);
      if (!SWindow::GetWindowFromSwnd(self)) return;
      hit = HitTest(pt);
    }
    int drop = hit ? RowOf(hit) + (dropAbove_ ? 0 : 1) : -1;
    drag_ = false;
    dragMoved_ = false;
    InvalidateRect(GetListRect());
    GetAdapter()->DropSelectionAt(drop);
  }
  if (band_) EndRubberBand();
  if (SItemPanel* to = holder ? holder : hoverPanel_) {
    to->Invalidate();
    ForwardToPanel(to, WM_LBUTTONUP, wParam, lParam);
    if (!SWindow::GetWindowFromSwnd(self)) return;
  }
  innerCapture_ = 0;
  OnItemSetCapture(nullptr, FALSE);
}

void SMCListViewEx::OnTimer(char id) {
  if (id != kAutoScrollTimer) {
    SPanel::OnTimer(id);
    return;
  }
  if (autoScrollDown_) OnScroll(TRUE, SB_LINEDOWN, 0);
  if (autoScrollUp_) OnScroll(TRUE, SB_LINEUP, 0);
}

void SMCListViewEx::FollowBandAfterScroll(bool moved, int distance) {
  if (!adapter_) return;
  POINT cp{0, 0};
  GetCursorPos(&cp);
  ScreenToClient(GetHostHwnd(), &cp);
  const CPoint cur(cp.x, cp.y);
  const CRect area = GetListRect();
  SItemPanel* p = HitTest(CPoint(bandAnchor_.x, cur.y));
  const int first = visible_.empty() ? -1 : RowOf(visible_.front().panel);
  const int last = visible_.empty() ? -1 : RowOf(visible_.back().panel);
  if (moved) {
    int row = p ? RowOf(p) : cur.y < area.top ? first : last;
    GetAdapter()->SelectRangeFromAnchor(row);
    bandAnchor_.y -= distance;
  } else if (p) {
    GetAdapter()->SelectRangeFromAnchor(RowOf(p));
  } else if (cur.y < area.top) {
    if (first >= 0) GetAdapter()->SelectRangeFromAnchor(first);
  } else {
    const std::vector<int>& sel = GetAdapter()->GetSelection();
    if (last >= 0 && !(!sel.empty() && sel.front() == -1)) GetAdapter()->SelectRangeFromAnchor(last);
  }
  InvalidateRect(GetListRect());
}

void SMCListViewEx::DrawGestures(IRenderTarget* rt) {
  const CRect client = GetClientRect();
  if (band_) {
    const CRect area = GetListRect();
    const CRect band = GetBandRect();
    CRect r;
    if (!r.IntersectRect(band, area)) return;
    const int a = GetAValue(dropBkColor_);
    const int k = dropBkAlpha_ & 0xFF;
    const int fillAlpha = k == 255 ? a : a * k / 256;
    const COLORREF fill = (dropBkColor_ & 0x00FFFFFF) | (static_cast<COLORREF>(fillAlpha) << 24);
    rt->FillSolidRect(r, fill);
    if (band.top >= area.top) rt->FillSolidRect(CRect(r.left, band.top, r.right, band.top + 1), dropBkColor_);
    if (band.bottom <= client.bottom) rt->FillSolidRect(CRect(r.left, band.bottom - 1, r.right, band.bottom), dropBkColor_);
    if (band.left >= client.left) rt->FillSolidRect(CRect(band.left, r.top, band.left + 1, r.bottom), dropBkColor_);
    if (band.right <= client.right) rt->FillSolidRect(CRect(band.right - 1, r.top, band.right, r.bottom), dropBkColor_);
    return;
  }
  if (drag_ && hoverPanel_) {
    const CRect rc = hoverPanel_->GetWindowRect();
    const int h = std::max(0, dropLineHeight_);
    CRect line = dropAbove_ ? CRect(rc.left, rc.top, rc.right, rc.top + h) : CRect(rc.left, rc.bottom - h, rc.right, rc.bottom);
    CRect r;
    if (r.IntersectRect(line, client)) rt->FillSolidRect(r, swapLineColor_);
  }
}

}  // namespace SOUI
