/*
 * Moves pictures between the kit's bitmaps and cairo image surfaces and cuts an ellipse out of one
 * on the way. The path is KitBitmapToGdip, MakeRoundBitmap, GdipToKitBitmap. Each step allocates
 * its own result and leaves a surface passed to it alive, so the caller destroys both surfaces.
 * Pixels are copied as raw 32-bit values, without conversion.
 */
#include "ui/controls/round_bitmap.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kit/render_factory.h"

namespace {

bool IsImage(cairo_surface_t* surface) {
  return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
         cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
         cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
}

}  // namespace

cairo_surface_t* KitBitmapToGdip(SOUI::SBitmap* bitmap) {
  if (!bitmap) return nullptr;
  const int width = bitmap->Width(), height = bitmap->Height();
  const std::uint32_t* bits = bitmap->GetPixelBits();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // cairo reports a failed creation through the surface's status, not a null pointer. The bitmap's
  // reference is given up on this path too, so the caller must not release it after a failure.
  if (!IsImage(surface) || (!bits && width > 0 && height > 0)) {
    cairo_surface_destroy(surface);
    bitmap->Release();
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, bits + static_cast<size_t>(y) * width,
                static_cast<size_t>(width) * 4);
  // Tells cairo that the pixels were written behind its back.
  cairo_surface_mark_dirty(surface);
  bitmap->Release();
  return surface;
}

cairo_surface_t* MakeRoundBitmap(cairo_surface_t* source) {
  if (!source) return nullptr;
  const int width = cairo_image_surface_get_width(source);
  const int height = cairo_image_surface_get_height(source);
  cairo_surface_t* round = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);  // transparent
  // A zero scale would put the drawing context into an error state.
  if (width <= 0 || height <= 0) return round;
  cairo_t* cr = cairo_create(round);
  cairo_pattern_t* brush = cairo_pattern_create_for_surface(source);
  cairo_pattern_set_extend(brush, CAIRO_EXTEND_PAD);  // the edge pixels reach the ellipse's rim
  cairo_set_source(cr, brush);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  cairo_save(cr);
  // Maps the unit circle onto the picture: at 100 by 60 it gets the centre (50, 30) and the radii
  // 50 and 30. The path keeps that shape after the restore.
  cairo_translate(cr, width / 2.0, height / 2.0);
  cairo_scale(cr, width / 2.0, height / 2.0);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
  cairo_pattern_destroy(brush);
  cairo_destroy(cr);
  cairo_surface_flush(round);
  return round;
}

SOUI::SBitmap* GdipToKitBitmap(cairo_surface_t* surface) {
  if (!IsImage(surface)) return nullptr;
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  SOUI::SBitmap* bitmap = nullptr;
  if (!SOUI::SRenderFactory::CreateBitmap(&bitmap) || !bitmap) return nullptr;
  bool ok;
  // Init gets rows without padding, so a surface with a wider stride is packed into a temporary
  // buffer first.
  if (stride == width * 4 || height == 0) {
    ok = bitmap->Init(width, height, data);
  } else {
    std::vector<unsigned char> rows(static_cast<size_t>(width) * 4 * height);
    for (int y = 0; y < height; ++y)
      std::memcpy(rows.data() + static_cast<size_t>(y) * width * 4, data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(width) * 4);
    ok = bitmap->Init(width, height, rows.data());
  }
  if (!ok) {
    bitmap->Release();
    return nullptr;
  }
  return bitmap;
}
