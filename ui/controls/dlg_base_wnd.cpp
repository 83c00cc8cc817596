#include "ui/controls/dlg_base_wnd.h"

#include "foundation/main_thread_call.h"
#include "ui/controls/part_broadcast.h"
#include "ui/controls/theme_style.h"
#include "ui/controls/tooltip_mgr.h"

namespace SOUI {

SDlgBaseWnd::SDlgBaseWnd(const wchar_t* layoutName) : SHostWnd(layoutName) { m_stylePool.Attach(new SStylePool); }

SDlgBaseWnd::~SDlgBaseWnd() {
  // Destroyed here, while this class's message map still answers, so that
  // the tooltip manager goes with the window.
  if (m_hWnd) DestroyWindow();
  SStylePoolMgr::PopStylePool(m_stylePool);
  m_parts.clear();
}

BOOL SDlgBaseWnd::InitFromXml(pugi::xml_node root) {
  ReloadWindowStylePool(root, m_stylePool);
  return SHostWnd::InitFromXml(root);
}

BOOL SDlgBaseWnd::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD msgMapID) {
  if (msgMapID != 0) return FALSE;
  if (msg == WM_INITDIALOG) CMainThreadDispatcher::GetInstance().FlushParked();
  switch (msg) {
    case WM_CREATE:
      SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
      if (lResult == 0 && m_bUseTooltipMgr && m_pTipCtrl) InstallTooltipMgr(this, GetMsgLoop());
      return TRUE;
    case WM_DESTROY:
      if (m_bUseTooltipMgr) RemoveTooltipMgr(this);
      SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
      lResult = 0;
      return TRUE;
    case WM_DISPLAYCHANGE:
      GrowToMinSizeOnDisplayChange(this, lParam);
      lResult = 0;
      return TRUE;
    case WM_MAINTHREAD_TASK:
      // The result reaches a caller that sent the call and waits for it.
      lResult = CMainThreadDispatcher::GetInstance().OnTaskMessage(m_hWnd, wParam, lParam);
      return TRUE;
    default: break;
  }
  if (msg == WM_COPYDATA || msg == WM_COMMAND || msg == WM_TIMER || msg >= WM_USER) {
    if (BroadcastToParts(m_parts, msg, wParam, lParam)) {
      lResult = 0;
      return TRUE;
    }
  }
  if (SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID)) return TRUE;
  WORD scale = 0;
  RECT rect{};
  if (DpiChangeFromMessage(this, msg, wParam, lParam, &scale, &rect)) {
    OnDpiChanged(scale, rect);
    lResult = 0;
  }
  return FALSE;
}

void SDlgBaseWnd::OnDpiChanged(WORD scale, const RECT& rect) { ApplyDpiScale(this, scale, rect); }

}  // namespace SOUI
