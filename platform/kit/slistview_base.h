#pragma once
// What the kit's list view and the program's multi-column list view share:
// an adapter bound through a data-set observer, the row template and the item
// locator made from it, item panels for the rows in the viewport only, and a
// recycle bin of panels per view type that panels scrolling out wait in to
// be reused. The views say where a row lies, how big their page is, which
// states a row shows and what becomes of a panel shown or parked.
#include <vector>

#include "platform/kit/listview_item_locator.h"
#include "platform/kit/lv_adapter.h"
#include "platform/kit/sitem_panel.h"
#include "platform/kit/spanel.h"

namespace SOUI {

class SListViewBase;

// Hands the adapter's notifications to its view; holds the view uncounted
// (the view owns the observer and detaches it when it goes).
class SListViewDataSetObserver : public TObjRefImpl<ILvDataSetObserver> {
 public:
  explicit SListViewDataSetObserver(SListViewBase* view) : view_(view) {}
  void OnChanged() override;
  void OnInvalidated() override;
  void OnItemChanged(int position) override;
  void Detach() { view_ = nullptr; }

 private:
  SListViewBase* view_;
};

class SListViewBase : public SPanel, public IItemContainer {
 public:
  SListViewBase();
  ~SListViewBase() override;

  IListViewItemLocator* GetItemLocator() const { return locator_; }
  void SetItemLocator(IListViewItemLocator* locator);
  pugi::xml_node GetTemplate() const { return template_.first_child(); }
  int GetSel() const { return sel_; }
  // A row's rectangle in host coordinates.
  virtual CRect GetItemRect(int row) const = 0;
  // The panel of a visible row, or null.
  SItemPanel* GetItemPanel(int row) const;
  int GetFirstVisibleItem() const { return firstVisible_; }
  int GetVisibleItemCount() const { return static_cast<int>(visible_.size()); }
  // Panels made so far (visible and recycled).
  int GetCreatedPanelCount() const { return createdPanels_; }

  // The adapter's notifications: the rows changed (count or content), must
  // be shown again at the next paint, or one row changed (shown again).
  void OnDataSetChanged();
  void OnDataSetInvalidated();
  virtual void OnItemDataChanged(int row);

  int GetScrollLineSize(BOOL vertical) override;
  UINT OnGetDlgCode() const override { return wantTab_ ? SC_WANTALLKEYS : SC_WANTARROWS; }

  // IItemContainer
  BOOL OnItemGetRect(const SItemPanel* item, CRect& rc) const override;
  BOOL IsItemRedrawDelay() const override { return TRUE; }
  void OnItemRequestRelayout(SItemPanel* item) override;

 protected:
  struct ItemInfo {
    SItemPanel* panel;
    int viewType;
  };

  // Copies the row template and installs the locator it asks for: fixed rows
  // of "itemHeight" when above 0, else flexible rows measured when shown
  // ("defHeight" until then, 30dp by default); both at the view's scale.
  void InitTemplate(pugi::xml_node tmpl);
  // The part of binding an adapter (null unbinds) both views do: every panel
  // goes, the observer moves to the new adapter, which gets the template, and
  // there is one empty bin per view type. False, changing nothing, before
  // the layout made a locator.
  bool BindAdapter(ILvAdapter* adapter);
  // Builds the panels of the rows in the viewport, reusing those of rows
  // still shown and taking others from the bins.
  void UpdateVisibleItems();
  // Positions and fills a shown row's panel; flexible rows are measured.
  void FillPanel(int row, SItemPanel* panel);
  void DestroyAllPanels();
  int RowOf(const SItemPanel* panel) const { return panel ? static_cast<int>(panel->GetItemIndex()) : -1; }

  // ---- what each view decides
  // Before the panels are built anew.
  virtual void BeginRowsUpdate() {}
  virtual void UpdateScrollBar() = 0;
  // After the rows changed: the scroll bars and whatever depends on them.
  virtual void UpdateRowsGeometry() { UpdateScrollBar(); }
  // The height of the rows' viewport.
  virtual int GetRowsPageHeight() const = 0;
  // The states a row's panel shows (WndState_*).
  virtual DWORD GetRowState(int row) const { return row == sel_ ? WndState_Check : 0; }
  // Puts the row states on a panel about to be shown (`reused`: it showed
  // this row already).
  virtual void ApplyRowState(SItemPanel* panel, DWORD state, bool reused);
  // A panel was made, is about to be shown, or was parked in a bin.
  virtual void OnPanelCreated(SItemPanel* /*panel*/) {}
  virtual void OnPanelShown(SItemPanel* panel, bool reused) = 0;
  virtual void OnPanelRecycled(SItemPanel* panel) = 0;
  // The adapter filled a panel (before it is measured and laid out).
  virtual void OnPanelFilled(SItemPanel* /*panel*/) {}
  // Every panel is gone.
  virtual void OnPanelsDestroyed() {}
  // EventItemPanelClick of a panel.
  virtual BOOL OnItemClick(EventArgs* e) = 0;

  // The scale goes to the locator and to the parked panels as well.
  void OnScaleChanged(int scale) override;

  SAutoRefPtr<ILvAdapter> adapter_;
  SListViewDataSetObserver* observer_ = nullptr;
  SAutoRefPtr<IListViewItemLocator> locator_;
  pugi::xml_document template_;
  int firstVisible_ = -1;
  std::vector<ItemInfo> visible_;
  std::vector<std::vector<SItemPanel*>> bins_;
  int sel_ = -1;
  bool dataInvalidated_ = true;
  bool updating_ = false;
  int createdPanels_ = 0;
  SLayoutSize dividerSize_;
  SStringW dividerSkinName_;
  int wantTab_ = 0;

 private:
  SItemPanel* NewPanel();
  void DestroyPanel(SItemPanel* panel);
  void Recycle(ItemInfo& info);
};

// Runs f with the window's events silenced (state changes of recycling are
// not news).
template <class F>
void WithEventsMuted(SWindow* w, F f) {
  SEventSet* events = w->GetEventSet();
  const bool was = events->isMuted();
  events->setMutedState(true);
  f();
  events->setMutedState(was);
}

}  // namespace SOUI
