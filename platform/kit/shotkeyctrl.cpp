/*
 * Key messages drive two pieces of state: the stored combination and the modifiers held at the
 * moment. A modifier key only updates the held set; any other key that is taken goes through
 * SetHotKey, which clears that set, and then the event fires. GetWindowText picks which of the two
 * to show, and OnPaint draws that text, with a caret line after it while focused.
 */
#include "platform/kit/shotkeyctrl.h"

#include "platform/kit/win_api.h"

namespace SOUI {

namespace {
bool IsModifier(UINT vk) {
  return vk == VK_CONTROL || vk == VK_SHIFT || vk == VK_MENU || vk == VK_LWIN || vk == VK_RWIN;
}
}  // namespace

SHotKeyCtrl::SHotKeyCtrl() {
  focusable_ = TRUE;
  textAlign_ = DT_LEFT | DT_VCENTER;
  eventSet_.addEvent(EVENTID(EventSetHotKey));
}

HRESULT SHotKeyCtrl::OnAttrHotKey(const SStringW& v, BOOL) {
  DWORD acc = CAccelerator::TranslateAccelKey(v);
  // Zero is an error only for non-empty text, so an empty attribute is accepted.
  if (!acc && !v.IsEmpty()) return E_INVALIDARG;
  vk_ = LOWORD(acc);
  mod_ = HIWORD(acc);
  return S_OK;
}

WORD SHotKeyCtrl::CurrentModifiers() {
  WORD m = 0;
  if (GetKeyState(VK_CONTROL) < 0) m |= ACCEL_CONTROL;
  if (GetKeyState(VK_SHIFT) < 0) m |= ACCEL_SHIFT;
  if (GetKeyState(VK_MENU) < 0) m |= ACCEL_ALT;
  if (GetKeyState(VK_LWIN) < 0) m |= ACCEL_WIN;
  return m;
}

SStringW SHotKeyCtrl::ModifierText(WORD mod) {
  SStringW s;
  if (mod & ACCEL_CONTROL) s += L"Ctrl+";
  if (mod & ACCEL_SHIFT) s += L"Shift+";
  if (mod & ACCEL_ALT) s += L"Alt+";
  if (mod & ACCEL_WIN) s += L"Super+";
  return s;
}

void SHotKeyCtrl::SetHotKey(WORD vk, WORD modifiers) {
  vk_ = vk;
  // Modifiers without a key are no combination, so they go too.
  mod_ = vk ? modifiers : 0;
  heldMod_ = 0;
  Invalidate();
}

SStringW SHotKeyCtrl::GetWindowText(BOOL) const {
  // Held modifiers hide the stored combination without changing it.
  if (heldMod_) return ModifierText(heldMod_);
  return CAccelerator(static_cast<DWORD>(vk_) | (static_cast<DWORD>(mod_) << 16)).FormatHotkey();
}

bool SHotKeyCtrl::AcceptsHotKey(WORD vk, WORD) const { return !CAccelerator::GetKeyName(vk).IsEmpty(); }

void SHotKeyCtrl::OnKeyDown(UINT ch, UINT, UINT) {
  WORD mod = CurrentModifiers();
  if (IsModifier(ch)) {
    heldMod_ = mod;
    Invalidate();
    return;
  }
  // The dialog's own keys: Escape closes it, Enter presses its default button.
  if (mod == 0 && (ch == VK_ESCAPE || ch == VK_RETURN)) {
    SetMsgHandled(FALSE);
    return;
  }
  if ((ch == VK_BACK || ch == VK_DELETE) && mod == 0) {
    SetHotKey(0, 0);
  } else {
    if (!AcceptsHotKey(static_cast<WORD>(ch), mod)) {
      SetMsgHandled(FALSE);
      return;
    }
    SetHotKey(static_cast<WORD>(ch), mod);
  }
  // Clearing fires the event as well, with both values zero.
  EventSetHotKey evt(this);
  evt.vKey = vk_;
  evt.wModifiers = mod_;
  FireEvent(evt);
}

void SHotKeyCtrl::OnKeyUp(UINT ch, UINT, UINT) {
  if (!IsModifier(ch)) return;
  // Releasing Shift while Ctrl stays down leaves "Ctrl+"; after the last release the stored
  // combination shows again.
  heldMod_ = CurrentModifiers();
  Invalidate();
}

void SHotKeyCtrl::OnSetFocus(SWND old) {
  SWindow::OnSetFocus(old);
  heldMod_ = 0;
}

void SHotKeyCtrl::OnKillFocus(SWND next) {
  // The key-up may go to another element, which would leave the modifier text standing.
  heldMod_ = 0;
  SWindow::OnKillFocus(next);
}

void SHotKeyCtrl::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  SStringW text = GetWindowText();
  CRect rc = GetTextRect();
  rt->DrawText(text, -1, &rc, DT_SINGLELINE | (textAlign_ & (DT_CENTER | DT_RIGHT | DT_VCENTER)));
  if (IsFocused()) {
    CRect m(rc.left, rc.top, rc.left + 10000, rc.bottom);
    rt->DrawText(text, -1, &m, DT_SINGLELINE | DT_CALCRECT);
    // Centred text 40 wide in a rectangle 100 wide ends at left + 70.
    int x = (textAlign_ & DT_CENTER) ? rc.left + (rc.Width() + m.Width()) / 2 : rc.left + m.Width();
    rt->FillSolidRect(CRect(x, rc.top + 3, x + 1, rc.bottom - 3), GetTextColor(0));
  }
  AfterPaint(rt, painter);
}

}  // namespace SOUI
