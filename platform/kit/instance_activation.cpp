/*
 * Answers a later instance's request: the handler asks for the current main window, compares both
 * names, and only on a match restores, shows and raises it.
 */
#include "platform/kit/instance_activation.h"

#include "platform/kit/sapplication.h"
#include "platform/kit/shostwnd.h"
#include "platform/kit/win_api.h"

namespace SOUI {

bool BringHostToFront(HWND hwnd) {
  if (!SHostWnd::FromHwnd(hwnd)) return false;
  SetActiveWindow(hwnd);
  SetFocus(hwnd);
  // A minimised window is restored through its own system command, before the show and the raise.
  if (IsIconic(hwnd)) ::SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  ShowWindow(hwnd, SW_SHOW);
  // Topmost and back: up over every other window, without staying there.
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd);
  return true;
}

SingleInstance::ActivateHandler MakeBringToFrontHandler(std::function<HWND()> mainWindow) {
  return [mainWindow = std::move(mainWindow)](const std::wstring& windowClass, const std::wstring& title) {
    const HWND main = mainWindow ? mainWindow() : nullptr;
    SHostWnd* host = SHostWnd::FromHwnd(main);
    const SApplication* app = SApplication::getSingletonPtr();
    // The null checks must stay first, as both comparisons read through these pointers.
    if (!host || !app || app->GetHostClassName() != windowClass.c_str() ||
        host->GetWindowText() != title.c_str())
      return false;
    return BringHostToFront(main);
  };
}

}  // namespace SOUI
