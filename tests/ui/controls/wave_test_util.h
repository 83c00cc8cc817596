#pragma once
// Blocks and picture reading for the waveform tests.
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "audio/capture_block.h"

// A block whose every frame holds `perChannel` (one value a channel).
inline CCaptureBlock MakeBlock(std::vector<int16_t> perChannel, int frames = 441) {
  CCaptureBlock b;
  b.channels = static_cast<int>(perChannel.size());
  b.frames = frames;
  b.sampleRate = 44100;
  for (int f = 0; f < frames; ++f) b.samples.insert(b.samples.end(), perChannel.begin(), perChannel.end());
  return b;
}

inline std::uint32_t PixelOf(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

// How many pixels of column x are not transparent.
inline int PaintedInColumn(cairo_surface_t* s, int x) {
  int n = 0;
  for (int y = 0; y < cairo_image_surface_get_height(s); ++y) n += (PixelOf(s, x, y) >> 24) != 0;
  return n;
}
