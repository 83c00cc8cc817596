/*
 * Moves the host window by mouse, through the native window's own move drag if that starts,
 * otherwise by capturing the mouse and repositioning the host on each move.
 */
#include "platform/kit/scaption.h"

#include "platform/kit/shostwnd.h"

namespace SOUI {

SHostWnd* SCaption::GetHost() const { return SHostWnd::FromHwnd(GetHostHwnd()); }

void SCaption::OnLButtonDown(UINT, CPoint pt) {
  SHostWnd* host = GetHost();
  if (!host || host->IsZoomed()) return;
  CPoint screen = pt;
  host->ClientToScreen(&screen);
  if (host->GetNativeWindow() && host->GetNativeWindow()->BeginMoveDrag(screen)) return;
  dragging_ = true;
  dragStart_ = screen;
  hostStart_ = host->GetWindowRect();
  SetCapture();
}

void SCaption::OnMouseMove(UINT, CPoint pt) {
  SHostWnd* host = GetHost();
  if (!dragging_ || !host) return;
  CPoint screen = pt;
  host->ClientToScreen(&screen);
  // Measured from where the drag began, in screen coordinates, because client coordinates shift
  // along with the moving window. Adding to the starting position also keeps rounding or lost
  // moves from piling up.
  int dx = screen.x - dragStart_.x, dy = screen.y - dragStart_.y;
  host->SetWindowPos(nullptr, hostStart_.left + dx, hostStart_.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void SCaption::OnLButtonUp(UINT, CPoint) {
  if (!dragging_) return;
  dragging_ = false;
  ReleaseCapture();
}

void SCaption::OnLButtonDblClk(UINT, CPoint) {
  SHostWnd* host = GetHost();
  if (!host || !host->IsResizable()) return;
  host->SendMessage(WM_SYSCOMMAND, host->IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
}

}  // namespace SOUI
