#pragma once
// "listview": a virtual list of rows. An adapter gives the row count and fills
// the item panel of each visible row from the "template" child; only rows in
// the viewport have panels, and panels that scroll out wait in a bin per view
// type to be reused. Rows lie where the item locator says: fixed height when
// the template has "itemHeight", else flexible (measured, "defHeight").
//
//   <listview name="lv" dividerSize="1" dividerSkin="...">
//     <template itemHeight="54" colorHover="#EEEEEE" colorSelected="#DDEEFF"> ... </template>
//   </listview>
//
// Selection: a click on a row, Up/Down, PageUp/PageDown, Home/End; each change
// fires EventLVSelChanging (cancellable) and EventLVSelChanged.
#include <memory>
#include <vector>

#include "platform/kit/listview_item_locator.h"
#include "platform/kit/lv_adapter.h"
#include "platform/kit/sitem_panel.h"
#include "platform/kit/spanel.h"

namespace SOUI {

class SListView : public SPanel, public IItemContainer {
  DEF_SOBJECT(SPanel, L"listview")
 public:
  SListView();
  ~SListView() override;

  // Binds an adapter (null unbinds); false before the layout made a locator.
  BOOL SetAdapter(ILvAdapter* adapter);
  ILvAdapter* GetAdapter() const { return adapter_; }
  IListViewItemLocator* GetItemLocator() const { return locator_; }
  void SetItemLocator(IListViewItemLocator* locator);
  pugi::xml_node GetTemplate() const { return template_.first_child(); }

  int GetSel() const { return sel_; }
  // Selects a row (-1: none); with notify the selection events fire and the
  // changing event may cancel.
  void SetSel(int row, BOOL notify = FALSE);
  void EnsureVisible(int row);
  // The panel under pt (host coordinates), or null.
  SItemPanel* HitTest(CPoint pt) const;
  CRect GetItemRect(int row) const;
  // The panel of a visible row, or null.
  SItemPanel* GetItemPanel(int row) const;
  int GetFirstVisibleItem() const { return firstVisible_; }
  int GetVisibleItemCount() const { return static_cast<int>(visible_.size()); }
  // Panels made so far (visible and recycled).
  int GetCreatedPanelCount() const { return createdPanels_; }

  BOOL CreateChildren(pugi::xml_node node) override;
  void UpdateChildrenPosition() override;
  BOOL OnScroll(BOOL vertical, UINT code, int pos) override;
  int GetScrollLineSize(BOOL vertical) override;
  UINT OnGetDlgCode() const override { return wantTab_ ? SC_WANTALLKEYS : SC_WANTARROWS; }

  // IItemContainer: a pressed row holds the mouse until the button is released.
  void OnItemSetCapture(SItemPanel* item, BOOL capture) override;
  BOOL OnItemGetRect(const SItemPanel* item, CRect& rc) const override;
  BOOL IsItemRedrawDelay() const override { return TRUE; }
  void OnItemRequestRelayout(SItemPanel* item) override { if (item) item->UpdateChildrenPosition(); }
  SItemPanel* GetCapturedItem() const;

  // Called by the adapter's notifications.
  void OnDataSetChanged();
  void OnDataSetInvalidated();
  void OnItemDataChanged(int row);

  SOUI_ATTRS_BEGIN()
    ATTR_LAYOUTSIZE(L"dividerSize", dividerSize_, FALSE)
    ATTR_STRINGW(L"dividerSkin", dividerSkinName_, TRUE)
    ATTR_INT(L"wantTab", wantTab_, FALSE)
  SOUI_ATTRS_END()

 protected:
  struct ItemInfo {
    SItemPanel* panel;
    int viewType;
  };
  void UpdateScrollBar();
  void UpdateVisibleItems();
  void ScrollUpdate() override { UpdateVisibleItems(); Invalidate(); }
  SItemPanel* NewPanel();
  void ReleaseAllPanels();
  void FillPanel(int row, SItemPanel* panel);
  BOOL OnItemClick(EventArgs* e);

  void OnPaint(IRenderTarget* rt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnDestroy() override;
  void OnSize(UINT type, CSize size) override;

  class Observer;
  SAutoRefPtr<ILvAdapter> adapter_;
  Observer* observer_ = nullptr;
  SAutoRefPtr<IListViewItemLocator> locator_;
  pugi::xml_document template_;
  int firstVisible_ = -1;
  std::vector<ItemInfo> visible_;
  std::vector<std::vector<SItemPanel*>> bins_;
  int sel_ = -1;
  bool dataInvalidated_ = true;
  bool updating_ = false;
  int createdPanels_ = 0;
  SWND capturedItem_ = 0;
  SLayoutSize dividerSize_;
  SStringW dividerSkinName_;
  int wantTab_ = 0;
};

}  // namespace SOUI
