#include "platform/kit/work_area_fit.h"

#include <algorithm>

namespace SOUI {
namespace {

// A length drawn at `from` drawn at `to`, rounded up: a window must not come
// out a pixel larger than the area it was measured against.
int Rescaled(int length, int from, int to) { return (length * to + from - 1) / from; }

}  // namespace

SWorkAreaFit FitToWorkArea(const CRect& window, int scale, bool rescalable, const CRect& area) {
  SWorkAreaFit fit{scale, window};
  if (area.IsRectEmpty()) return fit;
  int w = window.Width(), h = window.Height();
  if (rescalable && scale > kMinFitScale && (w > area.Width() || h > area.Height())) {
    // The largest scale that fits: from the ratio of the sizes, then down
    // past what rounding up adds.
    const long long byWidth = 1LL * scale * area.Width() / w, byHeight = 1LL * scale * area.Height() / h;
    int s = static_cast<int>(std::min({byWidth, byHeight, static_cast<long long>(scale - 1)}));
    while (s > kMinFitScale && (Rescaled(w, scale, s) > area.Width() || Rescaled(h, scale, s) > area.Height())) --s;
    s = std::max(s, kMinFitScale);
    fit.scale = s;
    w = Rescaled(w, scale, s);
    h = Rescaled(h, scale, s);
  }
  w = std::min<int>(w, area.Width());
  h = std::min<int>(h, area.Height());
  int x = std::clamp<int>(window.left + (window.Width() - w) / 2, area.left, area.right - w);
  int y = std::clamp<int>(window.top + (window.Height() - h) / 2, area.top, area.bottom - h);
  fit.rect = CRect(x, y, x + w, y + h);
  return fit;
}

}  // namespace SOUI
