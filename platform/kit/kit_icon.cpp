#include "platform/kit/kit_icon.h"

#include <cairo.h>

#include "platform/kit/sapplication.h"

namespace SOUI {

HICON CreateIconFromBitmap(SBitmap* bmp) {
  if (!bmp || !bmp->Surface()) return nullptr;
  cairo_surface_flush(bmp->Surface());
  return CreateIconFromArgb32(bmp->Width(), bmp->Height(), cairo_image_surface_get_stride(bmp->Surface()),
                              cairo_image_surface_get_data(bmp->Surface()));
}

HICON LoadIconResource(const wchar_t* resName) {
  SApplication* app = SApplication::getSingletonPtr();
  SBitmap* bmp = app && resName ? app->GetResProviderMgr().LoadImage(resName) : nullptr;
  if (!bmp) return nullptr;
  HICON icon = CreateIconFromBitmap(bmp);
  bmp->Release();
  return icon;
}

}  // namespace SOUI
