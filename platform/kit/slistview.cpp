#include "platform/kit/slistview.h"

#include "platform/kit/xml_util.h"

namespace SOUI {

class SListView::Observer : public TObjRefImpl<ILvDataSetObserver> {
 public:
  explicit Observer(SListView* view) : view_(view) {}
  void OnChanged() override { if (view_) view_->OnDataSetChanged(); }
  void OnInvalidated() override { if (view_) view_->OnDataSetInvalidated(); }
  void OnItemChanged(int position) override { if (view_) view_->OnItemDataChanged(position); }
  SListView* view_;
};

namespace {
// Runs with the panel's events silenced (state changes of recycling are not news).
template <class F>
void Muted(SWindow* w, F f) {
  bool was = w->GetEventSet()->isMuted();
  w->GetEventSet()->setMutedState(true);
  f();
  w->GetEventSet()->setMutedState(was);
}
constexpr DWORD kRowStates = WndState_Hover | WndState_PushDown | WndState_Check;
}  // namespace

SListView::SListView() {
  focusable_ = TRUE;
  clipClient_ = TRUE;
  updateInterval_ = 40;
  observer_ = new Observer(this);
  eventSet_.addEvent(EVENTID(EventLVSelChanging));
  eventSet_.addEvent(EVENTID(EventLVSelChanged));
}

SListView::~SListView() {
  if (adapter_) adapter_->UnregisterDataSetObserver(observer_);
  observer_->view_ = nullptr;
  observer_->Release();
  ReleaseAllPanels();
}

BOOL SListView::CreateChildren(pugi::xml_node node) {
  pugi::xml_node tmpl = node.child("template");
  if (tmpl) {
    template_.reset();
    template_.append_copy(tmpl);
    SLayoutSize height{0.f, attr::DefaultUnit()};
    if (auto a = FindAttributeNoCase(tmpl, "itemHeight")) attr::ParseLayoutSize(Utf8ToW(a.value()), &height, attr::DefaultUnit());
    SAutoRefPtr<IListViewItemLocator> loc;
    if (height.value > 0) {
      loc.Attach(new SListViewItemLocatorFix(height, dividerSize_));
    } else {
      SLayoutSize def{30.f, LayoutUnit::dp};
      if (auto a = FindAttributeNoCase(tmpl, "defHeight")) attr::ParseLayoutSize(Utf8ToW(a.value()), &def, attr::DefaultUnit());
      loc.Attach(new SListViewItemLocatorFlex(def, dividerSize_));
    }
    loc->SetScale(GetScale());
    SetItemLocator(loc);
  }
  pugi::xml_document rest;
  pugi::xml_node copy = rest.append_copy(node);
  copy.remove_child("template");
  return SPanel::CreateChildren(copy);
}

void SListView::SetItemLocator(IListViewItemLocator* locator) {
  locator_ = locator;
  if (locator_) locator_->SetAdapter(adapter_);
  OnDataSetChanged();
}

BOOL SListView::SetAdapter(ILvAdapter* adapter) {
  if (!locator_) return FALSE;
  if (adapter_) adapter_->UnregisterDataSetObserver(observer_);
  ReleaseAllPanels();
  adapter_ = adapter;
  locator_->SetAdapter(adapter_);
  sel_ = -1;
  if (adapter_) {
    adapter_->InitByTemplate(GetTemplate());
    adapter_->RegisterDataSetObserver(observer_);
    bins_.assign(static_cast<size_t>(std::max(1, adapter_->GetViewTypeCount())), {});
    locator_->OnDataSetChanged();
    SetScrollPos(TRUE, 0, FALSE);
  }
  UpdateScrollBar();
  UpdateVisibleItems();
  Invalidate();
  return TRUE;
}

void SListView::ReleaseAllPanels() {
  for (ItemInfo& it : visible_) {
    if (it.panel->GetParent() == this) DestroyChild(it.panel);
    else delete it.panel;
  }
  visible_.clear();
  for (auto& bin : bins_) {
    for (SItemPanel* p : bin) {
      p->SSendMessage(WM_DESTROY);
      delete p;
    }
    bin.clear();
  }
  firstVisible_ = -1;
}

void SListView::OnDataSetChanged() {
  if (!adapter_ || !locator_) return;
  locator_->OnDataSetChanged();
  if (sel_ >= adapter_->GetCount()) sel_ = -1;
  UpdateScrollBar();
  UpdateVisibleItems();
  Invalidate();
}

void SListView::OnDataSetInvalidated() {
  dataInvalidated_ = true;
  Invalidate();
}

void SListView::OnItemDataChanged(int row) {
  if (SItemPanel* p = GetItemPanel(row)) {
    FillPanel(row, p);
    p->Invalidate();
  }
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
    si.nMax = total - 1;
    si.nPage = static_cast<UINT>(rc.Height());
  } else {
    ShowScrollBar(SSB_VERT, FALSE);
    si.nMin = 0;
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
  int top = rc.top + locator_->Item2Position(row) - GetScrollPos(TRUE);
  return CRect(rc.left, top, rc.right, top + locator_->GetItemHeight(row));
}

SItemPanel* SListView::GetItemPanel(int row) const {
  if (firstVisible_ < 0 || row < firstVisible_ || row >= firstVisible_ + static_cast<int>(visible_.size())) return nullptr;
  return visible_[row - firstVisible_].panel;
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
    if (SItemPanel* held = GetCapturedItem(); held && held->GetContainer() && held->GetContainer()->GetCapture() == held)
      held->ReleaseCapture();
    capturedItem_ = 0;
  }
}

SItemPanel* SListView::GetCapturedItem() const {
  return sobj_cast<SItemPanel>(GetWindowFromSwnd(capturedItem_));
}

BOOL SListView::OnItemGetRect(const SItemPanel* item, CRect& rc) const {
  if (!item) return FALSE;
  for (const ItemInfo& v : visible_) {
    if (v.panel != item) continue;
    rc = GetItemRect(static_cast<int>(item->GetItemIndex()));
    return TRUE;
  }
  return FALSE;
}

SItemPanel* SListView::NewPanel() {
  auto* panel = new SItemPanel;
  panel->SetItemContainer(this);
  ++createdPanels_;
  panel->subscribeEvent<EventItemPanelClick>(Subscriber(&SListView::OnItemClick, this));
  return panel;
}

void SListView::FillPanel(int row, SItemPanel* panel) {
  CRect rc = GetItemRect(row);
  if (locator_->IsFixHeight()) panel->Move(rc);
  else panel->Move(CRect(rc.left, rc.top, rc.right, rc.top + 100000));
  adapter_->GetView(row, panel, GetTemplate());
  if (!locator_->IsFixHeight()) {
    SIZE sz = adapter_->GetViewDesiredSize(row, panel, &rc);
    locator_->SetItemHeight(row, static_cast<int>(sz.cy));
    rc.bottom = rc.top + static_cast<int>(sz.cy);
    panel->Move(rc);
  }
  panel->UpdateChildrenPosition();
}

void SListView::UpdateVisibleItems() {
  if (!adapter_ || !locator_ || updating_) return;
  updating_ = true;
  dataInvalidated_ = false;
  int totalBefore = locator_->GetTotalHeight();
  CRect rc = GetClientRect();
  int pos = GetScrollPos(TRUE);
  int count = adapter_->GetCount();
  int oldFirst = firstVisible_;
  std::vector<ItemInfo> old = std::move(visible_);
  visible_.clear();
  int first = locator_->Position2Item(pos);
  int y = first >= 0 ? locator_->Item2Position(first) : 0;
  // Panels of rows that leave the view go back to their bins first, so that
  // a jump reuses them instead of making new ones.
  int lastGuess = first;
  for (int yy = y; lastGuess >= 0 && lastGuess < count && yy < pos + rc.Height(); ++lastGuess)
    yy += locator_->GetItemHeight(lastGuess) + locator_->GetDividerSize();
  auto recycle = [this](ItemInfo& o) {
    if (o.panel->GetState() & WndState_Hover) o.panel->SSendMessage(WM_MOUSELEAVE);
    Muted(o.panel, [&] { o.panel->ModifyState(0, kRowStates, FALSE); });
    RemoveChild(o.panel);
    bins_[std::min<size_t>(o.viewType, bins_.size() - 1)].push_back(o.panel);
    o.panel = nullptr;
  };
  for (size_t i = 0; i < old.size(); ++i) {
    int row = oldFirst + static_cast<int>(i);
    if (first < 0 || row < first || row >= lastGuess) recycle(old[i]);
  }
  for (int row = first; row >= 0 && row < count && y < pos + rc.Height(); ++row) {
    DWORD state = row == sel_ ? WndState_Check : 0;
    int type = std::clamp(adapter_->GetItemViewType(row, state), 0, static_cast<int>(bins_.size()) - 1);
    SItemPanel* panel = nullptr;
    bool reused = false;
    if (oldFirst >= 0 && row >= oldFirst && row < oldFirst + static_cast<int>(old.size())) {
      ItemInfo& o = old[row - oldFirst];
      if (o.panel && o.viewType == type) {
        panel = o.panel;
        o.panel = nullptr;
        reused = true;
      }
    }
    if (!panel) {
      if (!bins_[type].empty()) {
        panel = bins_[type].back();
        bins_[type].pop_back();
      } else {
        panel = NewPanel();
      }
      InsertChild(panel);
      panel->SetItemIndex(row);
    }
    Muted(panel, [&] {
      DWORD remove = reused ? (kRowStates & ~WndState_Hover) : kRowStates;
      panel->ModifyState(state, remove & ~state, FALSE);
    });
    FillPanel(row, panel);
    visible_.push_back(ItemInfo{panel, type});
    y += locator_->GetItemHeight(row) + locator_->GetDividerSize();
  }
  for (ItemInfo& o : old)
    if (o.panel) recycle(o);
  firstVisible_ = visible_.empty() ? -1 : first;
  updating_ = false;
  if (!locator_->IsFixHeight() && locator_->GetTotalHeight() != totalBefore) {
    UpdateScrollBar();
    UpdateVisibleItems();
  }
}

void SListView::UpdateChildrenPosition() {
  layoutDirty_ = false;
  UpdateScrollBar();
  UpdateVisibleItems();
}

void SListView::OnSize(UINT, CSize) {}

BOOL SListView::OnScroll(BOOL vertical, UINT code, int pos) { return SPanel::OnScroll(vertical, code, pos); }

int SListView::GetScrollLineSize(BOOL vertical) {
  return vertical && locator_ ? std::max(1, locator_->GetScrollLineSize()) : SPanel::GetScrollLineSize(vertical);
}

void SListView::SetSel(int row, BOOL notify) {
  if (!adapter_) return;
  if (row >= adapter_->GetCount()) return;
  if (row < 0) row = -1;
  int old = sel_;
  if (old == row) return;
  if (notify) {
    EventLVSelChanging evt(this);
    evt.iOldSel = old;
    evt.iNewSel = row;
    FireEvent(evt);
    if (evt.bCancel) return;
  }
  sel_ = row;
  if (SItemPanel* p = GetItemPanel(old)) {
    Muted(p, [&] { p->ModifyState(0, WndState_Check, FALSE); });
    p->Invalidate();
  }
  if (SItemPanel* p = GetItemPanel(row)) {
    Muted(p, [&] { p->ModifyState(WndState_Check, 0, FALSE); });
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
    if (sel_ < count - 1) next = sel_ + 1;
  } else if (ch == VK_UP) {
    if (sel_ > 0) next = sel_ - 1;
  } else if (ch == VK_PRIOR || ch == VK_NEXT || ch == VK_HOME || ch == VK_END) {
    OnScroll(TRUE, ch == VK_PRIOR ? SB_PAGEUP : ch == VK_NEXT ? SB_PAGEDOWN : ch == VK_HOME ? SB_TOP : SB_BOTTOM, 0);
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
  if (adapter_) adapter_->UnregisterDataSetObserver(observer_);
  adapter_ = nullptr;
  ReleaseAllPanels();
  SPanel::OnDestroy();
}

}  // namespace SOUI
