/*
 * Ties editing to the focus through one flag, m_focused. WM_SETFOCUS sets up the checked state,
 * the click filter, the event and last the accelerator; WM_KILLFOCUS undoes them. An outside click
 * and the accelerator key only drop the focus, so the cleanup stays in the WM_KILLFOCUS branch.
 * Handlers run inside these steps and may destroy the edit, so its handle is saved first and
 * looked up again before a member is touched.
 */
#include "ui/controls/ctrl_edit_ex.h"

#include <cwchar>

#include "platform/kit/named_values.h"
#include "ui/controls/host_click_filter.h"

namespace SOUI {

SCtrlEditEx::SCtrlEditEx() { eventSet_.addEvent(EVENTID(SEvtEditStateChanged)); }

SCtrlEditEx::~SCtrlEditEx() {
  EnableClickFilter(false);
  if (IAcceleratorMgr* mgr = AccelMgr()) mgr->UnregisterAccelerators(this);
}

BOOL SCtrlEditEx::IsClass(const wchar_t* name) const {
  return std::wcscmp(name, L"richedit") == 0 || SEdit::IsClass(name) || std::wcscmp(name, GetClassName()) == 0;
}

HRESULT SCtrlEditEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = E_FAIL;
  if (name.CompareNoCase(L"accel") == 0) {
    // The old key is released while m_accel still names it; the new one is registered at once only
    // if editing is under way.
    RegisterAccel(false);
    m_accel = CAccelerator::TranslateAccelKey(value);
    RegisterAccel(m_focused != 0);
    hr = S_FALSE;
  } else if (name.CompareNoCase(L"colorTextDisable") == 0) {
    COLORREF c;
    if (!attr::ParseColor(value, &c)) return E_INVALIDARG;
    colorText_[3] = c;
    hr = S_OK;
  } else if (name.CompareNoCase(L"cueColor") == 0) {
    if (value.IsEmpty()) return E_INVALIDARG;  // keeps the colour it has
    return SEdit::SetAttribute(name, value, loading);
  } else if (name.CompareNoCase(L"cueText") == 0) {
    return SEdit::SetAttribute(name, SNamedString::Resolve(value), loading);
  } else {
    return SEdit::SetAttribute(name, value, loading);
  }
  AfterSetAttribute(loading, hr);
  return hr;
}

void SCtrlEditEx::RegisterAccel(bool on) {
  IAcceleratorMgr* mgr = AccelMgr();
  // Key 0 means no accelerator, and without a container there is no manager; both make this a
  // no-op.
  if (!mgr || !m_accel) return;
  if (on) mgr->RegisterAccelerator(CAccelerator(m_accel), this);
  else mgr->UnregisterAccelerator(CAccelerator(m_accel), this);
}

void SCtrlEditEx::EnableClickFilter(bool on) {
  // Repeated calls change nothing, so WM_KILLFOCUS, WM_DESTROY and the destructor can each switch
  // the filter off.
  if (on == m_filtering) return;
  if (on) AddHostMessageFilter(this, this);
  else RemoveHostMessageFilter(this, this);
  m_filtering = on;
}

bool SCtrlEditEx::FireStateChanged(bool editing) {
  const SWND self = swnd_;
  SEvtEditStateChanged evt(this);
  evt.bEditing = editing;
  FireEvent(evt);
  // The lookup uses the saved handle, not a member, and comparing with this also rejects a handle
  // that now belongs to another window.
  return GetWindowFromSwnd(self) == this;
}

BOOL SCtrlEditEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const SWND self = swnd_;
  switch (msg) {
    case WM_SETFOCUS: {
      BOOL handled = SEdit::ProcessSwndMessage(msg, wParam, lParam, result);
      // The base call may already have lost the edit or the focus; editing then does not begin.
      if (GetWindowFromSwnd(self) != this || !IsFocused()) return handled;
      // Set before the event fires, so a handler that asks IsEditing() gets the new state.
      m_focused = 1;
      ModifyState(WndState_Check, 0);
      EnableClickFilter(true);
      if (!FireStateChanged(true)) return TRUE;
      // A handler may have moved the focus on already.
      if (m_focused) RegisterAccel(true);
      return handled;
    }
    case WM_KILLFOCUS: {
      BOOL handled = SEdit::ProcessSwndMessage(msg, wParam, lParam, result);
      if (GetWindowFromSwnd(self) != this) return handled;
      m_focused = 0;
      ModifyState(0, WndState_Check);
      EnableClickFilter(false);
      RegisterAccel(false);
      if (!FireStateChanged(false)) return TRUE;
      return handled;
    }
    case WM_PAINT: {
      if (!IsDisabled(TRUE)) return SEdit::ProcessSwndMessage(msg, wParam, lParam, result);
      // Disabled: the cue text at 70 % of its alpha for this paint.
      const COLORREF cue = cueColor_;
      // The alpha is the top byte and is cut to a whole number: 255 becomes 178. The colour bytes
      // stay as they are.
      const int alpha = static_cast<int>(GetAValue(cue) * 0.7);
      cueColor_ = (cue & 0x00FFFFFF) | (static_cast<COLORREF>(alpha) << 24);
      BOOL handled = SEdit::ProcessSwndMessage(msg, wParam, lParam, result);
      if (GetWindowFromSwnd(self) == this) cueColor_ = cue;
      return handled;
    }
    case WM_DESTROY:
      // Gone while editing: no WM_KILLFOCUS comes, so nothing may keep this edit.
      EnableClickFilter(false);
      RegisterAccel(false);
      return SEdit::ProcessSwndMessage(msg, wParam, lParam, result);
    default: return SEdit::ProcessSwndMessage(msg, wParam, lParam, result);
  }
}

BOOL SCtrlEditEx::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_LBUTTONDOWN && IsFocused() && IsClickOutside(this, msg)) KillFocus();
  return FALSE;
}

bool SCtrlEditEx::OnAcceleratorPressed(const CAccelerator&) {
  if (m_focused) KillFocus();
  return true;
}

}  // namespace SOUI
