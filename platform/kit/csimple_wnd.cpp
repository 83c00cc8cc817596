/*
 * Gives a message-only window its life cycle: Create makes the record and sends WM_CREATE,
 * HandleWindowMessage runs the map and then the default, DestroyWindow takes the record down.
 * dispatchDepth_ counts running handlers, so that OnFinalMessage, which may delete the object,
 * waits in finalPending_ until the outermost handler has returned.
 */
#include "platform/kit/csimple_wnd.h"

namespace SOUI {

CSimpleWnd::~CSimpleWnd() {
  // Sends neither WM_DESTROY nor the final message: the derived part is already gone here.
  if (m_hWnd) {
    KillAllTimers(m_hWnd);
    DestroyMessageWindow(m_hWnd);
  }
}

HWND CSimpleWnd::Create(const wchar_t* name, DWORD, DWORD, int, int, int, int, HWND parent, void* params) {
  if (m_hWnd) return nullptr;
  name_ = name ? name : L"";
  parent_ = parent;
  m_hWnd = CreateMessageWindow(this);
  if (HandleWindowMessage(m_hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(params)) == -1) {
    HWND hwnd = m_hWnd;
    KillAllTimers(hwnd);
    DestroyMessageWindow(hwnd);
    m_hWnd = nullptr;
    return nullptr;
  }
  return m_hWnd;
}

BOOL CSimpleWnd::DestroyWindow() {
  HWND hwnd = m_hWnd;
  if (!hwnd) return FALSE;
  ++dispatchDepth_;
  LRESULT ignored = 0;
  if (!ProcessWindowMessage(hwnd, WM_DESTROY, 0, 0, ignored, 0)) DefWindowProc(WM_DESTROY, 0, 0);
  --dispatchDepth_;
  KillAllTimers(hwnd);
  DestroyMessageWindow(hwnd);
  m_hWnd = nullptr;
  // Still above zero when a handler asked for this, such as WM_CLOSE through DefWindowProc.
  if (dispatchDepth_ > 0) finalPending_ = hwnd;
  else OnFinalMessage(hwnd);  // may delete this
  return TRUE;
}

BOOL CSimpleWnd::ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD) { return FALSE; }

LRESULT CSimpleWnd::DefWindowProc(UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) DestroyWindow();
  return 0;
}

LRESULT CSimpleWnd::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  ++dispatchDepth_;
  if (!ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0)) result = DefWindowProc(msg, wParam, lParam);
  --dispatchDepth_;
  if (dispatchDepth_ == 0 && finalPending_) {
    HWND gone = finalPending_;
    // Cleared before the call, since the member may not exist after it.
    finalPending_ = nullptr;
    OnFinalMessage(gone);  // may delete this: touch nothing after it
  }
  return result;
}

}  // namespace SOUI
