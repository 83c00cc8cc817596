#pragma once
// Round (elliptical) pictures: a kit bitmap is copied into a cairo image
// surface (32-bit premultiplied ARGB), painted as an ellipse into a new
// transparent surface, and turned back into a kit bitmap.
#include <cairo.h>

#include "platform/kit/sbitmap.h"

// A new surface with the bitmap's pixels, or null (also for a null bitmap or
// a surface that could not be made). Consumes one reference of `bitmap`.
cairo_surface_t* KitBitmapToGdip(SOUI::SBitmap* bitmap);
// A new surface of the source's size: the source filling the ellipse that
// touches its edges, transparent outside it. Null for a null source.
cairo_surface_t* MakeRoundBitmap(cairo_surface_t* source);
// A new kit bitmap (one reference for the caller) with the surface's pixels;
// null for a null or broken surface.
SOUI::SBitmap* GdipToKitBitmap(cairo_surface_t* surface);
