#pragma once
// "listbox": a scrolling list of text rows, each with an optional icon (an
// index into "iconSkin") and a user data value. A click selects a row (with
// "hotTrack" the row under the mouse is tracked and the button release
// selects); Up/Down/PageUp/PageDown/Home/End move the selection. Each change
// fires EventLBSelChanging (cancellable) and EventLBSelChanged; a click also
// fires EventCmd.
#include <vector>

#include "platform/kit/spanel.h"

namespace SOUI {

class SListBox : public SPanel {
  DEF_SOBJECT(SPanel, L"listbox")
 public:
  SListBox();

  int GetCount() const { return static_cast<int>(items_.size()); }
  int GetCurSel() const { return sel_; }
  // Selects without events; false for an index outside the rows (-1 clears).
  BOOL SetCurSel(int index);
  int GetTopIndex() const;
  int GetHoverIndex() const { return hover_; }
  // Appends (index -1) or inserts; the new index.
  int InsertString(int index, const wchar_t* text, int icon = 0, LPARAM data = 0);
  int AddString(const wchar_t* text, int icon = 0, LPARAM data = 0) { return InsertString(-1, text, icon, data); }
  BOOL DeleteString(int index);
  void DeleteAll();
  // Appends the <item text="..." icon="0" data="0"/> children of `items`
  // (the text may be the element's own); texts are translated in the
  // context of `translating`.
  void AddXmlItems(pugi::xml_node items, const SWindow& translating);
  SStringW GetText(int index) const;
  BOOL SetItemText(int index, const wchar_t* text);
  LPARAM GetItemData(int index) const;
  BOOL SetItemData(int index, LPARAM data);
  int GetItemIcon(int index) const;
  int GetItemHeight() const { return itemHeight_.toPixelSize(GetScale()); }
  void SetItemHeight(int height);
  void EnsureVisible(int index);
  // The row at pt (host coordinates), or -1.
  int HitTest(CPoint pt) const;
  CRect GetItemRect(int index) const;
  ISkinObj* GetIconSkin() const { return GetSkinAtScale(iconSkinName_); }
  // Moves the selection with the events; false when cancelled or unchanged.
  BOOL NotifySelChange(int oldSel, int newSel);
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;
  UINT OnGetDlgCode() const override { return SC_WANTARROWS; }
  int GetScrollLineSize(BOOL vertical) override { return vertical ? std::max(1, GetItemHeight()) : SPanel::GetScrollLineSize(vertical); }
  void UpdateChildrenPosition() override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"itemHeight", OnAttrItemHeight)
    ATTR_STRINGW(L"itemSkin", itemSkinName_, TRUE)
    ATTR_STRINGW(L"iconSkin", iconSkinName_, TRUE)
    ATTR_LAYOUTSIZE(L"icon-x", iconX_, TRUE)
    ATTR_LAYOUTSIZE(L"icon-y", iconY_, TRUE)
    ATTR_LAYOUTSIZE(L"text-x", textX_, TRUE)
    ATTR_LAYOUTSIZE(L"text-y", textY_, TRUE)
    ATTR_BOOL(L"hotTrack", hotTrack_, FALSE)
    ATTR_INT(L"curSel", initialSel_, FALSE)
    ATTR_COLOR(L"colorItemBkgnd", colorItemBkgnd_, TRUE)
    ATTR_COLOR(L"colorItemBkgnd2", colorItemBkgnd2_, TRUE)
    ATTR_COLOR(L"colorItemSelBkgnd", colorSelBkgnd_, TRUE)
    ATTR_COLOR(L"colorItemHotBkgnd", colorHotBkgnd_, TRUE)
    ATTR_COLOR(L"colorSelText", colorSelText_, TRUE)
  SOUI_ATTRS_END()

 protected:
  struct Item {
    SStringW text;
    int icon = 0;
    LPARAM data = 0;
  };
  HRESULT OnAttrItemHeight(const SStringW& v, BOOL loading);
  void OnInitFinished(pugi::xml_node node) override;
  void UpdateScrollBar();
  void SetHover(int index);
  virtual void DrawItem(IRenderTarget* rt, const CRect& rc, int index);
  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;

  std::vector<Item> items_;
  int sel_ = -1;
  int hover_ = -1;
  int initialSel_ = -1;
  SLayoutSize itemHeight_{20.f, LayoutUnit::px};
  SStringW itemSkinName_, iconSkinName_;
  // "icon-x", "icon-y", "text-x", "text-y" (layout sizes: they follow the
  // scale); in pixels through IconX() and the others, -1 when not set.
  SLayoutSize iconX_{-1.f}, iconY_{-1.f}, textX_{-1.f}, textY_{-1.f};
  int OffsetPx(const SLayoutSize& s) const { return s.value < 0 ? -1 : s.toPixelSize(GetScale()); }
  int IconX() const { return OffsetPx(iconX_); }
  int IconY() const { return OffsetPx(iconY_); }
  int TextX() const { return OffsetPx(textX_); }
  int TextY() const { return OffsetPx(textY_); }
  BOOL hotTrack_ = FALSE;
  COLORREF colorItemBkgnd_ = CR_INVALID, colorItemBkgnd2_ = CR_INVALID;
  COLORREF colorSelBkgnd_ = RGBA(0x33, 0x99, 0xFF, 0xFF), colorHotBkgnd_ = RGBA(0xE5, 0xF1, 0xFB, 0xFF);
  COLORREF colorSelText_ = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
};

}  // namespace SOUI
