/*
 * Creates drawing objects and hands them over through an out pointer, returning false for a null
 * pointer or a failed step.
 */
#include "platform/kit/render_factory.h"

namespace SOUI {

bool SRenderFactory::CreateRenderTarget(IRenderTarget** out, int width, int height, int scale) {
  if (!out) return false;
  // An empty size such as 0 x 20 still succeeds, with a target for measuring text.
  if (width <= 0 || height <= 0) {
    *out = IRenderTarget::CreateForMeasure(scale);
    return true;
  }
  SAutoRefPtr<SBitmap> bmp;
  // bmp lets go on return; the target's own surface reference keeps the pixels.
  bmp.Attach(new SBitmap);
  if (!bmp->Init(width, height)) return false;
  *out = new IRenderTarget(bmp->Surface(), scale);
  return true;
}

bool SRenderFactory::CreateBitmap(SBitmap** out) {
  if (!out) return false;
  *out = new SBitmap;
  return true;
}

bool SRenderFactory::CreateRegion(SRegion** out) {
  if (!out) return false;
  *out = new SRegion;
  return true;
}

bool SRenderFactory::DecodeImage(const void* data, size_t size, SBitmap** out) {
  if (!out) return false;
  auto* bmp = new SBitmap;
  if (!bmp->LoadFromMemory(data, size)) {
    bmp->Release();
    *out = nullptr;
    return false;
  }
  *out = bmp;
  return true;
}

}  // namespace SOUI
