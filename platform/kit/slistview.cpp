/*
 * Lays out, scrolls and paints the rows of a vertical list and moves its selection, while the base
 * class builds and recycles the row panels. A new layout, adapter or scroll position leads to
 * UpdateVisibleItems, which calls back here for row rectangles, the page height and the attaching
 * of panels. Clicks and keys both end in SetSel. The layout has to supply the row template first,
 * since without the locator made from it no adapter can be bound.
 */
#include "platform/kit/slistview.h"

#include "platform/kit/xml_util.h"

namespace SOUI {

BOOL SListView::CreateChildren(pugi::xml_node node) {
  pugi::xml_node tmpl = node.child("template");
  if (tmpl) InitTemplate(tmpl);
  // The base class gets a copy without the template, so the template is not built as an ordinary
  // child and the caller's node stays as it was. The copy lives inside this document, which
  // therefore has to last until the call returns.
  pugi::xml_document rest;
  pugi::xml_node copy = rest.append_copy(node);
  copy.remove_child("template");
  return SPanel::CreateChildren(copy);
}

BOOL SListView::SetAdapter(ILvAdapter* adapter) {
  if (!BindAdapter(adapter)) return FALSE;
  // Cleared before the rows are built, because each new panel takes its check state from sel_. No
  // selection event fires here.
  sel_ = -1;
  if (adapter_) SetScrollPos(TRUE, 0, FALSE);
  UpdateScrollBar();
  UpdateVisibleItems();
  Invalidate();
  return TRUE;
}

void SListView::OnPanelShown(SItemPanel* panel, bool reused) {
  // A reused panel has stayed attached while showing this row. One from a bin was detached when
  // parked, and a new one was never attached.
  if (!reused) InsertChild(panel);
}

void SListView::UpdateScrollBar() {
  CRect rc = SWindow::GetClientRect();
  int total = locator_ && adapter_ ? locator_->GetTotalHeight() : 0;
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  si.nPos = GetScrollPos(TRUE);
  if (total > rc.Height() && rc.Height() > 0) {
    ShowScrollBar(SSB_VERT, TRUE);
    si.nMin = 0;
    // The range end is inclusive: rows totalling 540 in a height of 200 give a maximum of 539 and
    // a page of 200, so the last scroll position is 539 - 200 + 1 = 340.
    si.nMax = total - 1;
    si.nPage = static_cast<UINT>(rc.Height());
  } else {
    ShowScrollBar(SSB_VERT, FALSE);
    si.nMin = 0;
    // The range is exactly one page, which leaves nothing to scroll, and the position goes back to
    // 0.
    si.nMax = std::max(0, rc.Height() - 1);
    si.nPage = static_cast<UINT>(std::max(0, rc.Height()));
    si.nPos = 0;
  }
  SetScrollInfo(si, TRUE);
  ShowScrollBar(SSB_HORZ, FALSE);
}

CRect SListView::GetItemRect(int row) const {
  CRect rc = GetClientRect();
  if (!locator_) return CRect();
  // Rows above the viewport get a top above the client area: position 55 at scroll position 120
  // gives rc.top - 65.
  int top = rc.top + locator_->Item2Position(row) - GetScrollPos(TRUE);
  return CRect(rc.left, top, rc.right, top + locator_->GetItemHeight(row));
}

SItemPanel* SListView::HitTest(CPoint pt) const {
  for (const ItemInfo& it : visible_)
    if (it.panel->GetWindowRect().PtInRect(pt)) return it.panel;
  return nullptr;
}

void SListView::OnItemSetCapture(SItemPanel* item, BOOL capture) {
  if (capture && item) {
    item->SetCapture();
    capturedItem_ = item->GetSwnd();
  } else {
    // Capture is released only if the container still reports this panel as its holder, so a
    // capture taken by another window meanwhile is left alone.
    if (SItemPanel* held = GetCapturedItem(); held && held->GetContainer() && held->GetContainer()->GetCapture() == held)
      held->ReleaseCapture();
    capturedItem_ = 0;
  }
}

SItemPanel* SListView::GetCapturedItem() const {
  return sobj_cast<SItemPanel>(GetWindowFromSwnd(capturedItem_));
}

void SListView::UpdateChildrenPosition() {
  layoutDirty_ = false;
  // Goes before the rows, since it can reset the scroll position they are built from.
  UpdateScrollBar();
  UpdateVisibleItems();
}

void SListView::OnSize(UINT, CSize) {}

BOOL SListView::OnScroll(BOOL vertical, UINT code, int pos) { return SPanel::OnScroll(vertical, code, pos); }

void SListView::SetSel(int row, BOOL notify) {
  if (!adapter_) return;
  if (row >= adapter_->GetCount()) return;
  if (row < 0) row = -1;
  int old = sel_;
  if (old == row) return;
  // Handlers of the changing event still see the old row in GetSel, and a cancel leaves everything
  // as it was.
  if (notify) {
    EventLVSelChanging evt(this);
    evt.iOldSel = old;
    evt.iNewSel = row;
    FireEvent(evt);
    if (evt.bCancel) return;
  }
  sel_ = row;
  // Rows outside the viewport have no panel and need nothing here: they get their check state when
  // they are next shown.
  if (SItemPanel* p = GetItemPanel(old)) {
    WithEventsMuted(p, [&] { p->ModifyState(0, WndState_Check, FALSE); });
    p->Invalidate();
  }
  if (SItemPanel* p = GetItemPanel(row)) {
    WithEventsMuted(p, [&] { p->ModifyState(WndState_Check, 0, FALSE); });
    p->Invalidate();
  }
  if (notify) {
    EventLVSelChanged evt(this);
    evt.iOldSel = old;
    evt.iNewSel = row;
    FireEvent(evt);
  }
}

void SListView::EnsureVisible(int row) {
  if (!adapter_ || !locator_ || row < 0 || row >= adapter_->GetCount()) return;
  int top = locator_->Item2Position(row);
  int bottom = top + locator_->GetItemHeight(row);
  int pos = GetScrollPos(TRUE);
  int page = GetClientRect().Height();
  // Scrolls by the least amount: with a page of 200 at position 0, a row from 550 to 604 moves the
  // list to 404, putting it at the bottom edge.
  if (top < pos) OnScroll(TRUE, SB_THUMBPOSITION, top);
  else if (bottom > pos + page) OnScroll(TRUE, SB_THUMBPOSITION, bottom - page);
}

BOOL SListView::OnItemClick(EventArgs* e) {
  auto* panel = sobj_cast<SItemPanel>(e->Sender());
  if (panel) {
    int row = static_cast<int>(panel->GetItemIndex());
    if (row != sel_) SetSel(row, TRUE);
  }
  return FALSE;
}

void SListView::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  if (!adapter_) {
    SetMsgHandled(FALSE);
    return;
  }
  // The selected row's panel gets the key first, and if it handles it the selection stays put. A
  // selected row scrolled out of view has no panel, so the list acts itself.
  if (wantTab_ && sel_ >= 0) {
    if (SItemPanel* p = GetItemPanel(sel_)) {
      BOOL handled = FALSE;
      p->SSendMessage(WM_KEYDOWN, ch, MAKELPARAM(repeat, flags), &handled);
      if (handled) return;
    }
  }
  int count = adapter_->GetCount();
  int next = -1;
  if (ch == VK_DOWN) {
    // With nothing selected, sel_ is -1 and Down picks row 0, while Up does nothing.
    if (sel_ < count - 1) next = sel_ + 1;
  } else if (ch == VK_UP) {
    if (sel_ > 0) next = sel_ - 1;
  } else if (ch == VK_PRIOR || ch == VK_NEXT || ch == VK_HOME || ch == VK_END) {
    OnScroll(TRUE, ch == VK_PRIOR ? SB_PAGEUP : ch == VK_NEXT ? SB_PAGEDOWN : ch == VK_HOME ? SB_TOP : SB_BOTTOM, 0);
    // Read after the scroll, to pick the row now at the edge of the viewport. That row may be cut
    // off, which EnsureVisible below corrects.
    if (!visible_.empty()) {
      bool head = ch == VK_PRIOR || ch == VK_HOME;
      next = static_cast<int>((head ? visible_.front() : visible_.back()).panel->GetItemIndex());
    }
  } else {
    SetMsgHandled(FALSE);
    return;
  }
  if (next >= 0) {
    EnsureVisible(next);
    SetSel(next, TRUE);
  }
}

void SListView::OnPaint(IRenderTarget* rt) {
  // Several invalidations cost one rebuild, done before the base class paints so that it paints
  // the new panels.
  if (dataInvalidated_) UpdateVisibleItems();
  SPanel::OnPaint(rt);
  ISkinObj* divider = GetSkinAtScale(dividerSkinName_);
  int div = locator_ ? locator_->GetDividerSize() : 0;
  if (!divider || div <= 0) return;
  for (const ItemInfo& it : visible_) {
    CRect r = it.panel->GetWindowRect();
    divider->DrawByIndex(rt, CRect(r.left, r.bottom, r.right, r.bottom + div), 0);
  }
}

void SListView::OnDestroy() {
  // The observer leaves while the adapter is still held. The destructor later finds neither
  // adapter nor panels to deal with.
  if (adapter_) adapter_->UnregisterDataSetObserver(observer_);
  adapter_ = nullptr;
  DestroyAllPanels();
  SPanel::OnDestroy();
}

}  // namespace SOUI
