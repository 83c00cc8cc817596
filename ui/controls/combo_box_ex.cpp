/*
 * Runs a combo box whose list lives in a separate drop-down window. While the list is open,
 * FireEvent takes its events and turns them into closing the drop-down or into the combo's own
 * events. Painting and popup placement read the list too: its icon skin shifts the face text, and
 * its desired width and margin size the popup. Since the list is optional in this code, each use
 * of it is guarded by a null test.
 */
#include "ui/controls/combo_box_ex.h"

#include <algorithm>

#include "platform/kit/attr_parsers.h"
#include "platform/kit/render_target.h"
#include "ui/controls/tooltip_mgr.h"

// Once this body ends, virtual calls reach only the base class, so a later WM_DESTROY would miss
// the RemoveTooltipMgr call in ProcessWindowMessage.
SDropDownWndEx_ComboBox::~SDropDownWndEx_ComboBox() {
  if (m_hWnd) DestroyWindow();
}

BOOL SDropDownWndEx_ComboBox::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                                   LRESULT& lResult, DWORD msgMapID) {
  if (msgMapID == 0 && m_cusToolTip && msg == WM_CREATE) {
    // The base handles WM_CREATE first, because the test below needs its outcome: a zero lResult
    // means creation went through.
    SDropDownWnd_ComboBox::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
    if (lResult == 0 && m_pTipCtrl) SOUI::InstallTooltipMgr(this, GetMsgLoop());
    return TRUE;
  }
  if (msgMapID == 0 && m_cusToolTip && msg == WM_DESTROY) SOUI::RemoveTooltipMgr(this);
  return SDropDownWnd_ComboBox::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

namespace SOUI {

SComboBoxEx::SComboBoxEx() {
  dropHeight_ = SLayoutSize{-1.f, LayoutUnit::px};  // no limit: as tall as the rows
  eventSet_.addEvent(EVENTID(EventCBSelChanging));
  eventSet_.addEvent(EVENTID(EventLBSelChanged));
}

// Tries a layout size first, then a plain integer taken in the default unit. Text that fits
// neither returns E_INVALIDARG and leaves the earlier width in place.
HRESULT SComboBoxEx::OnAttrMinWidth(const SStringW& v, BOOL) {
  SLayoutSize size;
  if (attr::ParseLayoutSize(v, &size, attr::DefaultUnit())) {
    m_dropMinWidth = size;
    return S_OK;
  }
  int n = 0;
  if (!attr::ParseInt(v, &n)) return E_INVALIDARG;
  m_dropMinWidth = SLayoutSize{static_cast<float>(n), attr::DefaultUnit()};
  return S_OK;
}

BOOL SComboBoxEx::FireEvent(EventArgs& evt) {
  if (list_ && evt.Sender() == list_ && IsDroppedDown()) {
    // The open list's events end here: a click closes it, a selection change
    // is the combo's, the rest is the list's own business.
    if (evt.GetID() == EventCmd::EventID) {
      CloseUp(IDOK);
    } else if (evt.GetID() == EventLBSelChanged::EventID) {
      auto& changed = static_cast<EventLBSelChanged&>(evt);
      int oldSel = changed.nOldSel, newSel = changed.nNewSel;
      // Goes before the changing event, so handlers of that one find the combo's own selection
      // handling done.
      OnSelChanged();
      EventCBSelChanging changing(this);
      changing.nOldSel = oldSel;
      changing.nNewSel = newSel;
      SComboBase::FireEvent(changing);
    }
    return TRUE;
  }
  return SComboBase::FireEvent(evt);
}

BOOL SComboBoxEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The list is no child of the face: pass scale and language on by hand.
  if (msg == UM_SETLANGUAGE && list_) list_->SSendMessage(UM_SETLANGUAGE, wParam, lParam);
  // The caller gets the face's result; what the list returns is dropped.
  BOOL handled = SComboBase::ProcessSwndMessage(msg, wParam, lParam, result);
  if (msg == UM_SETSCALE && list_) list_->SSendMessage(UM_SETSCALE, wParam, lParam);
  return handled;
}

// Widens first, then adds the list's margins, then shifts. A 120 pixel face with a minimum of 200
// and side margins of 5 gives 210. Widening moves the right edge only, and the default minimum of
// -1 fails the test above zero.
BOOL SComboBoxEx::CalcPopupRect(int height, CRect& rc) {
  BOOL below = SComboBase::CalcPopupRect(height, rc);
  int scale = GetScale();
  if (m_wrapContent && list_) {
    int want = list_->GetDesiredSize(-1, -1).cx;
    if (rc.Width() < want) rc.right = rc.left + want;
  }
  int minWidth = m_dropMinWidth.toPixelSize(scale);
  if (minWidth > 0 && rc.Width() < minWidth) rc.right = rc.left + minWidth;
  if (list_) {
    CRect m = list_->GetMargin();
    rc.left -= m.left;
    rc.right += m.right;
  }
  int dy = m_dropOffsetY.toPixelSize(scale);
  // The vertical offset points away from the face: 2 moves a popup below down by 2, and one above
  // up by 2.
  rc.OffsetRect(m_dropOffsetX.toPixelSize(scale), below ? dy : -dy);
  return below;
}

SDropDownWnd* SComboBoxEx::CreateDropDown() {
  if (!m_cusToolTip) return SComboBase::CreateDropDown();
  auto* dd = new SDropDownWndEx_ComboBox(this);
  dd->m_cusToolTip = 1;
  return dd;
}

void SComboBoxEx::OnCreateDropDown(SDropDownWnd* dd) {
  if (list_) list_->ResetHover();
  SComboListBase::OnCreateDropDown(dd);
}

CRect SComboBoxEx::GetTextRect() const {
  CRect rc = SComboBase::GetTextRect();
  int scale = GetScale();
  ISkinObj* icon = list_ ? list_->GetIconSkin() : nullptr;
  // The icon's width is reserved whenever the list has an icon skin, even if the current item has
  // no icon, so the text start doesn't jump between items. A 16 pixel icon and an offset of 4 move
  // it by 20.
  rc.left += m_textOffsetX.toPixelSize(scale) + (icon ? icon->GetSkinSize().cx : 0);
  rc.top += m_textOffsetY.toPixelSize(scale);
  rc.right -= m_textSpacing.toPixelSize(scale);
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void SComboBoxEx::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  int cur = GetCurSel();
  if (cur >= 0 && !edit_) {
    ISkinObj* icon = list_ ? list_->GetIconSkin() : nullptr;
    int index = list_ ? list_->GetItemIcon(cur) : -1;
    if (icon && index != -1) {
      CRect client = GetClientRect();
      CSize sz = icon->GetSkinSize();
      int top = client.top + (client.Height() - static_cast<int>(sz.cy)) / 2;
      icon->DrawByIndex(rt, CRect(client.left, top, client.left + sz.cx, top + sz.cy), index);
    }
    // DT_VCENTER works only together with DT_SINGLELINE, so word breaking is masked out of the
    // control's own format.
    DrawText(rt, text_, GetTextRect(), (GetTextFormat() | DT_SINGLELINE | DT_VCENTER) & ~DT_WORDBREAK);
  }
  DrawFocusAndDropButton(rt);
  AfterPaint(rt, painter);
}

BOOL SComboBoxEx::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  if (m_canWheel) return SComboBase::OnMouseWheel(flags, delta, pt);
  return TRUE;  // swallowed: the wheel over a settings page must not change a device
}

}  // namespace SOUI
