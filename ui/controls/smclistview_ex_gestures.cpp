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

// Sends one mouse message into a row. A live child recorded in m_innerCapture that belongs to this
// panel, or is the panel, gets it wherever the pointer is; otherwise the point decides through
// PanelTarget. A null panel or a disabled target gives 0 with *handled left FALSE.
LRESULT SMCListViewEx::ForwardToPanel(SItemPanel* panel, UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled) {
  if (handled) *handled = FALSE;
  if (!panel) return 0;
  const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  SWindow* target = SWindow::GetWindowFromSwnd(m_innerCapture);
  if (!target || !(target == panel || target->IsDescendant(panel))) target = PanelTarget(panel, pt);
  if (target->IsDisabled(TRUE)) return 0;
  // The handle is copied to the stack because a handler may destroy this view, after which no
  // member may be touched. The callers repeat the same check after calls that can run handlers.
  const SWND self = swnd_;
  LRESULT r = target->SSendMessage(msg, wParam, lParam, handled);
  if (!SWindow::GetWindowFromSwnd(self)) return r;  // a handler closed the window
  // An element of the row that took the mouse for itself (a pressed button)
  // keeps it through the view, which must go on seeing every gesture.
  if (ISwndContainer* c = GetContainer()) {
    SWindow* cap = c->GetCapture();
    if (cap && cap != this && cap->IsDescendant(panel)) {
      // The child's handle is kept before the view takes the capture over, so later messages still
      // reach that child. OnLeftButtonUp ends this by clearing the handle.
      m_innerCapture = cap->GetSwnd();
      SetCapture();
    }
  }
  return r;
}

// Hover is remembered as a handle, so a child destroyed between two moves is simply not found. The
// hovered panel itself counts as no child, since TrackHover already sends it its own enter and
// leave messages.
void SMCListViewEx::SetHoverChild(SWindow* w, const CPoint& pt) {
  SWND s = w && w != m_hoverPanel ? w->GetSwnd() : 0;
  if (s == m_innerHover) return;
  if (SWindow* old = SWindow::GetWindowFromSwnd(m_innerHover)) old->SSendMessage(WM_MOUSELEAVE);
  m_innerHover = s;
  // A disabled child is recorded without being told, which stops the next move from trying it
  // again.
  if (s && !w->IsDisabled(TRUE)) w->SSendMessage(WM_MOUSEHOVER, 0, PointParam(pt));
}

// Moves the hover to another row from the inside out: the old child leaves, then the old panel,
// then the new panel is entered, and last the child under the pointer.
void SMCListViewEx::TrackHover(SItemPanel* hit, const CPoint& pt) {
  if (hit != m_hoverPanel) {
    SetHoverChild(nullptr, pt);
    if (SItemPanel* old = m_hoverPanel) {
      old->SSendMessage(WM_MOUSELEAVE);
      old->Invalidate();
    }
    m_hoverPanel = hit;
    if (hit) {
      hit->SSendMessage(WM_MOUSEHOVER, 0, PointParam(pt));
      hit->Invalidate();
    }
  }
  // While a child holds the mouse, no other child is entered, so buttons passed during a press do
  // not light up.
  if (m_hoverPanel && !m_innerCapture) SetHoverChild(PanelTarget(m_hoverPanel, pt), pt);
}

void SMCListViewEx::OnMouseLeaveView() {
  SetHoverChild(nullptr, CPoint());
  if (SItemPanel* old = m_hoverPanel) {
    // Cleared before the message goes out, so a handler that comes back here finds no hovered row.
    m_hoverPanel = nullptr;
    old->SSendMessage(WM_MOUSELEAVE);
    old->Invalidate();
  }
}

// Puts the two corners in order, as the band may be pulled in any direction: anchor (50,80) and
// current (20,30) give (20,30)-(50,80).
CRect SMCListViewEx::GetBandRect() const {
  return CRect(std::min(m_bandAnchor.x, m_bandCurrent.x), std::min(m_bandAnchor.y, m_bandCurrent.y),
               std::max(m_bandAnchor.x, m_bandCurrent.x), std::max(m_bandAnchor.y, m_bandCurrent.y));
}

void SMCListViewEx::EndRubberBand() {
  m_band = false;
  m_timerRunning = false;
  m_autoScrollUp = m_autoScrollDown = false;
  KillTimer(kAutoScrollTimer);
  CRect rc = GetBandRect();
  // One pixel more on each side, as in ExtendRubberBand, so that no edge line of the band stays on
  // screen.
  rc.InflateRect(1, 1);
  InvalidateRect(rc);
  if (adapter_) GetAdapter()->EndRangeSelect();
}

// Runs each message through fixed stages: scroll bar check, row under the pointer, drag or band
// update, press, hover and forwarding, release. Any stage may end the message early.
void SMCListViewEx::OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
  const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  // The scroll bars are the panel's own; so is everything without an adapter.
  const bool held = m_band || m_drag || m_capturedPanel || m_innerCapture;
  if (!adapter_ || IsDraggingThumb() || (!held && HitTestBar(pt, nullptr) != SBP_NONE)) {
    if (msg == WM_MOUSEMOVE) TrackHover(nullptr, pt);
    LRESULT r = 0;
    SPanel::ProcessSwndMessage(msg, wParam, lParam, r);
    return;
  }
  SItemPanel* hit = HitTest(pt);
  // The list may have scrolled under the pointer during the move, so the row returned replaces the
  // one found before.
  if (msg == WM_MOUSEMOVE && (wParam & MK_LBUTTON)) hit = OnButtonMove(pt, hit);
  if (msg == WM_LBUTTONDOWN && !OnLeftButtonDown(wParam, pt, hit)) return;
  // Hover tracking, then the message goes into the row.
  if (!HoverAndForward(msg, wParam, lParam, pt, hit)) return;
  // Reached for WM_LBUTTONUP alone, as HoverAndForward returns false for every other message.
  OnLeftButtonUp(wParam, lParam, pt, hit);
}

SItemPanel* SMCListViewEx::OnButtonMove(const CPoint& pt, SItemPanel* hit) {
  // Time, not distance, turns a press into a drag: the first move after more than kDragDelayMs
  // starts it. m_pressTime 0 means there is no press to measure.
  if (m_pressTime && GetTickCount64() - m_pressTime > kDragDelayMs && m_canSwapItem) m_drag = true;
  if (m_band) {
    ExtendRubberBand(pt, hit);
    return hit;
  }
  if (!m_drag) return hit;
  m_dragMoved = true;
  if (!hit) return hit;
  CRect rc = hit->GetWindowRect();
  // The row's middle splits "before" from "after": for a row from 100 to 140, y 119 drops above it
  // and y 120 below.
  m_dropAbove = pt.y < (rc.top + rc.bottom) / 2;
  InvalidateRect(GetListRect());
  // A row touching the lower or upper edge scrolls the list one line, so a drag can reach rows
  // outside the view. The row must then be looked up again.
  if (rc.bottom >= GetClientRect().bottom) OnScroll(TRUE, SB_LINEDOWN, 0);
  else if (rc.top <= GetListRect().top) OnScroll(TRUE, SB_LINEUP, 0);
  return HitTest(pt);
}

// Both the old and the new rectangle are invalidated, since a shrinking band must also be wiped
// where it no longer reaches. The scroll flags start from false on each move, so coming back into
// the list stops the scrolling.
void SMCListViewEx::ExtendRubberBand(const CPoint& pt, SItemPanel* hit) {
  m_autoScrollUp = m_autoScrollDown = false;
  CRect old = GetBandRect();
  old.InflateRect(1, 1);
  InvalidateRect(old);
  m_bandCurrent = pt;
  CRect now = GetBandRect();
  now.InflateRect(1, 1);
  InvalidateRect(now);
  const CRect area = GetListRect();
  if (hit) {
    GetAdapter()->SelectRangeFromAnchor(RowOf(hit));
  } else {
    // With no row under the pointer, the row at the same height in the anchor's column is tried,
    // so a band pulled out sideways still selects.
    if (SItemPanel* p = HitTest(CPoint(m_bandAnchor.x, pt.y))) GetAdapter()->SelectRangeFromAnchor(RowOf(p));
    if (pt.y < area.top) m_autoScrollUp = true;
    else if (pt.y > area.bottom) m_autoScrollDown = true;
  }
  // Started once and left running until EndRubberBand; the flags alone decide whether a tick
  // scrolls.
  if (!m_timerRunning) {
    SetTimer(kAutoScrollTimer, kAutoScrollMs);
    m_timerRunning = true;
  }
}

// Returns true only when a band or a possible drag has begun. Shift and Ctrl presses are finished
// here and return false, so they never reach the row's children.
bool SMCListViewEx::OnLeftButtonDown(WPARAM wParam, const CPoint& pt, SItemPanel* hit) {
  const SWND self = swnd_;
  const int row = RowOf(hit);
  if (focusable_ && !IsFocused()) SetFocus();
  if (wParam & MK_SHIFT) {
    if (hit) {
      m_pressTime = PressTimeNow();
      GetAdapter()->SelectRangeFromLast(row);
      GetAdapter()->EndRangeSelect();
    }
    return false;
  }
  if (wParam & MK_CONTROL) {
    if (hit) {
      m_pressTime = PressTimeNow();
      GetAdapter()->ToggleSelection(row);
      bool selected = GetAdapter()->IsSelected(row);
      // The check state is copied from the adapter with the row's events muted, so that the change
      // is not reported as a second action by the user.
      WithEventsMuted(hit, [&] { hit->ModifyState(selected ? WndState_Check : 0, selected ? 0 : WndState_Check, FALSE); });
      hit->Invalidate();
      GetAdapter()->EndRangeSelect();
    }
    return false;
  }
  // A press on a selected row leaves the selection alone, so that several rows can be dragged
  // together. The drag itself waits for OnButtonMove.
  if (hit && m_canSwapItem && GetAdapter()->IsSelected(row)) {
    m_drag = false;
    m_dragMoved = false;
    m_pressTime = PressTimeNow();
  } else {
    if (hit) SetSel(-1);
    // Changing the selection can run a handler that closes the window, so the band is set up only
    // if the view still exists.
    if (!SWindow::GetWindowFromSwnd(self)) return false;
    m_band = true;
    m_bandAnchor = m_bandCurrent = pt;
    GetAdapter()->SelectWithAnchor(hit ? row : -1);
  }
  SetCapture();
  return true;
}

// Finds the row that must get mouse messages regardless of the pointer. m_capturedPanel comes
// first, then the visible row containing the inner capture; null when there is neither.
SItemPanel* SMCListViewEx::PanelHoldingMouse() const {
  if (m_capturedPanel) return m_capturedPanel;
  SItemPanel* holder = nullptr;
  for (const ItemInfo& it : visible_)
    if (SWindow* w = SWindow::GetWindowFromSwnd(m_innerCapture); w && w->IsDescendant(it.panel)) holder = it.panel;
  return holder;
}

bool SMCListViewEx::HoverAndForward(UINT msg, WPARAM wParam, LPARAM lParam, const CPoint& pt, SItemPanel* hit) {
  const SWND self = swnd_;
  TrackHover(hit, pt);
  // A press of any of the three buttons outside the rows clears the selection.
  if (!m_hoverPanel && (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)) {
    SetSel(-1);
    if (!SWindow::GetWindowFromSwnd(self)) return false;
  }
  if (msg == WM_LBUTTONUP) return true;
  SItemPanel* holder = PanelHoldingMouse();
  SItemPanel* to = holder ? holder : m_hoverPanel;
  // During a drag the rows get no messages, yet hover is still tracked above, because DrawGestures
  // places the drop line on m_hoverPanel.
  if (to && !m_drag) ForwardToPanel(to, msg, wParam, lParam);
  return false;
}

// Finishes the gesture before the row hears of the release: drop, then band, then the forwarded
// message. The inner capture is cleared last, because ForwardToPanel needs it to find the child
// that was pressed.
void SMCListViewEx::OnLeftButtonUp(WPARAM wParam, LPARAM lParam, const CPoint& pt, SItemPanel* hit) {
  const SWND self = swnd_;
  SItemPanel* holder = PanelHoldingMouse();
  if (!(wParam & (MK_SHIFT | MK_CONTROL))) m_pressTime = 0;
  if (m_drag && !DropDragged(lParam, pt, hit)) return;
  if (m_band) EndRubberBand();
  if (SItemPanel* to = holder ? holder : m_hoverPanel) {
    to->Invalidate();
    ForwardToPanel(to, WM_LBUTTONUP, wParam, lParam);
    if (!SWindow::GetWindowFromSwnd(self)) return;
  }
  m_innerCapture = 0;
  OnItemSetCapture(nullptr, FALSE);
}

bool SMCListViewEx::DropDragged(LPARAM lParam, const CPoint& pt, SItemPanel* hit) {
  const SWND self = swnd_;
  if (!m_dragMoved && hit) {
    // A press and release without a move is a click on the row.
    ForwardToPanel(hit, WM_LBUTTONDOWN, MK_LBUTTON, lParam);
    if (!SWindow::GetWindowFromSwnd(self)) return false;
    ForwardToPanel(hit, WM_LBUTTONUP, 0, lParam);
    if (!SWindow::GetWindowFromSwnd(self)) return false;
    hit = HitTest(pt);
  }
  // The drop position is an index between rows: over row 4 the upper half gives 4 and the lower
  // half 5. Outside the rows it is -1.
  int drop = hit ? RowOf(hit) + (m_dropAbove ? 0 : 1) : -1;
  m_drag = false;
  m_dragMoved = false;
  InvalidateRect(GetListRect());
  GetAdapter()->DropSelectionAt(drop);
  return true;
}

void SMCListViewEx::OnTimer(char id) {
  if (id != kAutoScrollTimer) {
    SPanel::OnTimer(id);
    return;
  }
  if (m_autoScrollDown) OnScroll(TRUE, SB_LINEDOWN, 0);
  if (m_autoScrollUp) OnScroll(TRUE, SB_LINEUP, 0);
}

// Keeps the selection in step when the list scrolls under a band. The pointer is read from the
// system, because a scroll started by the timer brings no mouse position.
void SMCListViewEx::FollowBandAfterScroll(bool moved, int distance) {
  if (!adapter_) return;
  POINT cp{0, 0};
  GetCursorPos(&cp);
  ScreenToClient(GetHostHwnd(), &cp);
  const CPoint cur(cp.x, cp.y);
  const CRect area = GetListRect();
  SItemPanel* p = HitTest(CPoint(m_bandAnchor.x, cur.y));
  const int first = visible_.empty() ? -1 : RowOf(visible_.front().panel);
  const int last = visible_.empty() ? -1 : RowOf(visible_.back().panel);
  if (moved) {
    // With the pointer outside the rows, the nearest end of the visible ones stands in: the first
    // when above the list, otherwise the last.
    int row = p ? RowOf(p) : cur.y < area.top ? first : last;
    GetAdapter()->SelectRangeFromAnchor(row);
    // The anchor belongs to the content, so it travels with it: after scrolling by 20, an anchor
    // at y 100 moves to 80.
    m_bandAnchor.y -= distance;
  } else if (p) {
    GetAdapter()->SelectRangeFromAnchor(RowOf(p));
  } else if (cur.y < area.top) {
    if (first >= 0) GetAdapter()->SelectRangeFromAnchor(first);
  } else {
    const std::vector<int>& sel = GetAdapter()->GetSelection();
    // A selection whose first entry is -1 is left as it is, so the last visible row is not pulled
    // in.
    if (last >= 0 && !(!sel.empty() && sel.front() == -1)) GetAdapter()->SelectRangeFromAnchor(last);
  }
  InvalidateRect(GetListRect());
}

void SMCListViewEx::DrawGestures(IRenderTarget* rt) {
  const CRect client = GetClientRect();
  if (m_band) {
    const CRect area = GetListRect();
    const CRect band = GetBandRect();
    CRect r;
    if (!r.IntersectRect(band, area)) return;
    const int a = GetAValue(m_dropBkColor);
    const int k = m_dropBkAlpha & 0xFF;
    // Scales the colour's own alpha: 200 with m_dropBkAlpha 128 gives 100. 255 is taken apart
    // because dividing by 256 would lose a little at full strength.
    const int fillAlpha = k == 255 ? a : a * k / 256;
    const COLORREF fill = (m_dropBkColor & 0x00FFFFFF) | (static_cast<COLORREF>(fillAlpha) << 24);
    rt->FillSolidRect(r, fill);
    // An edge is drawn only where the band really ends in view; a side cut off by clipping gets no
    // line, showing that the band goes on.
    if (band.top >= area.top) rt->FillSolidRect(CRect(r.left, band.top, r.right, band.top + 1), m_dropBkColor);
    if (band.bottom <= client.bottom) rt->FillSolidRect(CRect(r.left, band.bottom - 1, r.right, band.bottom), m_dropBkColor);
    if (band.left >= client.left) rt->FillSolidRect(CRect(band.left, r.top, band.left + 1, r.bottom), m_dropBkColor);
    if (band.right <= client.right) rt->FillSolidRect(CRect(band.right - 1, r.top, band.right, r.bottom), m_dropBkColor);
    return;
  }
  if (m_drag && m_hoverPanel) {
    const CRect rc = m_hoverPanel->GetWindowRect();
    const int h = std::max(0, m_dropLineHeight);
    // The line lies inside the hovered row, along its top or bottom edge, so it needs no space
    // between rows.
    CRect line = m_dropAbove ? CRect(rc.left, rc.top, rc.right, rc.top + h) : CRect(rc.left, rc.bottom - h, rc.right, rc.bottom);
    CRect r;
    if (r.IntersectRect(line, client)) rt->FillSolidRect(r, m_swapLineColor);
  }
}

}  // namespace SOUI
