#pragma once
// "tabctrl": pages ("page" children) of which one shows at a time, with a tab
// strip along the top ("tabAlign" "left" puts it at the left; "tabHeight"
// (or "tabWidth" on the left) 0 hides it and the program switches pages).
// A click on a tab or Left/Right selects: EventTabSelChanging (cancellable),
// then EventTabSelChanged; hovering tabs fires EventTabItemHover/Leave.
//
//   <tabctrl name="tab_main" curSel="0" tabHeight="0">
//     <page title="empty">...</page><page title="list">...</page>
//   </tabctrl>
#include <vector>

#include "platform/kit/strtext.h"
#include "platform/kit/swindow.h"

namespace SOUI {

class STabPage : public SWindow {
  DEF_SOBJECT(SWindow, L"page")
 public:
  STabPage() : title_(this) {}

  // The title as translated in the page's context.
  const SStringW& GetTitle() const { return title_.GetText(); }
  void SetTitle(const wchar_t* title) { title_.SetText(title ? title : L""); }
  int GetIconIndex() const { return iconIndex_; }

  // The title follows a language change.
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"title", OnAttrTitle)
    ATTR_INT(L"iconIndex", iconIndex_, FALSE)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrTitle(const SStringW& v, BOOL loading);
  STrText title_;
  int iconIndex_ = -1;
};

class STabCtrl : public SWindow {
  DEF_SOBJECT(SWindow, L"tabctrl")
 public:
  STabCtrl();

  int GetCurSel() const { return curSel_; }
  // Selects a page by index or name with the events; false when refused.
  BOOL SetCurSel(int index);
  BOOL SetCurSel(const wchar_t* pageName);
  int GetItemCount() const { return static_cast<int>(pages_.size()); }
  STabPage* GetItem(int index) const { return index >= 0 && index < GetItemCount() ? pages_[index] : nullptr; }
  STabPage* GetPage(const wchar_t* name) const;
  int GetPageIndex(const wchar_t* name) const;
  // Adds a page from XML text ("<page .../>"); its index, or -1.
  int InsertItem(const wchar_t* xml, int index = -1);
  virtual int InsertItem(pugi::xml_node node, int index = -1);
  BOOL RemoveItem(int index);
  void RemoveAllItems();
  CRect GetItemRect(int index) const;  // a tab's rectangle (host coordinates)
  int HitTest(CPoint pt) const;        // the tab at pt, or -1
  int GetHoverItem() const { return hover_; }
  // The tab size in pixels at the control's scale.
  int GetTabWidth() const { return tabWidth_.toPixelSize(GetScale()); }
  int GetTabHeight() const { return tabHeight_.toPixelSize(GetScale()); }
  // Where a tab's title starts in its tab ("text-x", "text-y"; -1: centred).
  CPoint GetTextOffset() const { return CPoint(textX_, textY_); }
  UINT OnGetDlgCode() const override { return SC_WANTARROWS; }

  BOOL CreateChildren(pugi::xml_node node) override;
  // Without a strip the control is no Tab stop: it would take the keyboard
  // and show nothing that has it.
  int OnCreate(void*) override;
  CRect GetChildrenLayoutRect() const override;
  void UpdateChildrenPosition() override;

  SOUI_ATTRS_BEGIN()
    ATTR_INT(L"curSel", curSel_, FALSE)
    ATTR_LAYOUTSIZE(L"tabWidth", tabWidth_, TRUE)
    ATTR_LAYOUTSIZE(L"tabHeight", tabHeight_, TRUE)
    ATTR_INT(L"tabPos", tabPos_, TRUE)
    ATTR_INT(L"tabInterSize", tabInter_, TRUE)
    ATTR_CUSTOM(L"tabAlign", OnAttrTabAlign)
    ATTR_STRINGW(L"tabSkin", tabSkinName_, TRUE)
    ATTR_STRINGW(L"iconSkin", iconSkinName_, TRUE)
    ATTR_STRINGW(L"frameSkin", frameSkinName_, TRUE)
    ATTR_INT(L"icon-x", iconX_, TRUE)
    ATTR_INT(L"icon-y", iconY_, TRUE)
    ATTR_INT(L"text-x", textX_, TRUE)
    ATTR_INT(L"text-y", textY_, TRUE)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrTabAlign(const SStringW& v, BOOL loading);
  // Brings the page of index before the user after the selection or the
  // pages changed: the kit's tab control shows it alone.
  virtual void ShowPage(int index);
  CRect StripRect() const;
  virtual void DrawItem(IRenderTarget* rt, const CRect& rc, int index, DWORD state);
  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;

  std::vector<STabPage*> pages_;
  int curSel_ = 0;
  int hover_ = -1;
  bool left_ = false;
  bool loadingPages_ = false;
  SLayoutSize tabWidth_{80.f, LayoutUnit::px}, tabHeight_{30.f, LayoutUnit::px};
  int tabPos_ = 0, tabInter_ = 0;
  SStringW tabSkinName_ = L"_skin.sys.tab.page", iconSkinName_, frameSkinName_;
  int iconX_ = 0, iconY_ = 0, textX_ = -1, textY_ = -1;
  int focusInset_ = 0;  // how far the focus mark stands inside the current tab
};

}  // namespace SOUI
