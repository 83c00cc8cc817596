/*
 * Runs a multi-column list whose row panels are placed, painted and fed with input by the view
 * itself. The header's total width and the locator's total height drive UpdateScrollBar; the
 * scroll positions then place the header and, through GetItemRect, the rows. Changes of data, size
 * or scroll position end in UpdateVisibleItems, whose hooks such as ApplyRowState and
 * OnPanelRecycled keep the hover, capture and check states in step with panels that are reused.
 * The current row is sel_, while the adapter keeps the selection, and SetSel updates both.
 * CreateChildren must have found a header before columns can be laid out.
 */
#include "ui/controls/smclistview_ex.h"

#include <algorithm>

#include "platform/kit/xml_util.h"

namespace SOUI {

namespace {
// The state bits ApplyRowState clears before it sets a row's own, so a reused panel keeps none of
// these from its former row.
constexpr DWORD kAllStates = 0xFF;
}  // namespace

// ---------------------------------------------------------------- life

void SMCListViewEx::OnDestroy() {
  KillTimer(kAutoScrollTimer);
  m_timerRunning = false;
  // The panels are not children of the view, so they are destroyed explicitly before the base
  // class finishes.
  DestroyAllPanels();
  SPanel::OnDestroy();
}

// ---------------------------------------------------------------- attributes

HRESULT SMCListViewEx::OnAttrColorSwapLine(const SStringW& v, BOOL) {
  if (v.IsEmpty()) return E_FAIL;
  // Parsed into a local first, so an unreadable colour leaves the present one in place.
  COLORREF c;
  if (!attr::ParseColor(v, &c)) return E_INVALIDARG;
  m_swapLineColor = c;
  return S_FALSE;
}

HRESULT SMCListViewEx::OnAttrColorDropBk(const SStringW& v, BOOL) {
  if (v.IsEmpty()) return E_FAIL;
  COLORREF c;
  if (!attr::ParseColor(v, &c)) return E_INVALIDARG;
  m_dropBkColor = c;
  return S_FALSE;
}

HRESULT SMCListViewEx::OnAttrHScrollShow(const SStringW& v, BOOL loading) {
  m_hscrollAllowed = attr::ParseBool(v) ? 1 : 0;
  // While the attributes are still loading, only the setting is stored.
  if (!loading) UpdateScrollBar();
  return S_FALSE;
}

HRESULT SMCListViewEx::OnAttrVScrollShow(const SStringW& v, BOOL loading) {
  m_vscrollAllowed = attr::ParseBool(v) ? 1 : 0;
  if (!loading) UpdateScrollBar();
  return S_FALSE;
}

// ---------------------------------------------------------------- creation

BOOL SMCListViewEx::CreateChildren(pugi::xml_node node) {
  // Looked up and marked before the base class goes through the child nodes, then turned into the
  // row template once the children exist.
  pugi::xml_node tmpl = ChildNoCase(node, "template");
  if (tmpl) MarkXmlNodeConsumed(tmpl);
  if (!SPanel::CreateChildren(node)) return FALSE;
  if (tmpl) InitTemplate(tmpl);
  m_header = nullptr;
  for (SWindow* c : children_) {
    if (c->IsClass(SHeaderCtrl::GetClassName())) {
      m_header = static_cast<SHeaderCtrl*>(c);
      break;
    }
  }
  if (!m_header) return FALSE;
  SStringW pos;
  // The header is pinned to the top over the full width; with a height of 30 pixels the text is
  // "0,0,-0,30".
  pos.Format(L"0,0,-0,%d", GetHeaderHeight());
  m_header->SetAttribute(L"pos", pos, FALSE);
  m_header->subscribeEvent<EventHeaderItemChanging>(Subscriber(&SMCListViewEx::OnHeaderSizeChanging, this));
  m_header->subscribeEvent<EventHeaderItemSwap>(Subscriber(&SMCListViewEx::OnHeaderSizeChanging, this));
  m_header->subscribeEvent<EventHeaderClick>(Subscriber(&SMCListViewEx::OnHeaderClick, this));
  return TRUE;
}

// ---------------------------------------------------------------- adapter

bool SMCListViewEx::SetAdapter(IMcAdapterEx* adapter) {
  if (!BindAdapter(adapter)) return false;
  if (!adapter_) {
    sel_ = -1;
    UpdateScrollBar();
    Invalidate();
    return true;
  }
  // A current row beyond the new data is dropped without firing a selection event.
  if (sel_ >= adapter_->GetCount()) sel_ = -1;
  UpdateRowsGeometry();
  UpdateVisibleItems();
  Invalidate();
  return true;
}

void SMCListViewEx::OnItemDataChanged(int) { OnDataSetChanged(); }

// Two passes, because bars and header depend on each other. The first decides the bars, moving the
// header to the resulting client width may refit its columns, and the second measures the new
// total width.
void SMCListViewEx::UpdateRowsGeometry() {
  UpdateScrollBar();
  UpdateHeaderCtrl();
  UpdateScrollBar();
}

// ---------------------------------------------------------------- panels

void SMCListViewEx::OnPanelCreated(SItemPanel* panel) {
  panel->SetContainer(GetContainer());
  panel->SetOwner(this);
}

void SMCListViewEx::OnPanelShown(SItemPanel* panel, bool) { panel->SetVisible(TRUE, FALSE); }

void SMCListViewEx::OnPanelRecycled(SItemPanel* panel) {
  // The focus must leave the panel before it is hidden and reused for another row.
  ClearPanelFocus(panel);
  if (m_capturedPanel == panel) m_capturedPanel = nullptr;
  panel->SetVisible(FALSE, FALSE);
}

void SMCListViewEx::OnPanelFilled(SItemPanel* panel) { panel->SSendMessage(UM_SETCOLORIZE, GetColorizeColor()); }

void SMCListViewEx::OnPanelsDestroyed() {
  m_hoverPanel = nullptr;
  m_capturedPanel = nullptr;
  m_innerCapture = 0;
  m_innerHover = 0;
}

// Remembers the hover as a row number, since a panel may show a different row after the rebuild.
// GetRowState compares against that number, and ApplyRowState picks up the new panel.
void SMCListViewEx::BeginRowsUpdate() {
  m_hoverRow = RowOf(m_hoverPanel);
  m_hoverPanel = nullptr;
}

DWORD SMCListViewEx::GetRowState(int row) const {
  return (row == m_hoverRow ? WndState_Hover : 0) | (GetAdapter()->IsSelected(row) ? WndState_Check : 0);
}

void SMCListViewEx::ApplyRowState(SItemPanel* panel, DWORD state, bool) {
  // The bits are cleared and set with the panel's events muted, so rebuilding rows does not look
  // like user action.
  WithEventsMuted(panel, [&] {
    panel->ModifyState(0, kAllStates, FALSE);
    panel->ModifyState(state, 0, FALSE);
  });
  if (state & WndState_Hover) m_hoverPanel = panel;
}

void SMCListViewEx::ClearPanelFocus(SItemPanel* panel) {
  ISwndContainer* c = GetContainer();
  SWindow* focus = c ? c->GetFocus() : nullptr;
  if (focus && focus->IsDescendant(panel)) SetFocus();
}

SItemPanel* SMCListViewEx::HitTest(const CPoint& pt) const {
  // A row scrolled partly under the header still has a rectangle there; the list area is tested
  // first so that the header's points do not hit it.
  if (!GetListRect().PtInRect(pt)) return nullptr;
  for (const ItemInfo& it : visible_)
    if (it.panel->GetWindowRect().PtInRect(pt)) return it.panel;
  return nullptr;
}

CRect SMCListViewEx::GetListRect() const {
  CRect rc = GetClientRect();
  // A view lower than its header gets an empty area, not an inverted one.
  rc.top = std::min(rc.bottom, rc.top + GetHeaderHeight());
  return rc;
}

CRect SMCListViewEx::GetItemRect(int row) const {
  if (!locator_) return CRect();
  CRect rc = GetClientRect();
  // With the client top at 0, a header of 40, a row position of 440 and a scroll position of 400,
  // the row starts at 80.
  int top = rc.top + GetHeaderHeight() + locator_->Item2Position(row) - GetScrollPos(TRUE);
  int left = rc.left - GetScrollPos(FALSE);
  int width = m_header ? m_header->GetTotalWidth() : 0;
  return CRect(left, top, left + width, top + locator_->GetItemHeight(row));
}

void SMCListViewEx::LayoutColumns(SItemPanel* panel) {
  if (!m_header || !adapter_) return;
  CRect rc = panel->GetWindowRect();
  int x = rc.left;
  for (int order = 0; order < m_header->GetItemCount(); ++order) {
    // Walks the columns in display order, while names and widths go by the item's original index.
    // The offset also advances past a column whose window is missing: widths 115 and 80 put the
    // second column at 115..195 either way.
    int index = m_header->GetOriItemIndex(order);
    int width = m_header->GetItemLayoutWidth(index).toPixelSize(GetScale());
    SStringW name = GetAdapter()->GetColumnName(index);
    if (SWindow* col = panel->FindChildByName(name)) col->Move(CRect(x, rc.top, x + width, rc.bottom));
    x += width;
  }
}

int SMCListViewEx::GetRowsPageHeight() const { return static_cast<int>(ScrollInfo(TRUE).nPage); }

void SMCListViewEx::OnItemRequestRelayout(SItemPanel* item) {
  if (!item) return;
  // The general layout runs first, so that the column rectangles have the last word.
  item->UpdateChildrenPosition();
  LayoutColumns(item);
}

void SMCListViewEx::OnItemSetCapture(SItemPanel* item, BOOL capture) {
  if (capture && item) {
    SetCapture();
    m_capturedPanel = item;
    return;
  }
  // A null item ends the view's own capture and forgets the inner element; a release that names a
  // panel only clears the panel pointer.
  if (!item) {
    ReleaseCapture();
    m_innerCapture = 0;
  }
  m_capturedPanel = nullptr;
}

// ---------------------------------------------------------------- geometry

void SMCListViewEx::UpdateScrollBar() {
  const int W = m_header ? m_header->GetTotalWidth() : 0;
  const int H = locator_ && adapter_ ? locator_->GetTotalHeight() : 0;
  // Measured without regard to the present bars; the code below takes the bar size s off itself.
  CRect view = SWindow::GetClientRect();
  view.top += GetHeaderHeight();
  if (view.bottom < view.top) view.bottom = view.top;
  const int w = view.Width(), h = view.Height(), s = GetSbWidth();
  int bars = SSB_NULL;
  SCROLLINFO hsi = siHor_, vsi = siVer_;
  auto set = [](SCROLLINFO& si, int maxPos, int page) {
    si.nMin = 0;
    si.nMax = maxPos;
    si.nPage = static_cast<UINT>(std::max(0, page));
  };
  // No vertical bar is needed if the rows fit and either still fit above a horizontal bar or need
  // none. With rows of 400, a view of 410, a bar of 16 and columns too wide, only 394 would
  // remain, so both bars appear.
  if (h >= H && (h >= H + s || w >= W)) {
    set(vsi, h - 1, h);
    vsi.nPos = 0;
    if (m_hscrollAllowed && w < W) {
      bars |= SSB_HORZ;
      set(hsi, W - 1, w);
    } else {
      set(hsi, w - 1, w);
      hsi.nPos = 0;
    }
  } else {
    // A forbidden bar still scrolls (keys, rubber band): the range is set, the bar not shown.
    if (m_vscrollAllowed) bars |= SSB_VERT;
    set(vsi, H - 1, h);
    // The vertical bar narrows the columns' space, and a horizontal bar in turn shortens the
    // vertical page.
    if (m_hscrollAllowed && w - s < W) {
      bars |= SSB_HORZ;
      vsi.nPage = static_cast<UINT>(std::max(h - s, 0));
      set(hsi, W - 1, w - s);
    } else {
      set(hsi, w - 1, w);
      hsi.nPos = 0;
    }
  }
  // Pulls the position back when the content or the view changed: a width of 800 with a page of
  // 500 turns position 400 into 300.
  if ((bars & SSB_HORZ) && hsi.nPos + static_cast<int>(hsi.nPage) > W) hsi.nPos = std::max(0, W - static_cast<int>(hsi.nPage));
  if ((bars & SSB_VERT) && vsi.nPos + static_cast<int>(vsi.nPage) > H) vsi.nPos = std::max(0, H - static_cast<int>(vsi.nPage));
  visibleBars_ = bars & enabledBars_;
  hsi.fMask = vsi.fMask = SIF_ALL;
  SetScrollInfo(hsi, FALSE);
  SetScrollInfo(vsi, TRUE);
  SSendMessage(WM_NCCALCSIZE);
  Invalidate();
}

void SMCListViewEx::UpdateHeaderCtrl() {
  if (!m_header) return;
  CRect rc = GetClientRect();
  // The left edge moves out by the scroll offset so that the header's columns stay above the rows'
  // columns.
  m_header->Move(CRect(rc.left - GetScrollPos(FALSE), rc.top, rc.right, rc.top + GetHeaderHeight()));
}

void SMCListViewEx::UpdateChildrenPosition() {
  SPanel::UpdateChildrenPosition();
  // The base layout puts the header back at its "pos", so the scroll offset is applied again.
  UpdateHeaderCtrl();
}

void SMCListViewEx::OnSize(UINT, CSize) {
  // The bars again once the header has its new width: columns that share
  // the width fit it anew.
  UpdateRowsGeometry();
  if (m_header && locator_) {
    for (ItemInfo& it : visible_) {
      CRect rc = GetItemRect(RowOf(it.panel));
      it.panel->Move(rc);
    }
  }
  UpdateVisibleItems();
}

void SMCListViewEx::ScrollUpdate() {
  UpdateHeaderCtrl();
  UpdateVisibleItems();
  Invalidate();
}

BOOL SMCListViewEx::OnScroll(BOOL vertical, UINT code, int pos) {
  // The distance is measured around the base call, because the position is limited there and may
  // move less than asked. An active rubber band follows by that amount.
  const int before = GetScrollPos(vertical);
  BOOL changed = SPanel::OnScroll(vertical, code, pos);
  if (m_band && vertical && code != SB_ENDSCROLL) FollowBandAfterScroll(changed != FALSE, GetScrollPos(TRUE) - before);
  return changed;
}

// ---------------------------------------------------------------- selection

void SMCListViewEx::SetSel(int row) {
  if (!adapter_ || row >= adapter_->GetCount()) return;
  if (row < 0) row = -1;
  const int old = sel_;
  sel_ = row;
  // The new row is in place before the event, so a handler already sees it. A cancel restores the
  // old row, and the adapter is checked again because a handler may have unbound it.
  GetAdapter()->SelectOnly(row);
  EventLVSelChanging changing(this);
  changing.iOldSel = old;
  changing.iNewSel = row;
  FireEvent(changing);
  if (changing.bCancel) {
    sel_ = old;
    if (adapter_) GetAdapter()->SelectOnly(old);
    return;
  }
  // Setting the current row again fires only the cancellable event and reduces the adapter's
  // selection to that row.
  if (old == row) return;
  // Only rows with a panel need their state changed here; the others get it from GetRowState when
  // they appear.
  if (SItemPanel* p = GetItemPanel(old)) {
    ClearPanelFocus(p);
    WithEventsMuted(p, [&] { p->ModifyState(0, WndState_Check, FALSE); });
    p->Invalidate();
  }
  if (SItemPanel* p = GetItemPanel(row)) {
    WithEventsMuted(p, [&] { p->ModifyState(WndState_Check, 0, FALSE); });
    p->Invalidate();
  }
  EventLVSelChanged changed(this);
  changed.iOldSel = old;
  changed.iNewSel = row;
  FireEvent(changed);
}

void SMCListViewEx::EnsureVisible(int row) {
  if (!adapter_ || !locator_ || row < 0 || row >= adapter_->GetCount()) return;
  const int last = firstVisible_ < 0 ? -1 : firstVisible_ + static_cast<int>(visible_.size()) - 1;
  // The first and last visible rows may be cut off, so they are scrolled too; rows strictly
  // between them need nothing.
  if (firstVisible_ < 0 || row <= firstVisible_) {
    OnScroll(TRUE, SB_THUMBPOSITION, locator_->Item2Position(row));
  } else if (row < last) {
    return;
  } else if (row == adapter_->GetCount() - 1) {
    OnScroll(TRUE, SB_BOTTOM, 0);
  } else {
    // Aligns the row's end with the page's end: if the next row starts at 572 and the page is 400,
    // the position becomes 172.
    OnScroll(TRUE, SB_THUMBPOSITION, locator_->Item2Position(row + 1) - static_cast<int>(ScrollInfo(TRUE).nPage));
  }
}

BOOL SMCListViewEx::OnItemClick(EventArgs* e) {
  auto* panel = sobj_cast<SItemPanel>(e->Sender());
  int row = RowOf(panel);
  if (panel && row != sel_) SetSel(row);
  return FALSE;
}

// ---------------------------------------------------------------- header

BOOL SMCListViewEx::OnHeaderSizeChanging(EventArgs*) {
  UpdateScrollBar();
  UpdateHeaderCtrl();
  // Only the geometry changes, so the visible panels are moved and laid out without being filled
  // again.
  for (ItemInfo& it : visible_) {
    it.panel->Move(GetItemRect(RowOf(it.panel)));
    LayoutColumns(it.panel);
  }
  InvalidateRect(GetListRect());
  return TRUE;
}

BOOL SMCListViewEx::OnHeaderClick(EventArgs* e) {
  auto* evt = static_cast<EventHeaderClick*>(e);
  if (!adapter_ || !m_header) return TRUE;
  const int n = m_header->GetItemCount();
  if (n <= 0) return TRUE;
  // The adapter sees the sort flags by display position. If item 2 is shown first, its flag is in
  // flags[0] and indexOfOrder[0] is 2, which leads the changed flags back to their items.
  std::vector<UINT> flags(static_cast<size_t>(n), ST_NULL);
  std::vector<int> indexOfOrder(static_cast<size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    SHDITEM item;
    m_header->GetItem(i, &item);
    if (item.order < 0 || item.order >= n) continue;
    flags[static_cast<size_t>(item.order)] = item.sortFlag;
    indexOfOrder[static_cast<size_t>(item.order)] = i;
  }
  int column = m_header->GetItemOrder(evt->iItem);
  if (column < 0) return TRUE;
  if (GetAdapter()->OnSort(column, flags.data(), n)) {
    for (int o = 0; o < n; ++o) {
      if (indexOfOrder[static_cast<size_t>(o)] < 0) continue;
      SHDITEM item;
      // The mask limits the update to the sort flag.
      item.mask = SHDI_SORTFLAG;
      item.sortFlag = flags[static_cast<size_t>(o)];
      m_header->SetItem(indexOfOrder[static_cast<size_t>(o)], item);
    }
    OnDataSetChanged();
  }
  return TRUE;
}

// ---------------------------------------------------------------- painting

void SMCListViewEx::OnPaint(IRenderTarget* rt) {
  // Rows with outdated data are rebuilt before anything is drawn.
  if (dataInvalidated_) UpdateVisibleItems();
  SPanel::OnPaint(rt);
  if (!visible_.empty()) {
    // Keeps a partly scrolled row from painting over the header; rows outside the clip box are not
    // redrawn.
    rt->PushClipRect(GetListRect());
    CRect box = rt->GetClipBox();
    ISkinObj* divider = GetSkinAtScale(dividerSkinName_);
    int div = locator_ ? locator_->GetDividerSize() : 0;
    for (const ItemInfo& it : visible_) {
      CRect rc = GetItemRect(RowOf(it.panel));
      CRect meet;
      if (meet.IntersectRect(rc, box)) it.panel->RedrawTree(rt, box);
      if (divider && div > 0) divider->DrawByIndex(rt, CRect(rc.left, rc.bottom, rc.right, rc.bottom + div), 0);
    }
    rt->PopClip();
  }
  DrawGestures(rt);
  // Over the rows, which would hide it.
  if (IsFocused() && IsFocusable() && drawFocusRect_) DrawFocus(rt);
}

void SMCListViewEx::OnColorize(COLORREF color) {
  // Messages for child windows do not reach the panels, so the view passes them on.
  for (ItemInfo& it : visible_) it.panel->SSendMessage(UM_SETCOLORIZE, color);
}

void SMCListViewEx::OnScaleChanged(int scale) {
  for (ItemInfo& it : visible_) it.panel->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
  SListViewBase::OnScaleChanged(scale);
}

// ---------------------------------------------------------------- keys and focus

void SMCListViewEx::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  if (!adapter_) {
    SetMsgHandled(FALSE);
    return;
  }
  if (wantTab_) {
    if (SItemPanel* p = GetItemPanel(sel_)) {
      BOOL handled = FALSE;
      // With wantTab_ set, the current row's panel gets the key first and can keep it from moving
      // the selection.
      p->SSendMessage(WM_KEYDOWN, ch, MAKELPARAM(repeat, flags), &handled);
      if (handled) return;
    }
  }
  const int count = adapter_->GetCount();
  int next = -1;
  switch (ch) {
    case VK_DOWN:
      if (sel_ < count - 1) next = sel_ + 1;
      break;
    case VK_UP:
      if (sel_ > 0) next = sel_ - 1;
      break;
    case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END: {
      OnScroll(TRUE, ch == VK_PRIOR ? SB_PAGEUP : ch == VK_NEXT ? SB_PAGEDOWN : ch == VK_HOME ? SB_TOP : SB_BOTTOM, 0);
      // The scroll has already rebuilt the visible rows, so the new current row is the one at the
      // edge that was scrolled towards.
      if (!visible_.empty()) {
        bool head = ch == VK_PRIOR || ch == VK_HOME;
        next = RowOf((head ? visible_.front() : visible_.back()).panel);
      }
      break;
    }
    default:
      // Escape, Return and the rest go on to the window.
      SetMsgHandled(FALSE);
      return;
  }
  if (next >= 0) {
    EnsureVisible(next);
    SetSel(next);
  }
}

void SMCListViewEx::OnSetFocus(SWND old) {
  SPanel::OnSetFocus(old);
  if (SItemPanel* p = GetItemPanel(sel_)) p->RestoreFocusedView();
}

void SMCListViewEx::OnKillFocus(SWND next) {
  SPanel::OnKillFocus(next);
  // The button's release may go elsewhere once the focus is lost, so the drag, band, timer and
  // capture all end here.
  m_drag = false;
  if (m_band) EndRubberBand();
  KillTimer(kAutoScrollTimer);
  m_timerRunning = false;
  OnItemSetCapture(nullptr, FALSE);
  if (SItemPanel* p = GetItemPanel(sel_)) p->StoreFocusedView();
}

BOOL SMCListViewEx::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  if (SItemPanel* p = GetItemPanel(sel_)) {
    BOOL handled = FALSE;
    // The delta passes through 16 unsigned bits so that a negative one does not spill its sign:
    // -120 becomes 0xFF88 in the high word. The view scrolls unless the panel both handles the
    // message and answers nonzero.
    LRESULT r = ForwardToPanel(p, WM_MOUSEWHEEL, (static_cast<WPARAM>(flags & 0xFFFF) | (static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16)), MAKELPARAM(pt.x, pt.y), &handled);
    if (handled && r) return TRUE;
  }
  return SPanel::OnMouseWheel(flags, delta, pt);
}

BOOL SMCListViewEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The mouse wheel is left to the base class, which leads to OnMouseWheel; the other mouse
  // messages stop here and go to the gesture code.
  if (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEHWHEEL && msg != WM_MOUSEWHEEL) {
    result = 0;
    OnMouseEvent(msg, wParam, lParam);
    return TRUE;
  }
  if (msg == WM_MOUSELEAVE) OnMouseLeaveView();
  // WM_KEYDOWN is excluded because OnKeyDown offers it to the panel itself. For the rest, the
  // current row's panel decides alone, and the base class is asked only when there is no such
  // panel.
  const bool keyish = (msg >= WM_KEYFIRST && msg <= WM_KEYLAST && msg != WM_KEYDOWN) || msg == WM_IME_STARTCOMPOSITION ||
                      msg == WM_IME_ENDCOMPOSITION || msg == WM_IME_COMPOSITION || msg == WM_IME_CHAR ||
                      msg == WM_IME_REQUEST;
  if (keyish) {
    if (SItemPanel* p = GetItemPanel(sel_)) {
      BOOL handled = FALSE;
      result = p->SSendMessage(msg, wParam, lParam, &handled);
      return handled;
    }
  }
  return SPanel::ProcessSwndMessage(msg, wParam, lParam, result);
}

// ---------------------------------------------------------------- cursor and tips

// The host asks for the cursor and the tip before it hands the view the
// move, so the row under the point answers rather than the last hover row.
BOOL SMCListViewEx::OnSetCursor(const CPoint& pt) {
  SItemPanel* panel = m_capturedPanel ? m_capturedPanel : HitTest(pt);
  if (panel) {
    // An element holding the mouse keeps the cursor even when the point has left it. The walk goes
    // up through the parents and stops after the panel, then falls back to the view.
    SWindow* w = SWindow::GetWindowFromSwnd(m_innerCapture);
    if (!w) w = PanelTarget(panel, pt);
    for (; w; w = w == panel ? nullptr : w->GetParent())
      if (w->OnSetCursor(pt)) return TRUE;
  }
  return SPanel::OnSetCursor(pt);
}

BOOL SMCListViewEx::OnUpdateToolTip(CPoint pt, SwndToolTipInfo& tipInfo) {
  if (SItemPanel* panel = HitTest(pt)) {
    for (SWindow* w = PanelTarget(panel, pt); w; w = w == panel ? nullptr : w->GetParent())
      if (w->OnUpdateToolTip(pt, tipInfo)) return TRUE;
  }
  return SPanel::OnUpdateToolTip(pt, tipInfo);
}

}  // namespace SOUI
