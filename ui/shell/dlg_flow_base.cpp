/*
 * Places a floating window near the right edge of the desktop and turns closing into hiding. At
 * WM_INITDIALOG PlaceWindow measures the monitors and positions the window unscaled, the base
 * class then scales it, and the handler moves it again with scaled offsets. The desktop edges are
 * measured only in that first step and kept in members for the second move.
 */
#include "ui/shell/dlg_flow_base.h"

#include <algorithm>
#include <vector>

#include "platform/kit/win_api.h"

namespace SOUI {

namespace {

BOOL CollectMonitor(HMONITOR monitor, HDC, RECT*, LPARAM data) {
  MONITORINFO info;
  if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<CRect>*>(data)->push_back(CRect(info.rcMonitor));
  // TRUE keeps the enumeration going, also past a monitor whose data could not be read.
  return TRUE;
}

// Integer percent, rounded down: 255 at scale 150 gives 382.
int ScaledOffset(int offset, int scale) { return offset * scale / 100; }

}  // namespace

SDlgFlowBase::SDlgFlowBase(const wchar_t* layoutName) : SDlgBaseWnd(layoutName) {}

SDlgFlowBase::~SDlgFlowBase() = default;

BOOL SDlgFlowBase::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD msgMapID) {
  if (msgMapID != 0) return FALSE;
  switch (msg) {
    case WM_INITDIALOG: {
      // Placed first; the base window's own handling (DPI scaling around the
      // window's centre) follows, after which the offsets are scaled too, so
      // that a larger ball stays as far inside the desktop's edge.
      PlaceWindow();
      BOOL handled = SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
      if (const int scale = GetRoot()->GetScale(); scale != 100) {
        // Read after the base handler, so the scaled size is kept.
        const CRect rc = GetWindowRect();
        MoveWindow(m_nDesktopRight - ScaledOffset(kRightOffset, scale), m_nDesktopTop + ScaledOffset(kTopOffset, scale),
                   rc.Width(), rc.Height());
      }
      return handled;
    }
    case WM_CLOSE:
      // Never destroyed by a close (Alt+F4 included): only hidden.
      ShowWindow(SW_HIDE);
      lResult = 0;
      return TRUE;
    default: break;
  }
  return SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

void SDlgFlowBase::PlaceWindow() {
  std::vector<CRect> monitors;
  EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
  // With monitors at 0..1920 and 1920..3840 the right edge is 3840, so the window starts at 3585.
  if (monitors.size() < 2) {
    m_nDesktopLeft = 0;
    m_nDesktopRight = GetSystemMetrics(SM_CXSCREEN);
  } else {
    m_nDesktopLeft = monitors.front().left;
    m_nDesktopRight = monitors.front().right;
    for (const CRect& rc : monitors) {
      m_nDesktopLeft = std::min(m_nDesktopLeft, static_cast<int>(rc.left));
      m_nDesktopRight = std::max(m_nDesktopRight, static_cast<int>(rc.right));
    }
  }
  m_nDesktopTop = monitors.empty() ? 0 : monitors.front().top;
  CRect rc = GetWindowRect();
  MoveWindow(m_nDesktopRight - kRightOffset, m_nDesktopTop + kTopOffset, rc.Width(), rc.Height());
  SetAppWindow(false);
  // The position and size arguments are ignored here; only the z-order changes.
  SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER);
}

}  // namespace SOUI
