// Win32 queries of a host window's styles and placement.
#include "platform/kit/shostwnd.h"
#include "platform/kit/win_api.h"

namespace SOUI {

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  if (!h) return 0;
  switch (index) {
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(h->GetOwner());
    case GWL_STYLE: {
      // The stored style's state bits are dropped and set again from the window's live state, so a
      // stale one does not get through: a stored WS_VISIBLE on a window now hidden comes back
      // cleared.
      DWORD s = h->GetStyle() & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
      if (h->IsWindowVisible()) s |= WS_VISIBLE;
      if (!h->IsWindowEnabled()) s |= WS_DISABLED;
      if (h->IsIconic()) s |= WS_MINIMIZE;
      if (h->IsZoomed()) s |= WS_MAXIMIZE;
      return static_cast<LONG_PTR>(s);
    }
    case GWL_EXSTYLE: {
      // These bits are only added: a WS_EX_LAYERED already in the stored style stays even when
      // IsTranslucent() is false.
      DWORD s = h->GetExStyle();
      if (h->IsTranslucent()) s |= WS_EX_LAYERED;
      if (h->IsToolWindow()) s |= WS_EX_TOOLWINDOW;
      return static_cast<LONG_PTR>(s);
    }
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  // A caller cannot tell this refusal from a change on a window that had no owner before, which
  // gives 0 too.
  if (!h || index != GWLP_HWNDPARENT) return 0;
  HWND old = h->GetOwner();
  h->SetOwner(reinterpret_cast<HWND>(value));
  return reinterpret_cast<LONG_PTR>(old);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  if (!h || !wp) return FALSE;
  wp->length = sizeof(WINDOWPLACEMENT);
  wp->flags = 0;
  int cmd = SW_HIDE;
  // The order decides: a window both minimized and maximized reports SW_SHOWMINIMIZED, and a
  // hidden one that is maximized reports SW_SHOWMAXIMIZED, not SW_HIDE.
  if (h->IsIconic()) cmd = SW_SHOWMINIMIZED;
  else if (h->IsZoomed()) cmd = SW_SHOWMAXIMIZED;
  else if (h->IsWindowVisible()) cmd = SW_SHOWNORMAL;
  wp->showCmd = static_cast<UINT>(cmd);
  wp->ptMinPosition = POINT{-1, -1};
  wp->ptMaxPosition = POINT{-1, -1};
  wp->rcNormalPosition = h->GetNormalRect();
  return TRUE;
}

HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD attribute, const void* value, DWORD size) {
  if (!SHostWnd::FromHwnd(hwnd) || !value || size == 0) return E_INVALIDARG;
  (void)attribute;
  return S_OK;
}

}  // namespace SOUI
