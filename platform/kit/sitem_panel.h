#pragma once
// One row of a list view (or cell of a tile view): a window that holds the
// row's template children and knows its row. A click anywhere on the row
// that does not land on an interactive child (a button, a check box, an edit)
// fires EventItemPanelClick; the row shows the hover and selected (checked)
// states with "colorHover" and "colorSelected".
//
// The view that holds the panels is their item container: a press on a row
// captures the mouse for that row through it, and a row asks it for its
// rectangle and for a new layout.
#include "platform/kit/swindow.h"

namespace SOUI {

class SItemPanel;

class IItemContainer {
 public:
  virtual ~IItemContainer() = default;
  // Takes the mouse for the panel (capture) or gives it back.
  virtual void OnItemSetCapture(SItemPanel* item, BOOL capture) = 0;
  // The panel's rectangle in host coordinates; false when it is not shown.
  virtual BOOL OnItemGetRect(const SItemPanel* item, CRect& rc) const = 0;
  // Whether panels repaint with the container's next paint (true for list views).
  virtual BOOL IsItemRedrawDelay() const = 0;
  // The panel's content changed size: lay it out again.
  virtual void OnItemRequestRelayout(SItemPanel* item) = 0;
};

class SItemPanel : public SWindow {
  DEF_SOBJECT(SWindow, L"itempanel")
 public:
  SItemPanel();
  LPARAM GetItemIndex() const { return itemIndex_; }
  void SetItemIndex(LPARAM index) { itemIndex_ = index; }
  ULONG_PTR GetItemData() const { return GetUserData(); }
  void SetItemData(ULONG_PTR data) { SetUserData(data); }
  // Builds the children of the row template (the template's own attributes
  // that the panel knows are applied too).
  BOOL InitFromTemplate(pugi::xml_node xmlTemplate) { return InitFromXml(xmlTemplate); }
  void SetItemContainer(IItemContainer* container) { itemContainer_ = container; }
  IItemContainer* GetItemContainer() const { return itemContainer_; }
  // The rectangle the container gives the row (else the panel's own).
  CRect GetItemRect() const;
  // A new layout through the container (else the panel lays itself out).
  void RequestItemRelayout();
  // Remembers which element inside the row has the focus, and gives it back
  // later (when it still exists, is inside, visible and enabled).
  void StoreFocusedView();
  BOOL RestoreFocusedView();
  SWND SwndFromPoint(CPoint pt, bool includeMsgTransparent = false) override;

  SOUI_ATTRS_BEGIN()
    ATTR_COLOR(L"colorNormal", colorNormal_, TRUE)
    ATTR_COLOR(L"colorHover", colorHover_, TRUE)
    ATTR_COLOR(L"colorSelected", colorSelected_, TRUE)
    // Template attributes the list view reads itself.
    ATTR_CUSTOM(L"itemHeight", OnAttrIgnored)
    ATTR_CUSTOM(L"defHeight", OnAttrIgnored)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrIgnored(const SStringW&, BOOL) { return S_FALSE; }
  BOOL OnEraseBkgnd(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnRButtonDown(UINT flags, CPoint pt) override;
  // Whether a click on w (a descendant) is the child's own rather than the row's.
  static bool IsInteractive(SWindow* w);

  IItemContainer* itemContainer_ = nullptr;
  SWND storedFocus_ = 0;
  bool pressed_ = false;
  LPARAM itemIndex_ = -1;
  COLORREF colorNormal_ = CR_INVALID;
  COLORREF colorHover_ = CR_INVALID;
  COLORREF colorSelected_ = CR_INVALID;
};

class EventItemPanelRclick : public TplEventArgs<EventItemPanelRclick> {
  DEF_SOBJECT(TplEventArgs<EventItemPanelRclick>, L"on_itempanel_rclick")
 public:
  enum { EventID = EVT_ITEMPANEL_RCLICK };
  explicit EventItemPanelRclick(SObject* s) : TplEventArgs<EventItemPanelRclick>(s) {}
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

}  // namespace SOUI
