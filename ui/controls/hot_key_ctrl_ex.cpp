/*
 * A hot-key edit that adds a desktop-wide key check and a click-away focus loss to the kit's
 * control. With autoKillFocus on, gaining the focus puts the control into its host's message loop
 * as a filter, and losing the focus takes it out. While it is in, PreTranslateMessage sees the
 * loop's clicks and drops the focus on one that lands outside. m_filtering keeps adding and
 * removing paired.
 */
#include "ui/controls/hot_key_ctrl_ex.h"

#include "app/file_more_setting.h"
#include "platform/desktop/hot_keys.h"
#include "ui/controls/host_click_filter.h"

namespace SOUI {

WORD HotKeyModsFromAccel(WORD accel) {
  WORD mods = 0;
  if (accel & ACCEL_CONTROL) mods |= MOD_CONTROL;
  if (accel & ACCEL_SHIFT) mods |= MOD_SHIFT;
  if (accel & ACCEL_ALT) mods |= MOD_ALT;
  if (accel & ACCEL_WIN) mods |= MOD_WIN;
  return mods;
}

WORD AccelFromHotKeyMods(WORD mods) {
  WORD accel = 0;
  if (mods & MOD_CONTROL) accel |= ACCEL_CONTROL;
  if (mods & MOD_SHIFT) accel |= ACCEL_SHIFT;
  if (mods & MOD_ALT) accel |= ACCEL_ALT;
  if (mods & MOD_WIN) accel |= ACCEL_WIN;
  return accel;
}

SStringW HotKeyComboText(WORD vk, WORD mods) {
  // The key goes in the low word and the modifiers, turned back into ACCEL_ flags, in the high
  // word: for Ctrl+F2 that is 0x71 below and ACCEL_CONTROL above.
  return CAccelerator(static_cast<DWORD>(vk) | (static_cast<DWORD>(AccelFromHotKeyMods(mods)) << 16)).FormatHotkey();
}

bool SHotKeyCtrlEx::AcceptsHotKey(WORD vk, WORD modifiers) const {
  return SHotKeyCtrl::AcceptsHotKey(vk, modifiers) && IsHotKeyCombination(vk, HotKeyModsFromAccel(modifiers));
}

SHotKeyCtrlEx::~SHotKeyCtrlEx() { EnableClickFilter(false); }

HRESULT SHotKeyCtrlEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"autoKillFocus") == 0) {
    m_autoKillFocus = attr::ParseBool(value);
    return S_FALSE;
  }
  return SHotKeyCtrl::SetAttribute(name, value, loading);
}

BOOL SHotKeyCtrlEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_SETFOCUS: {
      // The base's handling may destroy this control, so the handle is copied first. If it no
      // longer leads to this object afterwards, no member may be touched and only the local result
      // is returned.
      const SWND self = swnd_;
      BOOL handled = SHotKeyCtrl::ProcessSwndMessage(msg, wParam, lParam, result);
      if (GetWindowFromSwnd(self) != this) return handled;
      if (m_autoKillFocus) {
        ModifyState(WndState_Check, 0);
        EnableClickFilter(true);
      }
      return handled;
    }
    case WM_KILLFOCUS: {
      const SWND self = swnd_;
      BOOL handled = SHotKeyCtrl::ProcessSwndMessage(msg, wParam, lParam, result);
      if (GetWindowFromSwnd(self) != this) return handled;
      if (m_autoKillFocus) {
        ModifyState(0, WndState_Check);
        EnableClickFilter(false);
      }
      return handled;
    }
    case WM_DESTROY:
      // Also when the flag went off while the filter was in: no loop may keep it.
      EnableClickFilter(false);
      return SHotKeyCtrl::ProcessSwndMessage(msg, wParam, lParam, result);
    default: return SHotKeyCtrl::ProcessSwndMessage(msg, wParam, lParam, result);
  }
}

void SHotKeyCtrlEx::EnableClickFilter(bool on) {
  // Repeated calls do nothing, so the destructor may call this again after WM_DESTROY has already
  // removed the filter.
  if (on == m_filtering) return;
  if (on) AddHostMessageFilter(this, this);
  else RemoveHostMessageFilter(this, this);
  m_filtering = on;
}

BOOL SHotKeyCtrlEx::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_LBUTTONDOWN && IsFocused() && IsClickOutside(this, msg)) KillFocus();
  return FALSE;
}

}  // namespace SOUI
