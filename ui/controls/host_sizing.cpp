/*
 * Fits host windows to the monitor's scale and to the layout's minimum size. DpiChangeFromMessage
 * turns a message into a scale and a rectangle, which the window base hands to ApplyDpiScale.
 * GrowToMinSizeOnDisplayChange works on its own after a resolution change.
 */
#include "ui/controls/host_sizing.h"

#include <algorithm>

#include "platform/kit/attr_parsers.h"
#include "platform/kit/win_api.h"

namespace SOUI {

int KitScaleStep(int scale) {
  if (scale < 125) return 100;
  if (scale > 300) return 300;
  // Integer division rounds down to a multiple of 25: 149 / 25 * 25 gives 125.
  return scale / 25 * 25;
}

bool DpiChangeFromMessage(SHostWnd* host, UINT msg, WPARAM wParam, LPARAM lParam, WORD* scale, RECT* rect) {
  if (!host || !host->m_hWnd || attr::DefaultUnit() != LayoutUnit::dp) return false;
  if (msg == WM_INITDIALOG) {
    int s = KitScaleStep(GetWindowDpiScale(host->m_hWnd));
    // Scaled around the centre: at 150, a window at (100,100) of 400x300 has its centre at
    // (300,250) and becomes 600x450 at (0,25).
    CRect rc = host->GetWindowRect();
    int w = rc.Width() * s / 100, h = rc.Height() * s / 100;
    int cx = rc.left + rc.Width() / 2, cy = rc.top + rc.Height() / 2;
    *scale = static_cast<WORD>(s);
    *rect = CRect(cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h);
    return true;
  }
  // The high word is the new DPI: 144 * 100 / 96 gives 150.
  if (msg == WM_DPICHANGED && lParam) {
    *scale = static_cast<WORD>(KitScaleStep(HIWORD(wParam) * 100 / 96));
    *rect = *reinterpret_cast<const RECT*>(lParam);
    return true;
  }
  return false;
}

void ApplyDpiScale(SHostWnd* host, WORD scale, const RECT& rect) {
  SWindow* root = host ? host->GetRoot() : nullptr;
  if (!root) return;
  const int oldScale = root->GetScale();
  if (scale == oldScale) return;
  // Read before the tree is re-scaled, because the ratio below needs the size that belongs to
  // oldScale.
  const CSize oldSize = root->GetWindowRect().Size();
  const CSize minSize = host->GetMinSize(scale);
  root->SSendMessage(WM_KIT_SET_SCALE, scale);
  int w = static_cast<int>(static_cast<double>(oldSize.cx) * scale / oldScale);
  int h = static_cast<int>(static_cast<double>(oldSize.cy) * scale / oldScale);
  w = std::max<int>(w, minSize.cx);
  h = std::max<int>(h, minSize.cy);
  host->SetWindowPos(nullptr, rect.left, rect.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void GrowToMinSizeOnDisplayChange(SHostWnd* host, LPARAM lParam) {
  if (!host || !host->m_hWnd) return;
  const CSize minSize = host->GetMinSize();
  if (minSize.cx == 0 || minSize.cy == 0) return;
  const CRect rc = host->GetWindowRect();
  if (rc.Height() >= minSize.cy) return;
  const int screenW = LOWORD(lParam), screenH = HIWORD(lParam);
  // With a minimum of 800x600 on a 1024x576 screen, a 700x500 window becomes 800x576; a 900 wide
  // one keeps its width.
  int w = rc.Width() < minSize.cx ? std::min<int>(minSize.cx, screenW) : rc.Width();
  int h = std::min<int>(minSize.cy, screenH);
  host->MoveWindow(rc.left, rc.top, w, h, TRUE);
}

}  // namespace SOUI
