#pragma once
// A small floating window that stays on the desktop: at WM_INITDIALOG it goes
// near the right edge of the desktop (all monitors together; the distances
// grow with the window's scale), leaves the taskbar and stays on top; closing
// it only hides it.
#include "ui/controls/dlg_base_wnd.h"

namespace SOUI {

class SDlgFlowBase : public SDlgBaseWnd {
 public:
  // Distance of the window's left edge from the desktop's right edge, and of
  // its top from the first monitor's top, at scale 100.
  static constexpr int kRightOffset = 255;
  static constexpr int kTopOffset = 60;

  explicit SDlgFlowBase(const wchar_t* layoutName);
  ~SDlgFlowBase() override;

  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

  int GetDesktopLeft() const { return m_nDesktopLeft; }
  int GetDesktopRight() const { return m_nDesktopRight; }

 protected:
  // Moves the window to its place, drops its taskbar entry, makes it topmost.
  void PlaceWindow();

  int m_nDesktopLeft = 0;
  int m_nDesktopRight = 0;
  int m_nDesktopTop = 0;
};

}  // namespace SOUI
