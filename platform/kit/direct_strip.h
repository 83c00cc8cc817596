#pragma once
// A strip of a host window that a worker thread keeps up to date on the
// display itself: a picture that changes many times a second (a live
// waveform) goes onto the window from the thread that draws it, and the UI
// thread is not woken for it. The window lends the strip only while it can
// take pixels that way (shown, uncovered, in a pixel format of its own).
// Whenever the window paints over the strip itself, it takes the strip back
// first (the display has every put by then), and lends it again once its
// own picture is on the display; the worker's next picture is then put
// whole, and only after that does it move pixels on the window again.
#include <cairo.h>

#include "platform/kit/kit_types.h"

namespace SOUI {

// A picture as a ring of pixel columns (premultiplied ARGB32): display
// column x is the surface's column (origin + x) modulo its width.
struct StripPicture {
  cairo_surface_t* surface = nullptr;
  int origin = 0;
};

// How a picture differs from the one shown before it: that one moved
// `shift` pixels left, with column 0 and the columns from `rightFrom` on
// drawn anew; or, when `whole`, anything may differ.
struct StripChange {
  bool whole = true;
  int shift = 0;
  int rightFrom = 0;
};

class IDirectStrip {
 public:
  virtual ~IDirectStrip() = default;
  // UI thread: where the strip lies (client coordinates) and the opaque
  // colour its picture lies on; an empty rectangle lends nothing (and the
  // display has every put by the time this returns).
  virtual void Place(const CRect& rc, COLORREF background) = 0;
  // One worker thread: puts `picture` on the window, `change` saying how it
  // differs from the one this put last; false when the strip is not lent
  // now (nothing was put: the window is to paint it).
  virtual bool Show(const StripPicture& picture, const StripChange& change) = 0;
  // The same worker: whether what its last Show put is held back, to go to
  // the display with another strip's picture due soon; and sending it now
  // (when that picture did not come).
  virtual bool Holding() { return false; }
  virtual void Flush() {}
};

}  // namespace SOUI
