/*
 * Creates, loads, scales and saves pixel images on top of a cairo image surface. The loaders
 * decode through gdk-pixbuf and meet in FromPixbuf, which allocates through Init and converts the
 * pixels to premultiplied form. Code that touches pixels directly goes through LockPixelBits,
 * which flushes cairo's pending drawing, and ends with MarkDirty, which makes cairo notice the
 * change. An object without a surface reports size 0 and gives out null pixels.
 */
#include "platform/kit/sbitmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace SOUI {

SBitmap::~SBitmap() {
  if (surface_) cairo_surface_destroy(surface_);
}

bool SBitmap::Init(int width, int height, const void* bits) {
  // The limit keeps the int arithmetic below in range: 16384 x 16384 x 4 bytes is 2^30.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // On failure cairo returns an error surface, not null, and that is destroyed like any other.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  // The old surface is let go only once the new one exists, so a failed Init leaves the bitmap as
  // it was. A surface taken by Share is replaced here, not overwritten.
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = s;
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Copied row by row because the surface's stride is cairo's choice, while the rows of bits are
  // packed at width * 4 bytes.
  for (int y = 0; y < height; ++y) {
    if (bits) std::memcpy(data + y * stride, static_cast<const unsigned char*>(bits) + y * width * 4, width * 4);
    else std::memset(data + y * stride, 0, width * 4);
  }
  cairo_surface_mark_dirty(s);
  return true;
}

bool SBitmap::Share(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 || cairo_image_surface_get_width(surface) <= 0 ||
      cairo_image_surface_get_height(surface) <= 0)
    return false;
  // The new reference is taken before the old one is dropped, so sharing the surface already held
  // does not destroy it.
  cairo_surface_reference(surface);
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = surface;
  return true;
}

bool SBitmap::FromPixbuf(void* p) {
  auto* pixbuf = static_cast<GdkPixbuf*>(p);
  int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  if (!Init(w, h)) return false;
  int n = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  std::uint32_t* dst = LockPixelBits();
  for (int y = 0; y < h; ++y) {
    const guchar* row = src + y * srcStride;
    for (int x = 0; x < w; ++x) {
      // A pixel is n bytes, 3 without alpha and 4 with it, and rows are srcStride bytes apart,
      // which may include padding.
      const guchar* px = row + x * n;
      unsigned a = alpha ? px[3] : 255;
      // Premultiplies with truncation: a red of 200 at alpha 128 becomes 200 * 128 / 255 = 100.
      // Opaque pixels keep their values.
      unsigned r = px[0] * a / 255, g = px[1] * a / 255, b = px[2] * a / 255;
      dst[y * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  MarkDirty();
  return true;
}

bool SBitmap::LoadFromFile(const std::string& path) {
  GError* err = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &err);
  if (!pixbuf) {
    if (err) g_error_free(err);
    return false;
  }
  bool ok = FromPixbuf(pixbuf);
  g_object_unref(pixbuf);
  return ok;
}

bool SBitmap::LoadFromMemory(const void* data, size_t size) {
  if (!data || !size) return false;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* err = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, &err);
  // The loader has to be closed even after a failed write. The error slot is passed only if the
  // write succeeded, since a GError that is already set must not be set again.
  ok = gdk_pixbuf_loader_close(loader, ok ? &err : nullptr) && ok;
  if (err) g_error_free(err);
  // This pixbuf belongs to the loader and gets no unref of its own; its pixels are copied before
  // the loader goes.
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  ok = pixbuf && FromPixbuf(pixbuf);
  g_object_unref(loader);
  return ok;
}

// The result is a new object that the caller has to release; null means there is no surface or the
// size was refused by Init.
SBitmap* SBitmap::Scale(int width, int height) const {
  if (!surface_) return nullptr;
  auto* out = new SBitmap;
  if (!out->Init(width, height)) {
    out->Release();
    return nullptr;
  }
  cairo_t* cr = cairo_create(out->surface_);
  // Scaling from 200 to 50 pixels gives a factor of 0.5. It is set before the source, so the
  // source image is scaled with it.
  cairo_scale(cr, double(width) / Width(), double(height) / Height());
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

int SBitmap::Width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }
int SBitmap::Height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

std::uint32_t* SBitmap::LockPixelBits() {
  if (!surface_) return nullptr;
  cairo_surface_flush(surface_);
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_));
}

const std::uint32_t* SBitmap::GetPixelBits() const {
  if (!surface_) return nullptr;
  cairo_surface_flush(surface_);
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_));
}

void SBitmap::MarkDirty() {
  if (surface_) cairo_surface_mark_dirty(surface_);
}

std::uint32_t SBitmap::PixelAt(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  const std::uint32_t* bits = GetPixelBits();
  // The stride is in bytes; divided by 4 it counts pixels, to match the uint32 pointer.
  return bits[y * (cairo_image_surface_get_stride(surface_) / 4) + x];
}

bool SBitmap::SavePng(const std::string& path) const {
  return surface_ && cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace SOUI
