#include "ui/controls/smclistview_ex.h"

#include <algorithm>

#include "platform/kit/xml_util.h"

namespace SOUI {

namespace {

// Runs with the panel's events silenced (state changes of recycling are not news).
template <class F>
void Muted(SWindow* w, F f) {
  bool was = w->GetEventSet()->isMuted();
  w->GetEventSet()->setMutedState(true);
  f();
  w->GetEventSet()->setMutedState(was);
}

constexpr DWORD kAllStates = 0xFF;

}  // namespace

// ---------------------------------------------------------------- observer

void SMCListViewDataSetObserverEx::OnChanged() {
  if (view_) view_->OnDataSetChanged();
}

void SMCListViewDataSetObserverEx::OnInvalidated() {
  if (view_) view_->OnDataSetInvalidated();
}

void SMCListViewDataSetObserverEx::OnItemChanged(int) {
  if (view_) view_->OnDataSetChanged();
}

// ---------------------------------------------------------------- life

SMCListViewEx::SMCListViewEx() {
  focusable_ = TRUE;
  clipClient_ = TRUE;
  updateInterval_ = 40;
  observer_ = new SMCListViewDataSetObserverEx(this);
  eventSet_.addEvent(EVENTID(EventLVSelChanging));
  eventSet_.addEvent(EVENTID(EventLVSelChanged));
}

SMCListViewEx::~SMCListViewEx() {
  if (adapter_) adapter_->UnregisterDataSetObserver(observer_);
  DestroyAllPanels();
  observer_->Detach();
  observer_->Release();
}

void SMCListViewEx::OnDestroy() {
  KillTimer(kAutoScrollTimer);
  timerRunning_ = false;
  DestroyAllPanels();
  SPanel::OnDestroy();
}

// ---------------------------------------------------------------- attributes

HRESULT SMCListViewEx::OnAttrColorSwapLine(const SStringW& v, BOOL) {
  if (v.IsEmpty()) return E_FAIL;
  COLORREF c;
  if (!attr::ParseColor(v, &c)) return E_INVALIDARG;
  swapLineColor_ = c;
  return S_FALSE;
}

HRESULT SMCListViewEx::OnAttrColorDropBk(const SStringW& v, BOOL) {
  if (v.IsEmpty()) return E_FAIL;
  COLORREF c;
  if (!attr::ParseColor(v, &c)) return E_INVALIDARG;
  dropBkColor_ = c;
  return S_FALSE;
}

HRESULT SMCListViewEx::OnAttrHScrollShow(const SStringW& v, BOOL loading) {
  hscrollAllowed_ = attr::ParseBool(v) ? 1 : 0;
  if (!loading) UpdateScrollBar();
  return S_FALSE;
}

HRESULT SMCListViewEx::OnAttrVScrollShow(const SStringW& v, BOOL loading) {
  vscrollAllowed_ = attr::ParseBool(v) ? 1 : 0;
  if (!loading) UpdateScrollBar();
  return S_FALSE;
}

// ---------------------------------------------------------------- creation

BOOL SMCListViewEx::CreateChildren(pugi::xml_node node) {
  pugi::xml_node tmpl = ChildNoCase(node, "template");
  if (tmpl) MarkXmlNodeConsumed(tmpl);
  if (!SPanel::CreateChildren(node)) return FALSE;
  if (tmpl) {
    template_.reset();
    pugi::xml_node copy = template_.append_copy(tmpl);
    copy.remove_attribute("_consumed");
    SLayoutSize height{0.f, attr::DefaultUnit()};
    if (auto a = FindAttributeNoCase(tmpl, "itemHeight")) attr::ParseLayoutSize(Utf8ToW(a.value()), &height, attr::DefaultUnit());
    SAutoRefPtr<IListViewItemLocator> loc;
    if (height.value > 0) {
      loc.Attach(new SListViewItemLocatorFix(height, dividerSize_));
      loc->SetScale(GetScale());
    } else {
      SLayoutSize def{30.f, LayoutUnit::dp};
      if (auto a = FindAttributeNoCase(tmpl, "defHeight")) attr::ParseLayoutSize(Utf8ToW(a.value()), &def, attr::DefaultUnit());
      loc.Attach(new SListViewItemLocatorFlex(def, dividerSize_));
    }
    SetItemLocator(loc);
  }
  header_ = nullptr;
  for (SWindow* c : children_) {
    if (c->IsClass(SHeaderCtrl::GetClassName())) {
      header_ = static_cast<SHeaderCtrl*>(c);
      break;
    }
  }
  if (!header_) return FALSE;
  SStringW pos;
  pos.Format(L"0,0,-0,%d", GetHeaderHeight());
  header_->SetAttribute(L"pos", pos, FALSE);
  header_->subscribeEvent<EventHeaderItemChanging>(Subscriber(&SMCListViewEx::OnHeaderSizeChanging, this));
  header_->subscribeEvent<EventHeaderItemSwap>(Subscriber(&SMCListViewEx::OnHeaderSizeChanging, this));
  header_->subscribeEvent<EventHeaderClick>(Subscriber(&SMCListViewEx::OnHeaderClick, this));
  return TRUE;
}

// ---------------------------------------------------------------- adapter

bool SMCListViewEx::SetAdapter(IMcAdapterEx* adapter) {
  if (!locator_) return false;
  if (adapter_) {
    adapter_->UnregisterDataSetObserver(observer_);
    DestroyAllPanels();
  }
  if (adapter != adapter_.get()) adapter_ = adapter;
  locator_->SetAdapter(adapter_);
  if (!adapter_) {
    curSel_ = -1;
    UpdateScrollBar();
    Invalidate();
    return true;
  }
  adapter_->InitByTemplate(GetTemplate());
  adapter_->RegisterDataSetObserver(observer_);
  bins_.assign(static_cast<size_t>(std::max(1, adapter_->GetViewTypeCount())), {});
  locator_->OnDataSetChanged();
  if (curSel_ >= adapter_->GetCount()) curSel_ = -1;
  UpdateScrollBar();
  UpdateHeaderCtrl();
  UpdateScrollBar();
  UpdateVisibleItems();
  Invalidate();
  return true;
}

void SMCListViewEx::SetItemLocator(IListViewItemLocator* locator) {
  locator_ = locator;
  if (locator_) locator_->SetAdapter(adapter_);
  OnDataSetChanged();
}

void SMCListViewEx::OnDataSetChanged() {
  if (!adapter_ || !locator_) return;
  locator_->OnDataSetChanged();
  if (curSel_ >= adapter_->GetCount()) curSel_ = -1;
  UpdateScrollBar();
  UpdateHeaderCtrl();
  UpdateScrollBar();
  UpdateVisibleItems();
  Invalidate();
}

void SMCListViewEx::OnDataSetInvalidated() {
  dataInvalidated_ = 1;
  Invalidate();
}

// ---------------------------------------------------------------- panels

SItemPanel* SMCListViewEx::NewPanel() {
  auto* panel = new SItemPanel;
  panel->SetContainer(GetContainer());
  panel->SetOwner(this);
  panel->SetItemContainer(this);
  panel->subscribeEvent<EventItemPanelClick>(Subscriber(&SMCListViewEx::OnItemClick, this));
  ++createdPanels_;
  return panel;
}

void SMCListViewEx::DestroyPanel(SItemPanel* panel) {
  if (!panel) return;
  panel->SSendMessage(WM_DESTROY);
  delete panel;
}

void SMCListViewEx::DestroyAllPanels() {
  for (ItemInfo& it : visible_) DestroyPanel(it.panel);
  visible_.clear();
  for (auto& bin : bins_) {
    for (SItemPanel* p : bin) DestroyPanel(p);
    bin.clear();
  }
  firstVisible_ = -1;
  hoverPanel_ = nullptr;
  capturedPanel_ = nullptr;
  innerCapture_ = 0;
  innerHover_ = 0;
}

void SMCListViewEx::ClearPanelFocus(SItemPanel* panel) {
  ISwndContainer* c = GetContainer();
  SWindow* focus = c ? c->GetFocus() : nullptr;
  if (focus && focus->IsDescendant(panel)) SetFocus();
}

SItemPanel* SMCListViewEx::GetItemPanel(int row) const {
  if (firstVisible_ < 0 || row < firstVisible_ || row >= firstVisible_ + static_cast<int>(visible_.size())) return nullptr;
  return visible_[static_cast<size_t>(row - firstVisible_)].panel;
}

SItemPanel* SMCListViewEx::HitTest(const CPoint& pt) const {
  if (!GetListRect().PtInRect(pt)) return nullptr;
  for (const ItemInfo& it : visible_)
    if (it.panel->GetWindowRect().PtInRect(pt)) return it.panel;
  return nullptr;
}

CRect SMCListViewEx::GetListRect() const {
  CRect rc = GetClientRect();
  rc.top = std::min(rc.bottom, rc.top + GetHeaderHeight());
  return rc;
}

CRect SMCListViewEx::GetItemRect(int row) const {
  if (!locator_) return CRect();
  CRect rc = GetClientRect();
  int top = rc.top + GetHeaderHeight() + locator_->Item2Position(row) - GetScrollPos(TRUE);
  int left = rc.left - GetScrollPos(FALSE);
  int width = header_ ? header_->GetTotalWidth() : 0;
  return CRect(left, top, left + width, top + locator_->GetItemHeight(row));
}

void SMCListViewEx::LayoutColumns(SItemPanel* panel) {
  if (!header_ || !adapter_) return;
  CRect rc = panel->GetWindowRect();
  int x = rc.left;
  for (int order = 0; order < header_->GetItemCount(); ++order) {
    int index = header_->GetOriItemIndex(order);
    int width = header_->GetItemLayoutWidth(index).toPixelSize(GetScale());
    SStringW name = adapter_->GetColumnName(index);
    if (SWindow* col = panel->FindChildByName(name)) col->Move(CRect(x, rc.top, x + width, rc.bottom));
    x += width;
  }
}

void SMCListViewEx::UpdateVisibleItems() {
  if (!adapter_ || !locator_ || updating_) return;
  updating_ = true;
  dataInvalidated_ = 0;
  const int oldFirst = firstVisible_;
  const int oldTotal = locator_->GetTotalHeight();
  const int pos = GetScrollPos(TRUE);
  const int page = static_cast<int>(ScrollInfo(TRUE).nPage);
  const int count = adapter_->GetCount();
  int first = count > 0 ? locator_->Position2Item(pos) : -1;
  int y = first >= 0 ? locator_->Item2Position(first) : 0;
  int hoverRow = RowOf(hoverPanel_);
  hoverPanel_ = nullptr;
  std::vector<ItemInfo> old = std::move(visible_);
  visible_.clear();
  pugi::xml_node tmpl = GetTemplate();
  const int width = header_ ? header_->GetTotalWidth() : 0;

  // Panels of rows that leave the view go to their bins first, so that a
  // jump reuses them instead of making new ones.
  int end = first;
  for (int yy = y; end >= 0 && end < count && yy < pos + page; ++end)
    yy += locator_->GetItemHeight(end) + locator_->GetDividerSize();
  auto recycle = [this](ItemInfo& o) {
    if (o.panel->GetState() & WndState_Hover) o.panel->SSendMessage(WM_MOUSELEAVE);
    Muted(o.panel, [&] { o.panel->ModifyState(0, WndState_Check, FALSE); });
    ClearPanelFocus(o.panel);
    if (capturedPanel_ == o.panel) capturedPanel_ = nullptr;
    o.panel->SetVisible(FALSE, FALSE);
    bins_[std::min(static_cast<size_t>(o.viewType), bins_.size() - 1)].push_back(o.panel);
    o.panel = nullptr;
  };
  for (size_t i = 0; i < old.size(); ++i) {
    int row = oldFirst + static_cast<int>(i);
    if (first < 0 || row < first || row >= end) recycle(old[i]);
  }

  for (int row = first; row != -1 && row < count && y < pos + page; ++row) {
    DWORD state = (row == hoverRow ? WndState_Hover : 0) | (adapter_->IsSelected(row) ? WndState_Check : 0);
    int type = std::clamp(adapter_->GetItemViewType(row, state), 0, static_cast<int>(bins_.size()) - 1);
    SItemPanel* panel = nullptr;
    if (oldFirst >= 0 && row >= oldFirst && row < oldFirst + static_cast<int>(old.size())) {
      ItemInfo& o = old[static_cast<size_t>(row - oldFirst)];
      if (o.panel && o.viewType == type) {
        panel = o.panel;
        o.panel = nullptr;
      }
    }
    if (!panel) {
      auto& bin = bins_[static_cast<size_t>(type)];
      if (!bin.empty()) {
        panel = bin.front();
        bin.erase(bin.begin());
      } else {
        panel = NewPanel();
      }
      panel->SetItemIndex(row);
    }
    panel->SetVisible(TRUE, FALSE);
    CRect rc = GetItemRect(row);
    rc.right = rc.left + width;
    if (locator_->IsFixHeight()) {
      panel->Move(rc);
    } else {
      rc.bottom = rc.top + 100000;
    }
    Muted(panel, [&] {
      panel->ModifyState(0, kAllStates, FALSE);
      panel->ModifyState(state, 0, FALSE);
    });
    if (state & WndState_Hover) hoverPanel_ = panel;
    adapter_->GetView(row, panel, tmpl);
    panel->SSendMessage(UM_SETCOLORIZE, GetColorizeColor());
    if (!locator_->IsFixHeight()) {
      SIZE sz = adapter_->GetViewDesiredSize(row, panel, &rc);
      locator_->SetItemHeight(row, static_cast<int>(sz.cy));
      rc.bottom = rc.top + static_cast<int>(sz.cy);
      panel->Move(rc);
    }
    panel->UpdateChildrenPosition();
    LayoutColumns(panel);
    visible_.push_back(ItemInfo{panel, type});
    y += locator_->GetItemHeight(row) + locator_->GetDividerSize();
  }

  for (ItemInfo& o : old)
    if (o.panel) recycle(o);
  firstVisible_ = visible_.empty() ? -1 : first;
  updating_ = false;
  if (!locator_->IsFixHeight() && locator_->GetTotalHeight() != oldTotal) {
    UpdateScrollBar();
    UpdateVisibleItems();
  }
}

void SMCListViewEx::OnItemRequestRelayout(SItemPanel* item) {
  if (!item) return;
  item->UpdateChildrenPosition();
  LayoutColumns(item);
}

BOOL SMCListViewEx::OnItemGetRect(const SItemPanel* item, CRect& rc) const {
  for (const ItemInfo& v : visible_) {
    if (v.panel != item) continue;
    rc = GetItemRect(RowOf(item));
    return TRUE;
  }
  return FALSE;
}

void SMCListViewEx::OnItemSetCapture(SItemPanel* item, BOOL capture) {
  if (capture && item) {
    SetCapture();
    capturedPanel_ = item;
    return;
  }
  if (!item) {
    ReleaseCapture();
    innerCapture_ = 0;
  }
  capturedPanel_ = nullptr;
}

// ---------------------------------------------------------------- geometry

void SMCListViewEx::UpdateScrollBar() {
  const int W = header_ ? header_->GetTotalWidth() : 0;
  const int H = locator_ && adapter_ ? locator_->GetTotalHeight() : 0;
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
  if (h >= H && (h >= H + s || w >= W)) {
    set(vsi, h - 1, h);
    vsi.nPos = 0;
    if (hscrollAllowed_ && w < W) {
      bars |= SSB_HORZ;
      set(hsi, W - 1, w);
    } else {
      set(hsi, w - 1, w);
      hsi.nPos = 0;
    }
  } else {
    // A forbidden bar still scrolls (keys, rubber band): the range is set, the bar not shown.
    if (vscrollAllowed_) bars |= SSB_VERT;
    set(vsi, H - 1, h);
    if (hscrollAllowed_ && w - s < W) {
      bars |= SSB_HORZ;
      vsi.nPage = static_cast<UINT>(std::max(h - s, 0));
      set(hsi, W - 1, w - s);
    } else {
      set(hsi, w - 1, w);
      hsi.nPos = 0;
    }
  }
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
  if (!header_) return;
  CRect rc = GetClientRect();
  header_->Move(CRect(rc.left - GetScrollPos(FALSE), rc.top, rc.right, rc.top + GetHeaderHeight()));
}

void SMCListViewEx::UpdateChildrenPosition() {
  SPanel::UpdateChildrenPosition();
  UpdateHeaderCtrl();
}

void SMCListViewEx::OnSize(UINT, CSize) {
  UpdateScrollBar();
  UpdateHeaderCtrl();
  if (header_ && locator_) {
    for (ItemInfo& it : visible_) {
      CRect rc = GetItemRect(RowOf(it.panel));
      it.panel->Move(rc);
    }
  }
  UpdateVisibleItems();
}

int SMCListViewEx::GetScrollLineSize(BOOL vertical) {
  return vertical && locator_ ? std::max(1, locator_->GetScrollLineSize()) : SPanel::GetScrollLineSize(vertical);
}

void SMCListViewEx::ScrollUpdate() {
  UpdateHeaderCtrl();
  UpdateVisibleItems();
  Invalidate();
}

BOOL SMCListViewEx::OnScroll(BOOL vertical, UINT code, int pos) {
  const int before = GetScrollPos(vertical);
  BOOL changed = SPanel::OnScroll(vertical, code, pos);
  if (band_ && vertical && code != SB_ENDSCROLL) FollowBandAfterScroll(changed != FALSE, GetScrollPos(TRUE) - before);
  return changed;
}

// ---------------------------------------------------------------- selection

void SMCListViewEx::SetSel(int row) {
  if (!adapter_ || row >= adapter_->GetCount()) return;
  if (row < 0) row = -1;
  const int old = curSel_;
  curSel_ = row;
  adapter_->SelectOnly(row);
  EventLVSelChanging changing(this);
  changing.iOldSel = old;
  changing.iNewSel = row;
  FireEvent(changing);
  if (changing.bCancel) {
    curSel_ = old;
    if (adapter_) adapter_->SelectOnly(old);
    return;
  }
  if (old == row) return;
  if (SItemPanel* p = GetItemPanel(old)) {
    ClearPanelFocus(p);
    Muted(p, [&] { p->ModifyState(0, WndState_Check, FALSE); });
    p->Invalidate();
  }
  if (SItemPanel* p = GetItemPanel(row)) {
    Muted(p, [&] { p->ModifyState(WndState_Check, 0, FALSE); });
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
  if (firstVisible_ < 0 || row <= firstVisible_) {
    OnScroll(TRUE, SB_THUMBPOSITION, locator_->Item2Position(row));
  } else if (row < last) {
    return;
  } else if (row == adapter_->GetCount() - 1) {
    OnScroll(TRUE, SB_BOTTOM, 0);
  } else {
    OnScroll(TRUE, SB_THUMBPOSITION, locator_->Item2Position(row + 1) - static_cast<int>(ScrollInfo(TRUE).nPage));
  }
}

BOOL SMCListViewEx::OnItemClick(EventArgs* e) {
  auto* panel = sobj_cast<SItemPanel>(e->Sender());
  int row = RowOf(panel);
  if (panel && row != curSel_) SetSel(row);
  return FALSE;
}

// ---------------------------------------------------------------- header

BOOL SMCListViewEx::OnHeaderSizeChanging(EventArgs*) {
  UpdateScrollBar();
  UpdateHeaderCtrl();
  for (ItemInfo& it : visible_) {
    it.panel->Move(GetItemRect(RowOf(it.panel)));
    LayoutColumns(it.panel);
  }
  InvalidateRect(GetListRect());
  return TRUE;
}

BOOL SMCListViewEx::OnHeaderClick(EventArgs* e) {
  auto* evt = static_cast<EventHeaderClick*>(e);
  if (!adapter_ || !header_) return TRUE;
  const int n = header_->GetItemCount();
  if (n <= 0) return TRUE;
  std::vector<UINT> flags(static_cast<size_t>(n), ST_NULL);
  std::vector<int> indexOfOrder(static_cast<size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    SHDITEM item;
    header_->GetItem(i, &item);
    if (item.order < 0 || item.order >= n) continue;
    flags[static_cast<size_t>(item.order)] = item.sortFlag;
    indexOfOrder[static_cast<size_t>(item.order)] = i;
  }
  int column = header_->GetItemOrder(evt->iItem);
  if (column < 0) return TRUE;
  if (adapter_->OnSort(column, flags.data(), n)) {
    for (int o = 0; o < n; ++o) {
      if (indexOfOrder[static_cast<size_t>(o)] < 0) continue;
      SHDITEM item;
      item.mask = SHDI_SORTFLAG;
      item.sortFlag = flags[static_cast<size_t>(o)];
      header_->SetItem(indexOfOrder[static_cast<size_t>(o)], item);
    }
    OnDataSetChanged();
  }
  return TRUE;
}

// ---------------------------------------------------------------- painting

void SMCListViewEx::OnPaint(IRenderTarget* rt) {
  if (dataInvalidated_) {
    UpdateVisibleItems();
    dataInvalidated_ = 0;
  }
  SPanel::OnPaint(rt);
  if (!visible_.empty()) {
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
}

void SMCListViewEx::OnColorize(COLORREF color) {
  for (ItemInfo& it : visible_) it.panel->SSendMessage(UM_SETCOLORIZE, color);
}

void SMCListViewEx::OnScaleChanged(int scale) {
  if (locator_) locator_->SetScale(scale);
  for (ItemInfo& it : visible_) it.panel->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
  for (auto& bin : bins_)
    for (SItemPanel* p : bin) p->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
  SPanel::OnScaleChanged(scale);
}

// ---------------------------------------------------------------- keys and focus

void SMCListViewEx::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  if (!adapter_) {
    SetMsgHandled(FALSE);
    return;
  }
  if (wantTab_) {
    if (SItemPanel* p = GetItemPanel(curSel_)) {
      BOOL handled = FALSE;
      p->SSendMessage(WM_KEYDOWN, ch, MAKELPARAM(repeat, flags), &handled);
      if (handled) return;
    }
  }
  const int count = adapter_->GetCount();
  int next = -1;
  switch (ch) {
    case VK_DOWN:
      if (curSel_ < count - 1) next = curSel_ + 1;
      break;
    case VK_UP:
      if (curSel_ > 0) next = curSel_ - 1;
      break;
    case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END: {
      OnScroll(TRUE, ch == VK_PRIOR ? SB_PAGEUP : ch == VK_NEXT ? SB_PAGEDOWN : ch == VK_HOME ? SB_TOP : SB_BOTTOM, 0);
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
  if (SItemPanel* p = GetItemPanel(curSel_)) p->RestoreFocusedView();
}

void SMCListViewEx::OnKillFocus(SWND next) {
  SPanel::OnKillFocus(next);
  drag_ = false;
  if (band_) EndRubberBand();
  KillTimer(kAutoScrollTimer);
  timerRunning_ = false;
  OnItemSetCapture(nullptr, FALSE);
  if (SItemPanel* p = GetItemPanel(curSel_)) p->StoreFocusedView();
}

BOOL SMCListViewEx::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  if (SItemPanel* p = GetItemPanel(curSel_)) {
    BOOL handled = FALSE;
    LRESULT r = ForwardToPanel(p, WM_MOUSEWHEEL, (static_cast<WPARAM>(flags & 0xFFFF) | (static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16)), MAKELPARAM(pt.x, pt.y), &handled);
    if (handled && r) return TRUE;
  }
  return SPanel::OnMouseWheel(flags, delta, pt);
}

BOOL SMCListViewEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEHWHEEL && msg != WM_MOUSEWHEEL) {
    result = 0;
    OnMouseEvent(msg, wParam, lParam);
    return TRUE;
  }
  if (msg == WM_MOUSELEAVE) OnMouseLeaveView();
  const bool keyish = (msg >= WM_KEYFIRST && msg <= WM_KEYLAST && msg != WM_KEYDOWN) || msg == WM_IME_STARTCOMPOSITION ||
                      msg == WM_IME_ENDCOMPOSITION || msg == WM_IME_COMPOSITION || msg == WM_IME_CHAR ||
                      msg == WM_IME_REQUEST;
  if (keyish) {
    if (SItemPanel* p = GetItemPanel(curSel_)) {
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
  SItemPanel* panel = capturedPanel_ ? capturedPanel_ : HitTest(pt);
  if (panel) {
    SWindow* w = SWindow::GetWindowFromSwnd(innerCapture_);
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
