/*
 * Makes a row act as one click target: hit testing hands clicks on plain children to the row, the
 * press takes the mouse through the container and the release gives it back. The check and hover
 * bits choose both the background colour and the skin index. Without a container the row uses its
 * own rectangle and layout, and a press captures nothing.
 */
#include "platform/kit/sitem_panel.h"

#include "platform/kit/lv_adapter.h"

namespace SOUI {

SIZE ItemPanelDesiredSize(SItemPanel* item, const RECT* container) {
  if (!item) return SIZE{0, 0};
  CRect rc = container ? CRect(*container) : CRect();
  return item->GetDesiredSize(rc.Width(), rc.Height());
}

SItemPanel::SItemPanel() { msgTransparent_ = FALSE; }

bool SItemPanel::IsInteractive(SWindow* w) {
  static const wchar_t* const kPassive[] = {L"window", L"text", L"img", L"icon", L"group", L"itempanel"};
  // Focus is tested before the class list, so a focusable window of a passive class still gets its
  // own clicks. A class that is not listed counts as interactive.
  if (w->IsFocusable()) return true;
  for (const wchar_t* c : kPassive)
    if (std::wcscmp(w->GetObjectClass(), c) == 0) return false;
  return true;
}

// Climbs from the hit child up to the row, so a text inside an interactive child keeps its hit
// instead of becoming a row click.
SWND SItemPanel::SwndFromPoint(CPoint pt, bool includeMsgTransparent) {
  SWND hit = SWindow::SwndFromPoint(pt, includeMsgTransparent);
  if (!hit || hit == swnd_) return hit;
  // Clicks on plain children belong to the row.
  for (SWindow* w = GetWindowFromSwnd(hit); w && w != this; w = w->GetParent())
    if (IsInteractive(w)) return hit;
  return swnd_;
}

BOOL SItemPanel::OnEraseBkgnd(IRenderTarget* rt) {
  COLORREF c = colorNormal_;
  if ((state_ & WndState_Check) && colorSelected_ != CR_INVALID) c = colorSelected_;
  else if ((state_ & WndState_Hover) && colorHover_ != CR_INVALID) c = colorHover_;
  if (c != CR_INVALID) rt->FillSolidRect(GetClientRect(), c);
  if (ISkinObj* skin = GetBkgndSkin()) {
    int idx = (state_ & WndState_Check) ? 2 : (state_ & WndState_Hover) ? 1 : 0;
    // Clamped for skins with fewer states: a checked row with a two-state skin draws index 1.
    skin->DrawByIndex(rt, GetClientRect(), std::min(idx, skin->GetStates() - 1));
  }
  return TRUE;
}

CRect SItemPanel::GetItemRect() const {
  CRect rc = GetWindowRect();
  if (itemContainer_ && !itemContainer_->OnItemGetRect(this, rc)) return CRect();
  return rc;
}

void SItemPanel::RequestItemRelayout() {
  if (itemContainer_) itemContainer_->OnItemRequestRelayout(this);
  else UpdateChildrenPosition();
}

void SItemPanel::StoreFocusedView() {
  SWindow* focus = container_ ? container_->GetFocus() : nullptr;
  storedFocus_ = focus && focus != this && focus->IsDescendant(this) ? focus->GetSwnd() : 0;
}

BOOL SItemPanel::RestoreFocusedView() {
  SWindow* w = GetWindowFromSwnd(storedFocus_);
  // Cleared before the checks, so one store serves one restore, even a failed one.
  storedFocus_ = 0;
  if (!w || !w->IsDescendant(this) || !w->IsVisible(TRUE) || w->IsDisabled(TRUE)) return FALSE;
  w->SetFocus();
  return w->IsFocused();
}

void SItemPanel::OnLButtonDown(UINT flags, CPoint pt) {
  // The list behind the row takes the keyboard.
  if (parent_ && parent_->IsFocusable()) parent_->SetFocus();
  if (itemContainer_) {
    itemContainer_->OnItemSetCapture(this, TRUE);
    pressed_ = true;
  }
  EventItemPanelClick evt(this);
  evt.wParam = flags;
  evt.lParam = MAKELPARAM(pt.x, pt.y);
  FireEvent(evt);
}

void SItemPanel::OnLButtonUp(UINT, CPoint) {
  // Gives the mouse back only if the press took it.
  if (pressed_ && itemContainer_) itemContainer_->OnItemSetCapture(this, FALSE);
  pressed_ = false;
}

void SItemPanel::OnRButtonDown(UINT flags, CPoint pt) {
  EventItemPanelRclick evt(this);
  evt.wParam = flags;
  evt.lParam = MAKELPARAM(pt.x, pt.y);
  FireEvent(evt);
}

}  // namespace SOUI
