/*
 * Runs a dialog modally over a parent that is covered by a separate mask window. DoModal puts the
 * dialog on the CMgrDlgRecall stack, shows the mask, disables the parent and enters the kit's loop
 * with the mask as the loop's parent. EndDialog, directly or through Recall, ends that loop with a
 * code, and DoModal then removes the mask and brings the parent forward. Meanwhile a window timer
 * started at WM_INITDIALOG keeps the mask on the parent.
 */
#include "ui/controls/dlg_base.h"

#include "platform/kit/win_api.h"
#include "ui/controls/ctrl_name_table.h"

namespace SOUI {

SDlgBase::SDlgBase(const wchar_t* layoutName) : SHostBase(layoutName) {}

SDlgBase::~SDlgBase() {
  // The window itself goes in SHostBase's destructor.
  CMgrDlgRecall::GetInstance()->Pop(this);
  m_mask.reset();
}

SMessageLoop* SDlgBase::GetMsgLoop() { return m_bInModal ? SHostDialog::GetMsgLoop() : SHostWnd::GetMsgLoop(); }

// A layered owner gets its exact rectangle and is not sent the query. An owner that leaves the
// byte at 0 gets the margin: left 100 and right 500 become 93 and 507. The byte is a local, so the
// query has to be a synchronous SendMessage.
CRect SDlgBase::MaskRectFor(HWND owner) {
  CRect rc;
  SOUI::GetWindowRect(owner, &rc);
  if (GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_LAYERED) return rc;
  BYTE noMargin = 0;
  ::SendMessage(owner, WM_QUERY_NO_MASK_MARGIN, reinterpret_cast<WPARAM>(&noMargin), 0);
  if (!noMargin) rc.InflateRect(kDlgMaskMargin, kDlgMaskMargin);
  return rc;
}

INT_PTR SDlgBase::DoModal(HWND parent) {
  if (IsModal()) return -1;
  CMgrDlgRecall::GetInstance()->Push(this);
  // Read before the mask and the dialog exist, because both can change the focus.
  const bool parentHadFocus = parent && SOUI::GetFocus() == parent;
  HWND loopParent = parent;
  if (parent && parent != GetDesktopWindow()) {
    m_hMaskOwner = parent;
    CRect rc = MaskRectFor(parent);
    m_mask = std::make_shared<SDlgBaseWnd>(L"LAYOUTGLOBAL:dlg_mask");
    if (m_mask->Create(parent, WS_POPUP | WS_CLIPCHILDREN, 0, rc.left, rc.top, rc.Width(), rc.Height())) {
      BOOL disable = TRUE;
      DwmSetWindowAttribute(m_mask->m_hWnd, DWMWA_TRANSITIONS_FORCEDISABLED, &disable, sizeof(disable));
      m_mask->ShowWindow(SW_SHOWNOACTIVATE);
      // The loop gets the mask as its parent, so the real parent has to be disabled here.
      SOUI::EnableWindow(parent, FALSE);
      m_mask->EnableWindow(FALSE);
      loopParent = m_mask->m_hWnd;
    } else {
      m_mask.reset();  // no mask layout: the kit's loop looks after the parent
    }
  }

  // GetMsgLoop picks the dialog's own loop only while this is set, so it must enclose the whole
  // modal run.
  m_bInModal = true;
  INT_PTR code = SHostDialog::DoModal(loopParent);
  m_bInModal = false;
  // A dialog whose window was destroyed under its loop never called
  // EndDialog: it must not stay on the manager's stack.
  CMgrDlgRecall::GetInstance()->Pop(this);

  if (m_mask) {
    m_mask->ShowWindow(SW_HIDE);
    m_mask->DestroyWindow();
    m_mask.reset();
    // Enabled already (OnModalLoopEnded), so it can take the keyboard.
    SOUI::EnableWindow(parent, TRUE);
    SetForegroundWindow(parent);
    if (parentHadFocus) SOUI::SetFocus(parent);
  }
  return code;
}

void SDlgBase::OnModalLoopEnded() {
  // m_hMaskOwner keeps its value after a run, so m_mask tells whether one is active; the owner may
  // also have been destroyed during the loop.
  if (m_mask && m_hMaskOwner && IsWindow(m_hMaskOwner)) SOUI::EnableWindow(m_hMaskOwner, TRUE);
}

SWindow* SDlgBase::GetCancelElement() const { return FindChildByName(CtrlNameTable[CtrlName::btn_close]); }

SWindow* SDlgBase::GetDefaultButton() const { return FindChildByName(CtrlNameTable[CtrlName::btn_ok]); }

INT_PTR SDlgBase::DoModal() { return DoModal(CMgrDlgRecall::GetInstance()->GetTopVisibleWindow()); }

void SDlgBase::EndDialog(INT_PTR code) {
  if (m_mask) KillTimer(TIMER_DLG_MASK_FOLLOW);
  CMgrDlgRecall::GetInstance()->Pop(this);
  SHostDialog::EndDialog(code);
}

int SDlgBase::Recall() {
  EndDialog(ID_DLG_RECALLED);
  return ID_DLG_RECALLED;
}

bool SDlgBase::OnHostMessage(UINT msg, WPARAM wParam, LPARAM /*lParam*/, LRESULT& lResult) {
  switch (msg) {
    case WM_INITDIALOG:
      SetTimer(TIMER_DLG_MASK_FOLLOW, TIMER_DLG_MASK_FOLLOW_MS);
      return false;
    case WM_TIMER:
      if (wParam != TIMER_DLG_MASK_FOLLOW || !m_mask || !m_mask->m_hWnd) return false;
      // The mask is moved only when the parent's rectangle has changed since the last tick.
      if (CRect rc = MaskRectFor(m_hMaskOwner); rc != m_mask->GetWindowRect())
        m_mask->SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER);
      lResult = 0;
      return true;
    default: return false;
  }
}

}  // namespace SOUI
