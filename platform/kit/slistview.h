#pragma once
// "listview": a virtual list of rows. An adapter gives the row count and fills
// the item panel of each visible row from the "template" child; only rows in
// the viewport have panels, and panels that scroll out wait in a bin per view
// type to be reused (SListViewBase). Rows lie where the item locator says:
// fixed height when the template has "itemHeight", else flexible (measured,
// "defHeight").
//
//   <listview name="lv" dividerSize="1" dividerSkin="...">
//     <template itemHeight="54" colorHover="#EEEEEE" colorSelected="#DDEEFF"> ... </template>
//   </listview>
//
// Selection: a click on a row, Up/Down, PageUp/PageDown, Home/End; each change
// fires EventLVSelChanging (cancellable) and EventLVSelChanged.
#include "platform/kit/slistview_base.h"

namespace SOUI {

class SListView : public SListViewBase {
  DEF_SOBJECT(SPanel, L"listview")
 public:
  // Binds an adapter (null unbinds); false before the layout made a locator.
  BOOL SetAdapter(ILvAdapter* adapter);
  ILvAdapter* GetAdapter() const { return adapter_; }

  // Selects a row (-1: none); with notify the selection events fire and the
  // changing event may cancel.
  void SetSel(int row, BOOL notify = FALSE);
  void EnsureVisible(int row);
  // The panel under pt (host coordinates), or null.
  SItemPanel* HitTest(CPoint pt) const;
  CRect GetItemRect(int row) const override;

  BOOL CreateChildren(pugi::xml_node node) override;
  void UpdateChildrenPosition() override;
  BOOL OnScroll(BOOL vertical, UINT code, int pos) override;

  // IItemContainer: a pressed row holds the mouse until the button is released.
  void OnItemSetCapture(SItemPanel* item, BOOL capture) override;
  SItemPanel* GetCapturedItem() const;

  SOUI_ATTRS_BEGIN()
    ATTR_LAYOUTSIZE(L"dividerSize", dividerSize_, FALSE)
    ATTR_STRINGW(L"dividerSkin", dividerSkinName_, TRUE)
    ATTR_INT(L"wantTab", wantTab_, FALSE)
  SOUI_ATTRS_END()

 protected:
  void UpdateScrollBar() override;
  int GetRowsPageHeight() const override { return GetClientRect().Height(); }
  // The panels are the view's children while they show a row.
  void OnPanelShown(SItemPanel* panel, bool reused) override;
  void OnPanelRecycled(SItemPanel* panel) override { RemoveChild(panel); }
  void ScrollUpdate() override { UpdateVisibleItems(); Invalidate(); }
  BOOL OnItemClick(EventArgs* e) override;

  void OnPaint(IRenderTarget* rt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnDestroy() override;
  void OnSize(UINT type, CSize size) override;

  SWND capturedItem_ = 0;
};

}  // namespace SOUI
