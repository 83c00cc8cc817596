#pragma once
// "tabctrlex": the kit's tab control with its strip at the left, working as
// the table of contents of one long page. Its pages ("pageex") stand one
// below the other in a scroll view that fills the rest of the control;
// choosing a tab scrolls its page to the top, and scrolling by hand selects
// the tab of the page now at the top.
//
//   <tabctrlex name="tab_main" tabWidth="100" tabHeight="40" autoItemHead="1">
//     <socrollviewStyle sbWid="16" scrollSpeed="50" colorBkgnd="#FFFFFF"/>
//     <pages><pageex title="General" tip="General">...</pageex>...</pages>
//   </tabctrlex>
#include "platform/kit/sscrollview.h"
#include "platform/kit/stabctrl.h"

namespace SOUI {

class STabPageEx : public STabPage {
  DEF_SOBJECT(STabPage, L"pageex")
 public:
  // The page's height as last laid out by its tab control.
  int GetPageHeight() const { return m_height; }
  void SetPageHeight(int height) { m_height = height; }

  // The page's tip belongs to its tab: the page itself shows none.
  BOOL OnUpdateToolTip(CPoint pt, SwndToolTipInfo& tipInfo) override;

  SOUI_ATTRS_BEGIN()
    ATTR_INT_OR_ZERO(L"iconIndex", iconIndex_, FALSE)
  SOUI_ATTRS_END()

 protected:
  int m_height = 0;
};

class STabCtrlEx : public STabCtrl {
  DEF_SOBJECT(STabCtrl, L"tabctrlex")
 public:
  STabCtrlEx();

  STabPageEx* GetItem(int index) const { return static_cast<STabPageEx*>(STabCtrl::GetItem(index)); }
  SScrollView* GetScrollView() const { return m_scrollView; }

  // Selects a tab with the selection events; with scroll the view moves so
  // that the tab's page starts at the top. With "autoItemHead" the current
  // tab chosen again scrolls back to its page's top, without events. False
  // when nothing was selected.
  bool Select(int index, bool scroll = true);
  // Inserts a page from a "pageex" element at position (-1 the end) into
  // the scroll view; its index, or -1. Without a selection the new page is
  // selected.
  int InsertItem(pugi::xml_node node, int position = -1) override;
  using STabCtrl::InsertItem;

  // The sum of the heights of the pages before index.
  int GetPageOffset(int index) const;
  // The icon state a tab draws: the page's icon index, or the tab's index.
  int GetIconState(int index) const;

  BOOL OnUpdateToolTip(CPoint pt, SwndToolTipInfo& tipInfo) override;
  BOOL CreateChildren(pugi::xml_node node) override;
  void UpdateChildrenPosition() override;
  void OnScaleChanged(int scale) override;

  SOUI_ATTRS_BEGIN()
    ATTR_INT_OR_ZERO(L"curSel", curSel_, TRUE)
    ATTR_CUSTOM(L"tabSize", OnAttrTabSize)
    ATTR_CUSTOM(L"tabWidth", OnAttrTabWidth)
    ATTR_CUSTOM(L"tabHeight", OnAttrTabHeight)
    ATTR_BOOL(L"autoItemHead", m_autoItemHead, FALSE)
    ATTR_INT_OR_ZERO(L"tabPos", tabPos_, TRUE)
    ATTR_INT_OR_ZERO(L"tabInterSize", tabInter_, TRUE)
    ATTR_STRINGW(L"tabInterSkin", m_tabInterSkin, TRUE)
    ATTR_INT_OR_ZERO(L"icon-x", iconX_, TRUE)
    ATTR_INT_OR_ZERO(L"icon-y", iconY_, TRUE)
    ATTR_INT_OR_ZERO(L"text-x", textX_, TRUE)
    ATTR_INT_OR_ZERO(L"text-y", textY_, TRUE)
    ATTR_CUSTOM(L"textDir", OnAttrTextDir)
  SOUI_ATTRS_END()

 protected:
  // The tab size in use, in pixels already at the control's scale; the base
  // sizes are what a scale change starts from.
  void SetTabSize(int width, int height);
  HRESULT OnAttrTabSize(const SStringW& v, BOOL loading);
  HRESULT OnAttrTabWidth(const SStringW& v, BOOL loading);
  HRESULT OnAttrTabHeight(const SStringW& v, BOOL loading);
  HRESULT OnAttrTextDir(const SStringW& v, BOOL loading);
  // A new tab size lays the control out again; S_OK repaints it.
  HRESULT Relayout(BOOL loading);

  // The view follows a selection when the selection asked for scrolling.
  void ShowPage(int index) override;
  void ScrollToPage(int index);
  bool OnScrollOriginChanged(EventArgs* evt);
  // Before a tab but the first, its separator; the text may run vertically.
  void DrawItem(IRenderTarget* rt, const CRect& rc, int index, DWORD state) override;
  void DrawVerticalText(IRenderTarget* rt, const SStringW& text, CPoint at);
  CSize MeasureVerticalText(IRenderTarget* rt, const SStringW& text);

  void OnLButtonDown(UINT flags, CPoint pt) override;
  // Every key is taken: the arrows wrap around, Home and End go to the ends.
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnDestroy() override;

  int m_baseTabWidth = -1;
  int m_baseTabHeight = -1;
  BOOL m_autoItemHead = FALSE;
  SStringW m_tabInterSkin;
  bool m_textVertical = false;
  bool m_scrollOnShow = true;
  SScrollView* m_scrollView = nullptr;
};

}  // namespace SOUI
