/*
 * Keeps one panel for each row in the viewport, filled by the adapter, and parks the others for
 * reuse. InitTemplate installs the locator, BindAdapter then connects the data, and changes come
 * back through the observer to UpdateVisibleItems, which turns the scroll position into a run of
 * rows. visible_ holds consecutive rows starting at firstVisible_, so a row's index is its
 * distance from that one. Outside a rebuild a panel sits either in visible_ or in the bin of its
 * view type.
 */
#include "platform/kit/slistview_base.h"

#include <algorithm>

#include "platform/kit/attr_parsers.h"
#include "platform/kit/xml_util.h"

namespace SOUI {

namespace {
// The state bits that belong to the row and not to the panel; they are cleared on parking so that
// the next row does not inherit them.
constexpr DWORD kRowStates = WndState_Hover | WndState_PushDown | WndState_Check;
// A flexible row is filled in a panel this tall, then measured.
constexpr int kUnmeasuredRowHeight = 100000;
}  // namespace

// ---------------------------------------------------------------- observer

void SListViewDataSetObserver::OnChanged() {
  if (view_) view_->OnDataSetChanged();
}

void SListViewDataSetObserver::OnInvalidated() {
  if (view_) view_->OnDataSetInvalidated();
}

void SListViewDataSetObserver::OnItemChanged(int position) {
  if (view_) view_->OnItemDataChanged(position);
}

// ---------------------------------------------------------------- life

SListViewBase::SListViewBase() {
  focusable_ = TRUE;
  clipClient_ = TRUE;
  updateInterval_ = 40;
  observer_ = new SListViewDataSetObserver(this);
  eventSet_.addEvent(EVENTID(EventLVSelChanging));
  eventSet_.addEvent(EVENTID(EventLVSelChanged));
}

// Detach comes before Release because someone else may still hold the observer; after it, late
// notifications do nothing. Hooks called from here reach this class's own versions, as the derived
// part is already gone.
SListViewBase::~SListViewBase() {
  if (adapter_) adapter_->UnregisterDataSetObserver(observer_);
  DestroyAllPanels();
  observer_->Detach();
  observer_->Release();
}

// ---------------------------------------------------------------- template, locator, adapter

void SListViewBase::InitTemplate(pugi::xml_node tmpl) {
  template_.reset();
  template_.append_copy(tmpl).remove_attribute("_consumed");
  SLayoutSize height{0.f, attr::DefaultUnit()};
  if (auto a = FindAttributeNoCase(tmpl, "itemHeight")) attr::ParseLayoutSize(Utf8ToW(a.value()), &height, attr::DefaultUnit());
  SAutoRefPtr<IListViewItemLocator> loc;
  // A height that stays 0 selects flexible rows: itemHeight="54" gives fixed rows, no such
  // attribute gives flexible ones starting at 30dp.
  if (height.value > 0) {
    loc.Attach(new SListViewItemLocatorFix(height, dividerSize_));
  } else {
    SLayoutSize def{30.f, LayoutUnit::dp};
    if (auto a = FindAttributeNoCase(tmpl, "defHeight")) attr::ParseLayoutSize(Utf8ToW(a.value()), &def, attr::DefaultUnit());
    loc.Attach(new SListViewItemLocatorFlex(def, dividerSize_));
  }
  // Flexible rows too: their default height and the dividers are in layout units.
  loc->SetScale(GetScale());
  SetItemLocator(loc);
}

void SListViewBase::SetItemLocator(IListViewItemLocator* locator) {
  locator_ = locator;
  // The locator needs the adapter before the refresh below asks it for heights and positions.
  if (locator_) locator_->SetAdapter(adapter_);
  OnDataSetChanged();
}

bool SListViewBase::BindAdapter(ILvAdapter* adapter) {
  if (!locator_) return false;
  if (adapter_) adapter_->UnregisterDataSetObserver(observer_);
  // Panels go before bins_ is assigned anew, which would otherwise drop the only pointers to the
  // parked ones.
  DestroyAllPanels();
  adapter_ = adapter;
  locator_->SetAdapter(adapter_);
  if (adapter_) {
    adapter_->InitByTemplate(GetTemplate());
    adapter_->RegisterDataSetObserver(observer_);
    // At least one bin, even for an adapter reporting no view types, because bin indexes are
    // limited to size() - 1.
    bins_.assign(static_cast<size_t>(std::max(1, adapter_->GetViewTypeCount())), {});
    locator_->OnDataSetChanged();
  }
  return true;
}

void SListViewBase::OnDataSetChanged() {
  if (!adapter_ || !locator_) return;
  locator_->OnDataSetChanged();
  // The selection is kept by index, not by content: with row 3 selected, a row inserted above
  // leaves row 3 selected. It is dropped without an event when the index no longer exists.
  if (sel_ >= adapter_->GetCount()) sel_ = -1;
  UpdateRowsGeometry();
  UpdateVisibleItems();
  Invalidate();
}

void SListViewBase::OnDataSetInvalidated() {
  // Any rebuild clears this, so one that happens before the next paint makes the rebuild there
  // unnecessary.
  dataInvalidated_ = true;
  Invalidate();
}

void SListViewBase::OnItemDataChanged(int row) {
  // A row without a panel needs no work, as it is filled from the adapter when it comes into view.
  if (SItemPanel* p = GetItemPanel(row)) {
    FillPanel(row, p);
    p->Invalidate();
  }
}

// ---------------------------------------------------------------- panels

SItemPanel* SListViewBase::NewPanel() {
  auto* panel = new SItemPanel;
  panel->SetItemContainer(this);
  panel->subscribeEvent<EventItemPanelClick>(Subscriber(&SListViewBase::OnItemClick, this));
  ++createdPanels_;
  OnPanelCreated(panel);
  return panel;
}

void SListViewBase::DestroyPanel(SItemPanel* panel) {
  // Attached panels are destroyed through their parent. Parked ones have no parent, so they are
  // sent WM_DESTROY and deleted by hand.
  if (panel->GetParent() == this) {
    DestroyChild(panel);
    return;
  }
  panel->SSendMessage(WM_DESTROY);
  delete panel;
}

void SListViewBase::DestroyAllPanels() {
  for (ItemInfo& it : visible_) DestroyPanel(it.panel);
  visible_.clear();
  // The bins are emptied but not removed, so their number still fits the adapter's view types.
  for (auto& bin : bins_) {
    for (SItemPanel* p : bin) DestroyPanel(p);
    bin.clear();
  }
  firstVisible_ = -1;
  OnPanelsDestroyed();
}

void SListViewBase::Recycle(ItemInfo& info) {
  SItemPanel* panel = info.panel;
  // Sent while the hover bit is still set and the panel is still attached, before the remaining
  // row states are cleared silently.
  if (panel->GetState() & WndState_Hover) panel->SSendMessage(WM_MOUSELEAVE);
  WithEventsMuted(panel, [&] { panel->ModifyState(0, kRowStates, FALSE); });
  OnPanelRecycled(panel);
  // Uses the view type the panel was shown with, since the adapter may by now report another for
  // that row. A type beyond the last bin goes into the last one.
  bins_[std::min(static_cast<size_t>(info.viewType), bins_.size() - 1)].push_back(panel);
  info.panel = nullptr;
}

void SListViewBase::ApplyRowState(SItemPanel* panel, DWORD state, bool reused) {
  // The mouse is still over a reused row that shows hover.
  const DWORD remove = reused ? (kRowStates & ~WndState_Hover) : kRowStates;
  // Wanted bits are taken out of the removal mask: a reused, selected row gets the check bit,
  // loses the pushed bit and keeps hover.
  WithEventsMuted(panel, [&] { panel->ModifyState(state, remove & ~state, FALSE); });
}

SItemPanel* SListViewBase::GetItemPanel(int row) const {
  // With firstVisible_ 10 and five panels, row 12 is index 2 and row 15 gives null.
  if (firstVisible_ < 0 || row < firstVisible_ || row >= firstVisible_ + static_cast<int>(visible_.size())) return nullptr;
  return visible_[static_cast<size_t>(row - firstVisible_)].panel;
}

void SListViewBase::FillPanel(int row, SItemPanel* panel) {
  CRect rc = GetItemRect(row);
  const bool fixed = locator_->IsFixHeight();
  // A flexible row already has its final width here, so only its height is open when the adapter
  // measures it.
  panel->Move(fixed ? rc : CRect(rc.left, rc.top, rc.right, rc.top + kUnmeasuredRowHeight));
  adapter_->GetView(row, panel, GetTemplate());
  OnPanelFilled(panel);
  if (!fixed) {
    SIZE sz = adapter_->GetViewDesiredSize(row, panel, &rc);
    locator_->SetItemHeight(row, static_cast<int>(sz.cy));
    rc.bottom = rc.top + static_cast<int>(sz.cy);
    panel->Move(rc);
  }
  // Comes last, so that the children are laid out in the final rectangle with the content just
  // filled in.
  OnItemRequestRelayout(panel);
}

void SListViewBase::UpdateVisibleItems() {
  // Calls made by the adapter or a hook during a rebuild return at once, because visible_ is then
  // only partly filled.
  if (!adapter_ || !locator_ || updating_) return;
  updating_ = true;
  dataInvalidated_ = false;
  const int oldFirst = firstVisible_;
  const int oldTotal = locator_->GetTotalHeight();
  const int pos = GetScrollPos(TRUE);
  const int page = GetRowsPageHeight();
  const int count = adapter_->GetCount();
  const int first = count > 0 ? locator_->Position2Item(pos) : -1;
  // The top of the first row, which lies above the scroll position when that row is partly
  // scrolled out.
  int y = first >= 0 ? locator_->Item2Position(first) : 0;
  BeginRowsUpdate();
  std::vector<ItemInfo> old = std::move(visible_);
  visible_.clear();

  // Panels of rows that leave the view go back to their bins first, so that
  // a jump reuses them instead of making new ones.
  int end = first;
  // Predicts the end of the run: at position 120 with a page of 200, rows of 54 plus a divider of
  // 1 and row 2 at 110, the sum passes 320 after row 5, so end is 6. For flexible rows not yet
  // measured this is an estimate.
  for (int yy = y; end >= 0 && end < count && yy < pos + page; ++end)
    yy += locator_->GetItemHeight(end) + locator_->GetDividerSize();
  for (size_t i = 0; i < old.size(); ++i) {
    const int row = oldFirst + static_cast<int>(i);
    if (first < 0 || row < first || row >= end) Recycle(old[i]);
  }

  for (int row = first; row >= 0 && row < count && y < pos + page; ++row) {
    const DWORD state = GetRowState(row);
    const int type = std::clamp(adapter_->GetItemViewType(row, state), 0, static_cast<int>(bins_.size()) - 1);
    SItemPanel* panel = nullptr;
    bool reused = false;
    if (oldFirst >= 0 && row >= oldFirst && row < oldFirst + static_cast<int>(old.size())) {
      ItemInfo& o = old[static_cast<size_t>(row - oldFirst)];
      // A row keeps its panel only if its view type is unchanged. Setting the old entry to null
      // marks the panel as taken.
      if (o.panel && o.viewType == type) {
        panel = o.panel;
        o.panel = nullptr;
        reused = true;
      }
    }
    if (!panel) {
      auto& bin = bins_[static_cast<size_t>(type)];
      if (!bin.empty()) {
        panel = bin.back();
        bin.pop_back();
      } else {
        panel = NewPanel();
      }
      // Set before the hooks and FillPanel run, since RowOf reads the row from the panel.
      panel->SetItemIndex(row);
    }
    OnPanelShown(panel, reused);
    ApplyRowState(panel, state, reused);
    FillPanel(row, panel);
    visible_.push_back(ItemInfo{panel, type});
    // Added after filling, when a flexible row's measured height is known.
    y += locator_->GetItemHeight(row) + locator_->GetDividerSize();
  }

  // Collects what the prediction missed: panels whose row changed its view type, and rows pushed
  // out of the page by taller measured ones.
  for (ItemInfo& o : old)
    if (o.panel) Recycle(o);
  firstVisible_ = visible_.empty() ? -1 : first;
  // Cleared before the call below, which would otherwise return at once. Measuring changed the
  // total height, so the scroll range and the rows are worked out again until a pass leaves the
  // total unchanged.
  updating_ = false;
  if (!locator_->IsFixHeight() && locator_->GetTotalHeight() != oldTotal) {
    UpdateScrollBar();
    UpdateVisibleItems();
  }
}

// ---------------------------------------------------------------- kit window

int SListViewBase::GetScrollLineSize(BOOL vertical) {
  // At least 1, so that a line step always moves the list.
  return vertical && locator_ ? std::max(1, locator_->GetScrollLineSize()) : SPanel::GetScrollLineSize(vertical);
}

BOOL SListViewBase::OnItemGetRect(const SItemPanel* item, CRect& rc) const {
  if (!item) return FALSE;
  // Only shown panels have a rectangle; a parked one still carries the index of its former row and
  // gets FALSE.
  for (const ItemInfo& v : visible_) {
    if (v.panel != item) continue;
    rc = GetItemRect(RowOf(item));
    return TRUE;
  }
  return FALSE;
}

void SListViewBase::OnItemRequestRelayout(SItemPanel* item) {
  if (item) item->UpdateChildrenPosition();
}

void SListViewBase::OnScaleChanged(int scale) {
  if (locator_) locator_->SetScale(scale);
  // Parked panels are not children, so a scale change passed down the window tree would miss them.
  for (auto& bin : bins_)
    for (SItemPanel* p : bin) p->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
  SPanel::OnScaleChanged(scale);
}

}  // namespace SOUI
