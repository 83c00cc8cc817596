#include "platform/kit/shostdialog.h"

#include "platform/kit/sapplication.h"

namespace SOUI {

SHostDialog::SHostDialog(const wchar_t* layoutName) : SHostWnd(layoutName) {}

SHostDialog::~SHostDialog() {
  if (m_hWnd) DestroyWindow();
}

INT_PTR SHostDialog::DoModal(HWND parent) {
  if (loop_) return -1;  // already modal
  if (!m_hWnd) {
    if (!Create(parent, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) return -1;
    // Over its owner (the screen without one) unless WM_INITDIALOG places it.
    CenterWindow(parent);
  }
  endRequested_ = false;
  retCode_ = IDCANCEL;
  SHostWnd* owner = FromHwnd(parent);
  bool ownerWasEnabled = owner && owner->IsWindowEnabled();
  SMessageLoop loop(true);
  loop_ = &loop;
  SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(m_hWnd), 0);
  // As Win32's dialogs do: what WM_INITDIALOG gave no focus opens with the
  // keyboard on its first Tab stop.
  if (!endRequested_ && m_hWnd && !GetFocus()) MoveFocus(true);
  if (owner && ownerWasEnabled) owner->EnableWindow(FALSE);
  if (!endRequested_ && m_hWnd) {
    ShowWindow(SW_SHOWNORMAL);
    if (!endRequested_ && m_hWnd) loop.Run();
  }
  loop_ = nullptr;
  // As Win32's dialogs do: the owner is enabled before the dialog goes, or
  // the keyboard would go to whatever window the desktop finds next.
  if (owner && ownerWasEnabled && IsWindow(parent)) owner->EnableWindow(TRUE);
  OnModalLoopEnded();
  if (m_hWnd) {
    ShowWindow(SW_HIDE);
    DestroyWindow();
  }
  return retCode_;
}

void SHostDialog::EndDialog(INT_PTR code) {
  retCode_ = code;
  endRequested_ = true;
  if (loop_) loop_->Quit(static_cast<int>(code));
}

SMessageLoop* SHostDialog::GetMsgLoop() { return loop_ ? loop_ : SHostWnd::GetMsgLoop(); }

BOOL SHostDialog::OnEvent(EventArgs* evt) {
  if (evt->GetID() == EventCmd::EventID && (evt->idFrom == IDOK || evt->idFrom == IDCANCEL)) {
    EndDialog(evt->idFrom);
    return TRUE;
  }
  return SHostWnd::OnEvent(evt);
}

BOOL SHostDialog::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD msgMapID) {
  if (msgMapID == 0 && msg == WM_CLOSE) {
    EndDialog(IDCANCEL);
    lResult = 0;
    return TRUE;
  }
  return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

namespace {

bool Pressable(const SWindow* w) { return w && w->IsVisible(TRUE) && !w->IsDisabled(TRUE); }

}  // namespace

SWindow* SHostDialog::GetCancelElement() const { return GetRoot() ? GetRoot()->FindChildByID(IDCANCEL) : nullptr; }

SWindow* SHostDialog::GetDefaultButton() const { return GetRoot() ? GetRoot()->FindChildByID(IDOK) : nullptr; }

BOOL SHostDialog::OnUnhandledKey(UINT vk) {
  if (vk == VK_ESCAPE) {
    if (SWindow* cancel = GetCancelElement(); Pressable(cancel)) cancel->FireCommand();
    else OnCancelKey();
    return TRUE;
  }
  if (vk == VK_RETURN) {
    SWindow* button = GetDefaultButton();
    if (!Pressable(button)) return FALSE;
    button->FireCommand();
    return TRUE;
  }
  return FALSE;
}

void SHostDialog::OnDestroy() {
  SHostWnd::OnDestroy();
  // A dialog destroyed while modal ends its loop.
  if (loop_) {
    endRequested_ = true;
    loop_->Quit(static_cast<int>(retCode_));
  }
}

}  // namespace SOUI
