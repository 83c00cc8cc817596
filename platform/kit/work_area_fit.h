#pragma once
// Where a window goes so that all of it lies on the work area of its
// monitor (the monitor without its panels and docks). A window larger than
// that area is first drawn at the largest smaller scale at which it fits, no
// smaller than kMinFitScale, which keeps every part of it (its buttons too);
// only where even that does not fit is it cut to the area's size. Then it is
// moved onto the area, its centre kept as far as the area allows.
#include "platform/kit/kit_types.h"

namespace SOUI {

constexpr int kMinFitScale = 50;

struct SWorkAreaFit {
  int scale = 100;  // the scale to draw the window at
  CRect rect;       // the window's new rectangle at that scale
};

// `window` drawn at `scale`; `rescalable` when its layout follows the scale
// (sizes in dp), else only its place and size change.
SWorkAreaFit FitToWorkArea(const CRect& window, int scale, bool rescalable, const CRect& area);

}  // namespace SOUI
