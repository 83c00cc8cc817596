#pragma once
// Sizing services shared by the program's window bases: scaling to the
// monitor's DPI and growing back to the layout minimum when the display
// resolution changes.
#include "platform/kit/shostwnd.h"

namespace SOUI {

// Kit element message that re-scales an element tree (wParam = the scale).
constexpr UINT WM_KIT_SET_SCALE = UM_SETSCALE;
static_assert(WM_KIT_SET_SCALE == 2024);

// A window that follows DPI changes: `rect`'s top-left corner is the
// window's new position.
template <class T>
class SDpiHandler {
 public:
  virtual ~SDpiHandler() = default;
  virtual void OnDpiChanged(WORD scale, const RECT& rect) = 0;
};

// The kit's scale step at or below `scale`: 100, 125, ... 300.
int KitScaleStep(int scale);

// The DPI change a message asks for, when the layouts are in dp: at
// WM_INITDIALOG the window's DPI with its rectangle scaled around its centre,
// at WM_DPICHANGED the new DPI with the suggested rectangle. False for other
// messages and for layouts in px.
bool DpiChangeFromMessage(SHostWnd* host, UINT msg, WPARAM wParam, LPARAM lParam, WORD* scale, RECT* rect);

// Re-scales the element tree and resizes the window by the ratio of the
// scales (never below "minsize") at rect's top-left corner. Nothing when the
// scale is the current one.
void ApplyDpiScale(SHostWnd* host, WORD scale, const RECT& rect);

// WM_DISPLAYCHANGE (lParam: the new screen size): a window lower than its
// minimum height grows to the minimum, but not beyond the screen; its width
// too when narrower than the minimum.
void GrowToMinSizeOnDisplayChange(SHostWnd* host, LPARAM lParam);

}  // namespace SOUI
