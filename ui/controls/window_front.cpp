/*
 * Puts a window in front of the user, either through the kit's own raising or by showing,
 * restoring and activating it in that order.
 */
#include "ui/controls/window_front.h"

#include "platform/kit/instance_activation.h"
#include "platform/kit/win_api.h"
#include "platform/os/thread_util.h"

bool BringWindowToFront(HWND hwnd) { return SOUI::BringHostToFront(hwnd); }

void ForceForegroundWindow(HWND hwnd) {
  SOUI::ShowWindow(hwnd, SW_SHOW);
  if (SOUI::IsIconic(hwnd)) ::SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  DWORD foregroundThread = SOUI::GetWindowThreadProcessId(SOUI::GetForegroundWindow(), nullptr);
  DWORD ownThread = ::GetCurrentThreadId();
  // A thread cannot attach its input to itself, so this case activates directly.
  if (foregroundThread == ownThread) {
    SOUI::SetForegroundWindow(hwnd);
    return;
  }
  // A window may only take the foreground from the thread that holds it.
  bool attached = SOUI::AttachThreadInput(foregroundThread, ownThread, TRUE);
  SOUI::SetForegroundWindow(hwnd);
  // Detached again only after a successful attach, so the two threads do not keep sharing one
  // input state.
  if (attached) SOUI::AttachThreadInput(foregroundThread, ownThread, FALSE);
}
