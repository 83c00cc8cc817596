#include "platform/kit/instance_activation.h"

#include "platform/kit/shostwnd.h"
#include "platform/kit/win_api.h"

namespace SOUI {

bool BringHostToFront(HWND hwnd) {
  if (!SHostWnd::FromHwnd(hwnd)) return false;
  SetActiveWindow(hwnd);
  SetFocus(hwnd);
  if (IsIconic(hwnd)) ::SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  ShowWindow(hwnd, SW_SHOW);
  // Topmost and back: up over every other window, without staying there.
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd);
  return true;
}

SingleInstance::ActivateHandler MakeBringToFrontHandler() {
  return [](const std::wstring& windowClass, const std::wstring& title) {
    return BringHostToFront(FindWindowW(windowClass.c_str(), title.c_str()));
  };
}

}  // namespace SOUI
