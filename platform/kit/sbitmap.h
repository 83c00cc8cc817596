#pragma once
// A kit bitmap: 32-bit premultiplied ARGB pixels (one uint32 a pixel, alpha in
// the high byte), held in a cairo image surface so it can be drawn and drawn
// into. Reference counted.
#include <cairo.h>

#include <cstdint>
#include <string>

#include "platform/kit/kit_types.h"
#include "platform/kit/obj_ref.h"

namespace SOUI {

class SBitmap : public SRefCounted {
 public:
  SBitmap() = default;
  ~SBitmap() override;
  SBitmap(const SBitmap&) = delete;
  SBitmap& operator=(const SBitmap&) = delete;

  // New empty (transparent) bitmap; bits (premultiplied, w*4 bytes a row) are
  // copied when given.
  bool Init(int width, int height, const void* bits = nullptr);
  // Draws an ARGB32 image surface's own pixels, held by reference, not copied.
  bool Share(cairo_surface_t* surface);
  // PNG, JPEG and the other formats gdk-pixbuf reads.
  bool LoadFromFile(const std::string& path);
  bool LoadFromMemory(const void* data, size_t size);
  // A copy scaled to width x height (smooth filter).
  SBitmap* Scale(int width, int height) const;

  int Width() const;
  int Height() const;
  CSize Size() const { return CSize(Width(), Height()); }
  // Premultiplied ARGB, Width() pixels a row. Call MarkDirty after writing.
  std::uint32_t* LockPixelBits();
  const std::uint32_t* GetPixelBits() const;
  void MarkDirty();
  std::uint32_t PixelAt(int x, int y) const;  // 0 outside

  cairo_surface_t* Surface() const { return surface_; }
  bool SavePng(const std::string& path) const;

 private:
  bool FromPixbuf(void* pixbuf);
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace SOUI
