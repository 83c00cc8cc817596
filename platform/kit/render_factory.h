#pragma once
// Makes the drawing objects: render targets (on a new bitmap or for measuring
// text), bitmaps, regions, and bitmaps decoded from picture bytes.
#include "platform/kit/render_target.h"

namespace SOUI {

class SRenderFactory {
 public:
  // A render target drawing into a new w x h bitmap (kept by the target).
  static bool CreateRenderTarget(IRenderTarget** out, int width, int height, int scale = 100);
  static bool CreateBitmap(SBitmap** out);
  static bool CreateRegion(SRegion** out);
  // PNG, JPEG, GIF (first frame), BMP and the other formats gdk-pixbuf reads.
  static bool DecodeImage(const void* data, size_t size, SBitmap** out);
};

}  // namespace SOUI
