/*
 * Puts message filters into the loop of a control's host window, takes them out again, and tests
 * whether a click missed the control. The loop is found through the control's container at the
 * time of each call, so adding and removing may meet different loops.
 */
#include "ui/controls/host_click_filter.h"

#include "platform/kit/sapplication.h"
#include "platform/kit/win_api.h"

namespace SOUI {

void AddHostMessageFilter(SWindow* w, IMessageFilter* filter) {
  ISwndContainer* c = w ? w->GetContainer() : nullptr;
  if (SMessageLoop* loop = c ? c->GetMsgLoop() : nullptr) loop->AddMessageFilter(filter);
}

void RemoveHostMessageFilter(SWindow* w, IMessageFilter* filter) {
  ISwndContainer* c = w ? w->GetContainer() : nullptr;
  SMessageLoop* loop = c ? c->GetMsgLoop() : nullptr;
  if (loop) loop->RemoveMessageFilter(filter);
  SApplication* app = SApplication::getSingletonPtr();
  // Skipped when it is the loop just served; a control without a container still gets its filter
  // out of the application's loop.
  if (app && app->GetMsgLoop() != loop) app->GetMsgLoop()->RemoveMessageFilter(filter);
}

bool IsClickOutside(SWindow* w, const MSG* msg) {
  if (!w || !msg || msg->message != WM_LBUTTONDOWN) return false;
  // The point is relative to the window that was clicked, which need not be the host, so both
  // sides are compared in screen coordinates.
  POINT pt{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
  if (!ClientToScreen(msg->hwnd, &pt)) return false;  // not a window of ours
  ISwndContainer* c = w->GetContainer();
  HWND host = w->GetHostHwnd();
  if (!c || !host) return false;
  CRect rc = w->GetWindowRect();
  c->FrameToHost(rc);
  POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
  if (!ClientToScreen(host, &tl) || !ClientToScreen(host, &br)) return false;
  return !CRect(tl.x, tl.y, br.x, br.y).PtInRect(CPoint(pt.x, pt.y));
}

}  // namespace SOUI
