#pragma once
// "header": the column header of multi-column lists. Items carry a text, a
// width (a layout size), a sort flag, user data, a state and a display
// order. The mouse resizes a column at its right border (unless "fixWidth"),
// drags a column to another place ("itemSwapEnable") and clicks columns
// ("sortHeader" flips the clicked column's sort flag). Events: EventHeaderClick
// (18000), EventHeaderItemChanging (18001) while resizing, EventHeaderItemChanged
// (18002) after, EventHeaderItemSwap (18003).
//
//   <header itemSkin="..." sortSkin="..."><items><item width="80" sortFlag="0">Name</item></items></header>
#include <vector>

#include "platform/kit/swindow.h"

namespace SOUI {

enum : UINT { ST_NULL = 0, ST_UP = 1, ST_DOWN = 2 };
enum : UINT { SHDI_WIDTH = 0x1, SHDI_TEXT = 0x2, SHDI_SORTFLAG = 0x4, SHDI_LPARAM = 0x8, SHDI_ORDER = 0x10 };

struct SHDITEM {
  UINT mask = 0;
  SStringW text;
  SLayoutSize width;
  UINT sortFlag = ST_NULL;
  LPARAM lParam = 0;
  DWORD state = 0;
  int order = 0;
};

class SHeaderCtrl : public SWindow {
  DEF_SOBJECT(SWindow, L"header")
 public:
  SHeaderCtrl();

  // Inserts at `index` (-1 appends); the new item's index.
  int InsertItem(int index, const wchar_t* text, int width, UINT sortFlag = ST_NULL, LPARAM lParam = 0);
  int InsertItem(int index, const wchar_t* text, SLayoutSize width, UINT sortFlag, LPARAM lParam);
  BOOL GetItem(int index, SHDITEM* item) const;
  BOOL SetItem(int index, const SHDITEM& item);
  BOOL DeleteItem(int index);
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(items_.size()); }
  int GetItemWidth(int index) const;  // pixels at the current scale
  BOOL SetItemWidth(int index, int width);
  SLayoutSize GetItemLayoutWidth(int index) const { return valid(index) ? items_[index].width : SLayoutSize(); }
  int GetTotalWidth() const;
  // The item shown at a display order, and an item's order.
  int GetOriItemIndex(int order) const;
  int GetItemOrder(int index) const { return valid(index) ? items_[index].order : -1; }
  CRect GetItemRect(int index) const;  // host coordinates
  // The item at pt, or -1; *onBorder tells a resizing border (right edge).
  int HitTest(CPoint pt, bool* onBorder = nullptr) const;
  BOOL IsFixWidth() const { return fixWidth_; }
  BOOL IsItemSwapEnabled() const { return swapEnable_; }
  BOOL IsSortHeader() const { return sortHeader_; }

  BOOL CreateChildren(pugi::xml_node node) override;
  // The resize cursor over a column border (unless "fixWidth") and while resizing.
  BOOL OnSetCursor(const CPoint& pt) override;

  SOUI_ATTRS_BEGIN()
    ATTR_STRINGW(L"itemSkin", itemSkinName_, TRUE)
    ATTR_STRINGW(L"sortSkin", sortSkinName_, TRUE)
    ATTR_BOOL(L"fixWidth", fixWidth_, FALSE)
    ATTR_BOOL(L"itemSwapEnable", swapEnable_, FALSE)
    ATTR_BOOL(L"sortHeader", sortHeader_, FALSE)
  SOUI_ATTRS_END()

 protected:
  struct Item {
    SStringW text;
    SLayoutSize width;
    UINT sortFlag = ST_NULL;
    LPARAM lParam = 0;
    DWORD state = 0;
    int order = 0;
  };
  bool valid(int i) const { return i >= 0 && i < GetItemCount(); }
  virtual void DrawItem(IRenderTarget* rt, const CRect& rc, int index);
  void SetItemState(int index, DWORD state);
  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnMouseLeave() override;
  // The order a dragged column would take when dropped at x.
  int DropOrderAt(int x) const;

  std::vector<Item> items_;
  SStringW itemSkinName_ = L"_skin.sys.header", sortSkinName_;
  BOOL fixWidth_ = FALSE, swapEnable_ = TRUE, sortHeader_ = TRUE;
  enum class Drag { none, pressed, resizing, swapping } drag_ = Drag::none;
  int dragItem_ = -1;
  CPoint dragStart_;
  int dragStartWidth_ = 0;
  int dropOrder_ = -1;
  int hover_ = -1;
};

}  // namespace SOUI
