/*
 * Keeps the rows in a vector and refers to the selected and hovered ones by index. Row rectangles,
 * hit tests and painting are all worked out from the row height and the scroll position, so a
 * change to the row count or height must be followed by UpdateScrollBar. Mouse and keyboard
 * selection goes through NotifySelChange, which fires the events, while SetCurSel changes the
 * selection silently. With hot tracking, moves and keys change just the hovered row, and a button
 * release or Return commits it.
 */
#include "platform/kit/slistbox.h"

#include "platform/kit/xml_util.h"

namespace SOUI {

SListBox::SListBox() {
  focusable_ = TRUE;
  clipClient_ = TRUE;
  eventSet_.addEvent(EVENTID(EventLBSelChanging));
  eventSet_.addEvent(EVENTID(EventLBSelChanged));
}

HRESULT SListBox::OnAttrItemHeight(const SStringW& v, BOOL loading) {
  SLayoutSize h;
  if (!attr::ParseLayoutSize(v, &h, attr::DefaultUnit()) || !h.isSpecified()) return E_INVALIDARG;
  itemHeight_ = h;
  // While loading, the bar is left to UpdateChildrenPosition, which computes it again.
  if (!loading) UpdateScrollBar();
  return S_OK;
}

void SListBox::AddXmlItems(pugi::xml_node items, const SWindow& translating) {
  for (pugi::xml_node it : items.children()) {
    if (it.type() != pugi::node_element) continue;
    int icon = 0, data = 0;
    attr::ParseInt(AttrW(it, "icon", L"0"), &icon);
    attr::ParseInt(AttrW(it, "data", L"0"), &data);
    SStringW text = AttrW(it, "text");
    // The element's own text is used only when the attribute is missing or empty.
    if (text.IsEmpty()) text = Utf8ToW(it.child_value());
    AddString(translating.tr(text), icon, data);
  }
}

void SListBox::OnInitFinished(pugi::xml_node node) {
  // The rows must exist before the initial selection, since SetCurSel refuses an index beyond the
  // last row.
  AddXmlItems(ChildNoCase(node, "items"), *this);
  if (initialSel_ >= 0) SetCurSel(initialSel_);
  SPanel::OnInitFinished(node);
}

int SListBox::InsertString(int index, const wchar_t* text, int icon, LPARAM data) {
  // An index out of range, such as the -1 from AddString, appends.
  if (index < 0 || index > GetCount()) index = GetCount();
  items_.insert(items_.begin() + index, Item{text ? text : L"", icon, data});
  // Keeps the same row selected: with row 2 selected, inserting at 1 or 2 makes it row 3.
  if (sel_ >= index) ++sel_;
  UpdateScrollBar();
  Invalidate();
  return index;
}

BOOL SListBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return FALSE;
  items_.erase(items_.begin() + index);
  // Deleting the selected row clears the selection without events. With row 3 selected, deleting
  // row 1 makes it row 2.
  if (sel_ == index) sel_ = -1;
  else if (sel_ > index) --sel_;
  hover_ = -1;
  UpdateScrollBar();
  Invalidate();
  return TRUE;
}

void SListBox::DeleteAll() {
  items_.clear();
  sel_ = hover_ = -1;
  UpdateScrollBar();
  Invalidate();
}

SStringW SListBox::GetText(int index) const { return index >= 0 && index < GetCount() ? items_[index].text : SStringW(); }
LPARAM SListBox::GetItemData(int index) const { return index >= 0 && index < GetCount() ? items_[index].data : 0; }
int SListBox::GetItemIcon(int index) const { return index >= 0 && index < GetCount() ? items_[index].icon : -1; }

BOOL SListBox::SetItemText(int index, const wchar_t* text) {
  if (index < 0 || index >= GetCount()) return FALSE;
  items_[index].text = text ? text : L"";
  Invalidate();
  return TRUE;
}

BOOL SListBox::SetItemData(int index, LPARAM data) {
  if (index < 0 || index >= GetCount()) return FALSE;
  items_[index].data = data;
  return TRUE;
}

void SListBox::SetItemHeight(int height) {
  // Raised to at least 1, because HitTest finds no row when the height is zero.
  itemHeight_ = SLayoutSize{static_cast<float>(std::max(1, height)), LayoutUnit::px};
  UpdateScrollBar();
  Invalidate();
}

BOOL SListBox::SetCurSel(int index) {
  if (index >= GetCount() || index < -1) return FALSE;
  if (sel_ != index) {
    sel_ = index;
    Invalidate();
  }
  return TRUE;
}

int SListBox::GetTopIndex() const {
  int h = GetItemHeight();
  return h > 0 ? GetScrollPos(TRUE) / h : 0;
}

void SListBox::UpdateScrollBar() {
  CRect rc = SWindow::GetClientRect();
  int total = GetCount() * GetItemHeight();
  SCROLLINFO si;
  si.nPos = GetScrollPos(TRUE);
  si.nMin = 0;
  // 30 rows of 20 in a height of 200 give a maximum of 599 and a page of 200, so the position can
  // reach 400.
  if (total > rc.Height() && rc.Height() > 0) {
    ShowScrollBar(SSB_VERT, TRUE);
    si.nMax = total - 1;
    si.nPage = static_cast<UINT>(rc.Height());
  } else {
    ShowScrollBar(SSB_VERT, FALSE);
    si.nMax = std::max(0, rc.Height() - 1);
    si.nPage = static_cast<UINT>(std::max(0, rc.Height()));
    // When all rows fit, the old position is dropped; otherwise the rows would stay shifted with
    // no bar to bring them back.
    si.nPos = 0;
  }
  SetScrollInfo(si, TRUE);
}

void SListBox::UpdateChildrenPosition() {
  UpdateScrollBar();
  SPanel::UpdateChildrenPosition();
}

CRect SListBox::GetItemRect(int index) const {
  CRect rc = GetClientRect();
  int h = GetItemHeight();
  // The result may lie outside the client area. Row 5 at height 20 with a scroll position of 30
  // starts 70 below the client top.
  int top = rc.top + index * h - GetScrollPos(TRUE);
  return CRect(rc.left, top, rc.right, top + h);
}

int SListBox::HitTest(CPoint pt) const {
  CRect rc = GetClientRect();
  int h = GetItemHeight();
  if (!rc.PtInRect(pt) || h <= 0) return -1;
  // The reverse of GetItemRect: 75 below the top with a scroll position of 30 is 105, which is row
  // 5 at height 20. Space under the last row gives -1.
  int index = (pt.y - rc.top + GetScrollPos(TRUE)) / h;
  return index < GetCount() ? index : -1;
}

// Scrolls as little as possible: a row above the view goes to its top edge, one below to its
// bottom edge. With a page of 200 at position 0, row 12 at height 20 ends at 260, so the position
// becomes 60.
void SListBox::EnsureVisible(int index) {
  if (index < 0 || index >= GetCount()) return;
  int h = GetItemHeight();
  int page = GetClientRect().Height();
  int top = index * h, pos = GetScrollPos(TRUE);
  if (top < pos) OnScroll(TRUE, SB_THUMBPOSITION, top);
  else if (top + h > pos + page) OnScroll(TRUE, SB_THUMBPOSITION, top + h - page);
}

// The caller supplies oldSel, which is used for the comparison and in both events. A cancelled
// change leaves sel_ untouched; otherwise sel_ is set before the second event, so its handlers
// already read the new selection from GetCurSel.
BOOL SListBox::NotifySelChange(int oldSel, int newSel) {
  if (newSel >= GetCount()) return FALSE;
  if (newSel < 0) newSel = -1;
  if (oldSel == newSel) return FALSE;
  EventLBSelChanging changing(this);
  changing.nOldSel = oldSel;
  changing.nNewSel = newSel;
  FireEvent(changing);
  if (changing.bCancel) return FALSE;
  sel_ = newSel;
  Invalidate();
  EventLBSelChanged changed(this);
  changed.nOldSel = oldSel;
  changed.nNewSel = newSel;
  FireEvent(changed);
  return TRUE;
}

void SListBox::SetHover(int index) {
  if (index == hover_) return;
  hover_ = index;
  Invalidate();
}

CSize SListBox::GetDesiredSize(int parentWidth, int parentHeight) {
  CSize sz = SPanel::GetDesiredSize(parentWidth, parentHeight);
  int widest = 0;
  SFontDesc font = fontSet_ ? font_ : SFontDesc::Default();
  // Measures every row, so the cost grows with the list.
  for (const Item& it : items_) widest = std::max<int>(widest, MeasureTextSize(font, GetScale(), it.text).cx);
  ISkinObj* icon = GetIconSkin();
  CRect m = GetMargin();
  int w = widest + (icon ? icon->GetSkinSize().cx : 0) + std::max(0, IconX()) + std::max(0, TextX()) + m.left + m.right;
  // The content decides only the axes that have no specified size. Unset offsets are -1 and count
  // as 0 in the width.
  if (!(sizeSet_[0] && size_[0].isSpecified())) sz.cx = w;
  if (!(sizeSet_[1] && size_[1].isSpecified())) sz.cy = GetCount() * GetItemHeight() + m.top + m.bottom;
  return sz;
}

void SListBox::DrawItem(IRenderTarget* rt, const CRect& rc, int index) {
  const Item& it = items_[index];
  // The second colour applies to odd indexes, counted from 0, and only when it is set.
  COLORREF bk = (index & 1) && colorItemBkgnd2_ != CR_INVALID ? colorItemBkgnd2_ : colorItemBkgnd_;
  int skinState = 0;
  bool highlighted = false;
  // Selection is tested before hover, so a selected row under the mouse still looks selected.
  if (index == sel_) {
    bk = colorSelBkgnd_;
    skinState = 2;
    highlighted = true;
  } else if (hotTrack_ && index == hover_) {
    bk = colorHotBkgnd_;
    skinState = 1;
    highlighted = true;
  }
  ISkinObj* itemSkin = GetSkinAtScale(itemSkinName_);
  // An item skin replaces the background colour entirely; its index is clamped for skins with
  // fewer than three states.
  if (itemSkin) itemSkin->DrawByIndex(rt, rc, std::min(skinState, itemSkin->GetStates() - 1));
  else if (bk != CR_INVALID) rt->FillSolidRect(rc, bk);
  COLORREF oldColor = rt->GetTextColor();
  // With an item skin, a row that is merely hovered keeps the normal text colour; without one it
  // takes the selected text colour too.
  if (highlighted && colorSelText_ != CR_INVALID && (index == sel_ || !itemSkin)) rt->SetTextColor(colorSelText_);
  CRect text = rc;
  if (ISkinObj* icon = GetIconSkin(); icon && it.icon >= 0) {
    CSize isz = icon->GetSkinSize();
    int x = rc.left + std::max(0, IconX());
    // Without icon-y the icon is centred: 16 high in a row of 30 starts 7 down. An icon taller
    // than the row starts at the row's top.
    int y = IconY() >= 0 ? rc.top + IconY() : rc.top + std::max(0, (rc.Height() - static_cast<int>(isz.cy)) / 2);
    icon->DrawByIndex(rt, CRect(x, y, x + isz.cx, y + isz.cy), it.icon);
    text.left = x + isz.cx;
  }
  // Measured from the row's left edge and not from the icon, so it overrides the indent the icon
  // made.
  if (TextX() >= 0) text.left = rc.left + TextX();
  UINT fmt = DT_SINGLELINE | (textAlign_ & (DT_CENTER | DT_RIGHT));
  // An explicit text-y moves the top edge and turns vertical centring off.
  if (TextY() >= 0) text.top = rc.top + TextY();
  else fmt |= DT_VCENTER;
  if (dotted_) fmt |= DT_END_ELLIPSIS;
  rt->DrawText(it.text, -1, &text, fmt);
  // Restored so that the highlight colour does not carry over to the next row.
  rt->SetTextColor(oldColor);
}

void SListBox::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  CRect client = GetClientRect();
  int h = std::max(1, GetItemHeight());
  // Starts at the first row that is at least partly visible and stops at the first one below the
  // client area, so long lists paint only what shows.
  for (int i = GetTopIndex(); i < GetCount(); ++i) {
    CRect rc = GetItemRect(i);
    if (rc.top >= client.bottom) break;
    DrawItem(rt, rc, i);
  }
  (void)h;
  AfterPaint(rt, painter);
}

void SListBox::OnLButtonDown(UINT flags, CPoint pt) {
  if (HandleBarMouse(WM_LBUTTONDOWN, pt)) return;
  SWindow::OnLButtonDown(flags, pt);
  int hit = HitTest(pt);
  // With hot tracking the selection waits for the button release.
  if (!hotTrack_ && hit >= 0) NotifySelChange(sel_, hit);
}

void SListBox::OnLButtonUp(UINT flags, CPoint pt) {
  if (HandleBarMouse(WM_LBUTTONUP, pt)) return;
  int hit = HitTest(pt);
  if (hotTrack_ && hit >= 0) {
    SetHover(hit);
    // Done before the base handler, so the command it fires finds the new selection in place.
    NotifySelChange(sel_, hit);
  }
  if (hit < 0) ModifyState(0, WndState_PushDown, FALSE);  // no command for empty space
  SWindow::OnLButtonUp(flags, pt);
}

void SListBox::OnMouseMove(UINT, CPoint pt) {
  if (HandleBarMouse(WM_MOUSEMOVE, pt)) return;
  if (hotTrack_) {
    int hit = HitTest(pt);
    // The tip changes only when the mouse enters another row.
    if (hit >= 0 && hit != hover_) SetToolTipText(GetText(hit));
    SetHover(hit);
  }
}

void SListBox::OnMouseLeave() {
  SPanel::OnMouseLeave();
  if (hotTrack_) SetHover(-1);
}

void SListBox::OnKeyDown(UINT ch, UINT, UINT) {
  // With hot tracking (a drop-down) the keys move the tracked row and Return
  // takes it; without, they move the selection.
  int cur = hotTrack_ ? (hover_ >= 0 ? hover_ : sel_) : sel_;
  // Whole rows per page, at least one, so the page keys still move in a very low list.
  int page = std::max(1, GetClientRect().Height() / std::max(1, GetItemHeight()));
  int next = cur;
  switch (ch) {
    case VK_UP: next = cur > 0 ? cur - 1 : 0; break;
    // The cases may overshoot either end, as the clamp below corrects it. With no current row, cur
    // is -1 and Down gives row 0.
    case VK_DOWN: next = cur + 1; break;
    case VK_PRIOR: next = cur - page; break;
    case VK_NEXT: next = cur + page; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = GetCount() - 1; break;
    case VK_RETURN:
      if (hotTrack_ && cur >= 0) {
        NotifySelChange(sel_, cur);
        // Fired even if the selection did not change, so Return on the row already selected still
        // counts as a choice.
        FireCommand();
        return;
      }
      SetMsgHandled(FALSE);
      return;
    default: SetMsgHandled(FALSE); return;
  }
  // std::clamp needs an upper bound no lower than its lower one, and an empty list would give it
  // -1 and 0.
  if (GetCount() == 0) return;
  next = std::clamp(next, 0, GetCount() - 1);
  EnsureVisible(next);
  if (hotTrack_) SetHover(next);
  else NotifySelChange(sel_, next);
}

}  // namespace SOUI
