/*
 * Keeps the columns of a list header, lays them out side by side, and turns mouse input into
 * resizing, reordering and sort clicks. A column has two numbers: its index in items_, which
 * callers use, and its display order, which decides where it is drawn. The orders must stay a
 * permutation of 0 to count - 1, so inserting, deleting and moving renumber the other items. A
 * button press sets drag_, mouse moves act on it, and the release resets it before firing the
 * closing event.
 */
#include "platform/kit/sheaderctrl.h"

#include <cstdlib>

#include "platform/kit/kit_cursor.h"
#include "platform/kit/xml_util.h"

namespace SOUI {

namespace {
constexpr int kBorderGrip = 4;  // pixels left of a right edge that resize
constexpr int kDragStart = 4;
}  // namespace

SHeaderCtrl::SHeaderCtrl() {
  eventSet_.addEvent(EVENTID(EventHeaderClick));
  eventSet_.addEvent(EVENTID(EventHeaderItemChanging));
  eventSet_.addEvent(EVENTID(EventHeaderItemChanged));
  eventSet_.addEvent(EVENTID(EventHeaderItemSwap));
}

BOOL SHeaderCtrl::CreateChildren(pugi::xml_node node) {
  if (pugi::xml_node items = ChildNoCase(node, "items")) {
    for (pugi::xml_node it : items.children()) {
      if (it.type() != pugi::node_element) continue;
      SStringW text = AttrW(it, "text");
      // The "text" attribute wins; the element's content counts only when that is empty.
      if (text.IsEmpty()) text = Utf8ToW(it.child_value());
      text.Trim();
      SLayoutSize w{50.f, attr::DefaultUnit()};
      if (auto a = FindAttributeNoCase(it, "width")) attr::ParseLayoutSize(Utf8ToW(a.value()), &w, attr::DefaultUnit());
      int sort = 0, data = 0;
      attr::ParseInt(AttrW(it, "sortFlag", L"0"), &sort);
      attr::ParseInt(AttrW(it, "userData", L"0"), &data);
      InsertItem(-1, tr(text), w, static_cast<UINT>(sort), data);
    }
    // The list is marked as handled here before the base class goes through the same node for
    // ordinary children.
    MarkXmlNodeConsumed(items);
  }
  return SWindow::CreateChildren(node);
}

int SHeaderCtrl::InsertItem(int index, const wchar_t* text, int width, UINT sortFlag, LPARAM lParam) {
  return InsertItem(index, text, SLayoutSize{static_cast<float>(width), LayoutUnit::px}, sortFlag, lParam);
}

int SHeaderCtrl::InsertItem(int index, const wchar_t* text, SLayoutSize width, UINT sortFlag, LPARAM lParam) {
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  Item item;
  item.text = text ? text : L"";
  item.width = width;
  item.sortFlag = sortFlag;
  item.lParam = lParam;
  item.order = index;
  // The new item takes its index as its display order, and the items shown from there on move one
  // place right. Inserting at 1 into orders {1, 0} gives {2, 1, 0}.
  for (Item& it : items_)
    if (it.order >= index) ++it.order;
  items_.insert(items_.begin() + index, item);
  Invalidate();
  return index;
}

BOOL SHeaderCtrl::GetItem(int index, SHDITEM* item) const {
  if (!valid(index) || !item) return FALSE;
  const Item& it = items_[index];
  item->text = it.text;
  item->width = it.width;
  item->sortFlag = it.sortFlag;
  item->lParam = it.lParam;
  item->state = it.state;
  item->order = it.order;
  return TRUE;
}

BOOL SHeaderCtrl::SetItem(int index, const SHDITEM& item) {
  if (!valid(index)) return FALSE;
  Item& it = items_[index];
  // Only the fields named in the mask are taken over; an order out of range is ignored while the
  // other fields still apply.
  if (item.mask & SHDI_TEXT) it.text = item.text;
  if (item.mask & SHDI_WIDTH) it.width = item.width;
  if (item.mask & SHDI_SORTFLAG) it.sortFlag = item.sortFlag;
  if (item.mask & SHDI_LPARAM) it.lParam = item.lParam;
  if ((item.mask & SHDI_ORDER) && item.order >= 0 && item.order < GetItemCount() && item.order != it.order) {
    // The items between the old and the new place close up by one. Moving the first of orders {0,
    // 1, 2, 3} to 2 gives {2, 0, 1, 3}.
    int from = it.order, to = item.order;
    for (Item& o : items_) {
      if (from < to && o.order > from && o.order <= to) --o.order;
      else if (from > to && o.order >= to && o.order < from) ++o.order;
    }
    it.order = to;
  }
  Invalidate();
  return TRUE;
}

BOOL SHeaderCtrl::DeleteItem(int index) {
  if (!valid(index)) return FALSE;
  int order = items_[index].order;
  items_.erase(items_.begin() + index);
  // Closes the gap in the display orders, which GetItemRect and the painting walk without holes.
  for (Item& it : items_)
    if (it.order > order) --it.order;
  // Indexes after the erased item have shifted, so the remembered hover index may mean another
  // column.
  hover_ = -1;
  Invalidate();
  return TRUE;
}

void SHeaderCtrl::DeleteAllItems() {
  items_.clear();
  hover_ = -1;
  Invalidate();
}

int SHeaderCtrl::GetItemWidth(int index) const { return valid(index) ? items_[index].width.toPixelSize(GetScale()) : 0; }

BOOL SHeaderCtrl::SetItemWidth(int index, int width) {
  if (!valid(index)) return FALSE;
  // The column gives up the layout unit it was inserted with; from here on its width is in px, and
  // never negative.
  items_[index].width = SLayoutSize{static_cast<float>(std::max(0, width)), LayoutUnit::px};
  Invalidate();
  return TRUE;
}

int SHeaderCtrl::GetTotalWidth() const {
  int w = 0;
  for (int i = 0; i < GetItemCount(); ++i) w += GetItemWidth(i);
  return w;
}

int SHeaderCtrl::GetOriItemIndex(int order) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (items_[i].order == order) return i;
  return -1;
}

CRect SHeaderCtrl::GetItemRect(int index) const {
  if (!valid(index)) return CRect();
  CRect rc = GetClientRect();
  int x = rc.left;
  // Adds up the widths of the columns shown before this one. With widths 80 and 50 and orders {1,
  // 0}, item 0 spans 50 to 130 from the left edge.
  for (int o = 0; o < items_[index].order; ++o) x += GetItemWidth(GetOriItemIndex(o));
  return CRect(x, rc.top, x + GetItemWidth(index), rc.bottom);
}

int SHeaderCtrl::HitTest(CPoint pt, bool* onBorder) const {
  if (onBorder) *onBorder = false;
  if (!GetClientRect().PtInRect(pt)) return -1;
  for (int o = 0; o < GetItemCount(); ++o) {
    int i = GetOriItemIndex(o);
    CRect r = GetItemRect(i);
    // The right edge belongs to the next column. For a column from 0 to 80, x 76 to 79 counts as
    // its border.
    if (pt.x >= r.left && pt.x < r.right) {
      if (onBorder) *onBorder = pt.x >= r.right - kBorderGrip;
      return i;
    }
  }
  return -1;
}

BOOL SHeaderCtrl::OnSetCursor(const CPoint& pt) {
  bool onBorder = false;
  // During a resize the cursor stays even when the pointer leaves the border; otherwise it shows
  // only where a press would start a resize.
  if (drag_ == Drag::resizing || (!fixWidth_ && drag_ == Drag::none && HitTest(pt, &onBorder) >= 0 && onBorder)) {
    SetCursor(LoadCursor(IDC_SIZEWE));
    return TRUE;
  }
  return SWindow::OnSetCursor(pt);
}

int SHeaderCtrl::DropOrderAt(int x) const {
  for (int o = 0; o < GetItemCount(); ++o) {
    CRect r = GetItemRect(GetOriItemIndex(o));
    // Only right edges are compared, so a point left of the header gives order 0 and one beyond
    // the last column gives the last order.
    if (x < r.right) return o;
  }
  return GetItemCount() - 1;
}

void SHeaderCtrl::SetItemState(int index, DWORD state) {
  if (!valid(index) || items_[index].state == state) return;
  items_[index].state = state;
  Invalidate();
}

void SHeaderCtrl::OnLButtonDown(UINT, CPoint pt) {
  bool border = false;
  int hit = HitTest(pt, &border);
  if (hit < 0) return;
  // With the capture, moves and the release still arrive here when the pointer leaves the header.
  SetCapture();
  dragItem_ = hit;
  dragStart_ = pt;
  if (border && !fixWidth_) {
    drag_ = Drag::resizing;
    dragStartWidth_ = GetItemWidth(hit);
  } else {
    drag_ = Drag::pressed;
    SetItemState(hit, WndState_PushDown);
  }
}

void SHeaderCtrl::OnMouseMove(UINT, CPoint pt) {
  if (drag_ == Drag::resizing) {
    // Measured from the width and point at the press, not from the last move, so clamping at 0
    // adds no drift. Width 80 pressed at x 100 is 110 at x 130.
    int w = std::max(0, dragStartWidth_ + pt.x - dragStart_.x);
    if (w != GetItemWidth(dragItem_)) {
      SetItemWidth(dragItem_, w);
      EventHeaderItemChanging evt(this);
      evt.iItem = dragItem_;
      evt.nWidth = w;
      FireEvent(evt);
    }
    return;
  }
  // A press turns into a move only after more than kDragStart pixels sideways; until then it can
  // still end as a click. The same mouse move then goes on to set the drop place.
  if (drag_ == Drag::pressed && swapEnable_ && std::abs(pt.x - dragStart_.x) > kDragStart) drag_ = Drag::swapping;
  if (drag_ == Drag::swapping) {
    int order = DropOrderAt(pt.x);
    if (order != dropOrder_) {
      dropOrder_ = order;
      Invalidate();
    }
    return;
  }
  // A pressed column keeps its pushed look, so hover is not tracked until the release.
  if (drag_ != Drag::none) return;
  int hit = HitTest(pt);
  if (hit != hover_) {
    if (valid(hover_)) SetItemState(hover_, 0);
    hover_ = hit;
    if (valid(hover_)) SetItemState(hover_, WndState_Hover);
  }
}

void SHeaderCtrl::OnLButtonUp(UINT, CPoint pt) {
  ReleaseCapture();
  // The drag state is copied and reset first, so that event handlers below find the header idle
  // and may change its items.
  Drag drag = drag_;
  int item = dragItem_;
  drag_ = Drag::none;
  dragItem_ = -1;
  // The column may have been deleted during the drag.
  if (!valid(item)) return;
  SetItemState(item, item == HitTest(pt) ? WndState_Hover : 0);
  if (drag == Drag::resizing) {
    EventHeaderItemChanged evt(this);
    evt.iItem = item;
    evt.nWidth = GetItemWidth(item);
    FireEvent(evt);
  } else if (drag == Drag::swapping) {
    int to = dropOrder_;
    dropOrder_ = -1;
    // Read before SetItem overwrites it; the swap event carries display orders, not item indexes.
    int from = items_[item].order;
    Invalidate();
    if (to >= 0 && to != from) {
      SHDITEM hi;
      hi.mask = SHDI_ORDER;
      hi.order = to;
      SetItem(item, hi);
      EventHeaderItemSwap evt(this);
      evt.iOldIndex = from;
      evt.iNewIndex = to;
      FireEvent(evt);
    }
  } else if (drag == Drag::pressed && GetItemRect(item).PtInRect(pt)) {
    if (sortHeader_) {
      // An unsorted or descending column becomes ST_UP, an ST_UP one ST_DOWN. The others are
      // cleared, so one column carries the flag, and this is done before the click event so a
      // handler can read the new direction.
      Item& it = items_[item];
      it.sortFlag = it.sortFlag == ST_UP ? ST_DOWN : ST_UP;
      for (int i = 0; i < GetItemCount(); ++i)
        if (i != item) items_[i].sortFlag = ST_NULL;
      Invalidate();
    }
    EventHeaderClick evt(this);
    evt.iItem = item;
    FireEvent(evt);
  }
}

void SHeaderCtrl::OnMouseLeave() {
  SWindow::OnMouseLeave();
  // During a drag the column's look is left to the release.
  if (drag_ == Drag::none && valid(hover_)) SetItemState(hover_, 0);
  hover_ = -1;
}

void SHeaderCtrl::DrawItem(IRenderTarget* rt, const CRect& rc, int index) {
  const Item& it = items_[index];
  if (ISkinObj* skin = GetSkinAtScale(itemSkinName_)) {
    int st = (it.state & WndState_PushDown) ? 2 : (it.state & WndState_Hover) ? 1 : 0;
    // States are drawn as 0 normal, 1 hover, 2 pushed; a skin with fewer states uses its last one
    // instead.
    skin->DrawByIndex(rt, rc, std::min(st, skin->GetStates() - 1));
  } else {
    rt->FillSolidRect(CRect(rc.right - 1, rc.top + 4, rc.right, rc.bottom - 4), RGBA(0xC8, 0xC8, 0xC8, 0xFF));
  }
  CRect text = rc;
  text.DeflateRect(4, 0);
  ISkinObj* sort = it.sortFlag != ST_NULL ? GetSkinAtScale(sortSkinName_) : nullptr;
  if (sort) {
    CSize sz = sort->GetSkinSize();
    // The sort mark sits 4 pixels from the right edge, centred vertically, and the text ends where
    // it begins. In a column from 0 to 80, a mark 8 wide takes 68 to 76, leaving the text 4 to 68.
    CRect sr(rc.right - sz.cx - 4, rc.top + (rc.Height() - sz.cy) / 2, rc.right - 4, rc.top + (rc.Height() + sz.cy) / 2);
    sort->DrawByIndex(rt, sr, it.sortFlag == ST_UP ? 0 : 1);
    text.right = sr.left;
  }
  // Only the horizontal alignment comes from the attribute; the text stays on one centred line and
  // is cut with an ellipsis.
  UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | (textAlign_ & (DT_CENTER | DT_RIGHT));
  rt->DrawText(it.text, -1, &text, fmt);
}

void SHeaderCtrl::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  // Walks display orders, not indexes, so columns are painted from left to right.
  for (int o = 0; o < GetItemCount(); ++o) {
    int i = GetOriItemIndex(o);
    DrawItem(rt, GetItemRect(i), i);
  }
  if (drag_ == Drag::swapping && dropOrder_ >= 0) {
    CRect r = GetItemRect(GetOriItemIndex(dropOrder_));
    rt->FillSolidRect(CRect(r.left, r.top, r.left + 2, r.bottom), RGBA(0x1E, 0x6F, 0xD9, 0xFF));
  }
  AfterPaint(rt, painter);
}

}  // namespace SOUI
