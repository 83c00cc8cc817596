#pragma once
// "tabctrlex": a column of tabs at the left that works as the table of
// contents of one long page. Its pages ("pageex") stand one below the other
// in a scroll view that fills the rest of the control; choosing a tab scrolls
// its page to the top, and scrolling by hand selects the tab of the page now
// at the top.
//
//   <tabctrlex name="tab_main" tabWidth="100" tabHeight="40" autoItemHead="1">
//     <socrollviewStyle sbWid="16" scrollSpeed="50" colorBkgnd="#FFFFFF"/>
//     <pages><pageex title="General" tip="General">...</pageex>...</pages>
//   </tabctrlex>
#include <vector>

#include "platform/kit/sscrollview.h"
#include "platform/kit/strtext.h"
#include "platform/kit/swindow.h"

namespace SOUI {

class STabPageEx : public SWindow {
  DEF_SOBJECT(SWindow, L"pageex")
 public:
  STabPageEx();

  // The title as translated in the page's context.
  SStringW GetTitle() const { return m_title.GetText(); }
  void SetTitle(const SStringW& title) { m_title.SetText(title); }
  int GetIconIndex() const { return m_iconIndex; }
  // The page's height as last laid out by its tab control.
  int GetPageHeight() const { return m_height; }
  void SetPageHeight(int height) { m_height = height; }

  // The page's tip belongs to its tab: the page itself shows none.
  BOOL OnUpdateToolTip(CPoint pt, SwndToolTipInfo& tipInfo) override;
  // The title follows a language change.
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"title", OnAttrTitle)
    ATTR_CUSTOM(L"iconIndex", OnAttrIconIndex)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrTitle(const SStringW& v, BOOL loading);
  HRESULT OnAttrIconIndex(const SStringW& v, BOOL loading);

  STrText m_title;
  int m_iconIndex = -1;
  int m_height = 0;
};

class STabCtrlEx : public SWindow {
  DEF_SOBJECT(SWindow, L"tabctrlex")
 public:
  STabCtrlEx();

  int GetCurSel() const { return m_curSel; }
  int GetItemCount() const { return static_cast<int>(m_pages.size()); }
  STabPageEx* GetItem(int index) const { return index >= 0 && index < GetItemCount() ? m_pages[index] : nullptr; }
  SScrollView* GetScrollView() const { return m_scrollView; }

  // Selects a tab with the selection events (see the .cpp); with scroll the
  // view moves so that the tab's page starts at the top. False when refused.
  bool Select(int index, bool scroll = true);
  // Makes index current without events; scroll moves the view silently.
  void Apply(int index, bool scroll);
  // Inserts a page from a "pageex" element at position (-1 the end); its
  // index, or -1. While loading only the page is added.
  int InsertItem(pugi::xml_node node, int position = -1, bool loading = false);
  // The same from XML text; -1 when the text does not parse.
  int InsertItem(const wchar_t* xml, int position = -1);

  // The sum of the heights of the pages before index.
  int GetPageOffset(int index) const;
  CRect GetStripRect() const;
  CRect GetPagesRect() const;
  // A tab's rectangle (host coordinates), cut to the strip.
  CRect GetItemRect(int index) const;
  // The tab at pt, or -1.
  int HitTest(CPoint pt) const;
  // The icon state a tab draws: the page's icon index, or the tab's index.
  int GetIconState(int index) const;
  int GetTabWidth() const { return m_tabWidth; }
  int GetTabHeight() const { return tabHeight_; }
  int GetHoverItem() const { return m_hover; }

  UINT OnGetDlgCode() const override { return SC_WANTARROWS; }
  BOOL OnUpdateToolTip(CPoint pt, SwndToolTipInfo& tipInfo) override;
  BOOL CreateChildren(pugi::xml_node node) override;
  void UpdateChildrenPosition() override;
  void OnScaleChanged(int scale) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"curSel", OnAttrCurSel)
    ATTR_CUSTOM(L"tabSize", OnAttrTabSize)
    ATTR_CUSTOM(L"tabWidth", OnAttrTabWidth)
    ATTR_CUSTOM(L"tabHeight", OnAttrTabHeight)
    ATTR_BOOL(L"autoItemHead", m_autoItemHead, FALSE)
    ATTR_CUSTOM(L"tabPos", OnAttrTabPos)
    ATTR_CUSTOM(L"tabInterSize", OnAttrTabInterSize)
    ATTR_STRINGW(L"tabInterSkin", tabInterSkin_, TRUE)
    ATTR_STRINGW(L"tabSkin", m_tabSkin, TRUE)
    ATTR_STRINGW(L"iconSkin", iconSkin_, TRUE)
    ATTR_STRINGW(L"frameSkin", frameSkin_, TRUE)
    ATTR_CUSTOM(L"icon-x", OnAttrIconX)
    ATTR_CUSTOM(L"icon-y", OnAttrIconY)
    ATTR_CUSTOM(L"text-x", OnAttrTextX)
    ATTR_CUSTOM(L"text-y", OnAttrTextY)
    ATTR_CUSTOM(L"textDir", OnAttrTextDir)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrCurSel(const SStringW& v, BOOL loading);
  HRESULT OnAttrTabSize(const SStringW& v, BOOL loading);
  HRESULT OnAttrTabWidth(const SStringW& v, BOOL loading);
  HRESULT OnAttrTabHeight(const SStringW& v, BOOL loading);
  HRESULT OnAttrTabPos(const SStringW& v, BOOL loading);
  HRESULT OnAttrTabInterSize(const SStringW& v, BOOL loading);
  HRESULT OnAttrIconX(const SStringW& v, BOOL loading);
  HRESULT OnAttrIconY(const SStringW& v, BOOL loading);
  HRESULT OnAttrTextX(const SStringW& v, BOOL loading);
  HRESULT OnAttrTextY(const SStringW& v, BOOL loading);
  HRESULT OnAttrTextDir(const SStringW& v, BOOL loading);
  HRESULT Relayout(BOOL loading);

  bool OnScrollOriginChanged(EventArgs* evt);
  void DrawItem(IRenderTarget* rt, const CRect& rc, int index, DWORD state);
  void DrawVerticalText(IRenderTarget* rt, const SStringW& text, CPoint at);
  CSize MeasureVerticalText(IRenderTarget* rt, const SStringW& text);
  void InvalidateItem(int index);
  void UpdateHover(int hit);

  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnDestroy() override;

  int m_hover = -1;
  int m_curSel = 0;
  int m_tabInterSize = 0;
  int m_tabWidth = -1, tabHeight_ = -1;
  int m_baseTabWidth = -1, baseTabHeight_ = -1;
  BOOL m_autoItemHead = FALSE;
  int m_tabPos = 0;
  SStringW m_tabSkin = L"_skin.sys.tab.page", iconSkin_, tabInterSkin_, frameSkin_;
  int m_iconX = 0, iconY_ = 0;
  int m_textX = -1, textY_ = -1;
  bool m_textVertical = false;
  std::vector<STabPageEx*> m_pages;
  SScrollView* m_scrollView = nullptr;
};

}  // namespace SOUI
