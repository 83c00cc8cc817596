#include "ui/controls/dlg_base_wnd.h"

#include "foundation/main_thread_call.h"

namespace SOUI {

bool SDlgBaseWnd::OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
  switch (msg) {
    case WM_INITDIALOG:
      // Calls parked until the target window was known run now.
      CMainThreadDispatcher::GetInstance().FlushParked();
      return false;
    case WM_MAINTHREAD_TASK:
      // The result reaches a caller that sent the call and waits for it.
      lResult = CMainThreadDispatcher::GetInstance().OnTaskMessage(m_hWnd, wParam, lParam);
      return true;
    default: return false;
  }
}

}  // namespace SOUI
