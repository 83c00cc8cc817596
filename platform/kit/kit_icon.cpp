/*
 * Loads picture resources by reference, scales them and turns their pixels into icon handles.
 * LoadIconBitmap does the parsing and loading for both icon loaders; the tray loader calls it
 * twice, for the asked size and for the unscaled picture.
 */
#include "platform/kit/kit_icon.h"

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/kit/sapplication.h"

namespace SOUI {

HICON CreateIconFromBitmap(SBitmap* bmp) {
  if (!bmp || !bmp->Surface()) return nullptr;
  // Cairo may still hold drawing back; it must reach the pixels before they are read directly.
  cairo_surface_flush(bmp->Surface());
  return CreateIconFromArgb32(bmp->Width(), bmp->Height(), cairo_image_surface_get_stride(bmp->Surface()),
                              cairo_image_surface_get_data(bmp->Surface()));
}

namespace {
// Six digits at most keep the later std::stoi within int.
bool AllDigits(const SStringW& s) {
  if (s.IsEmpty() || s.GetLength() > 6) return false;
  for (int i = 0; i < s.GetLength(); ++i)
    if (s[i] < L'0' || s[i] > L'9') return false;
  return true;
}
}  // namespace

SBitmap* LoadIconBitmap(const wchar_t* ref, int defaultSize) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app || !ref) return nullptr;
  SStringW name(ref);
  name.Trim();
  int size = defaultSize;
  int colon = name.ReverseFind(L':');
  // Only a numeric tail is a size: "ICON_LOGO:24" splits into name and 24, while "IMG:btn3" stays
  // whole. A tail of 0 is cut off but leaves the default size.
  if (colon >= 0 && AllDigits(name.Mid(colon + 1))) {
    int given = std::stoi(name.Mid(colon + 1).ToUtf8());
    if (given > 0) size = given;
    name = name.Left(colon);
  }
  if (name.IsEmpty() || size < 0 || size > kMaxIconSize) return nullptr;
  SBitmap* bmp = nullptr;
  if (name.Find(L':') >= 0) {
    bmp = app->GetResProviderMgr().LoadImage(name);
  } else {
    // The first type that has the name decides; a failed load there does not try the next one.
    for (const wchar_t* type : {L"ICON", L"ICO", L""}) {
      if (!app->GetResProviderMgr().HasResource(type, name)) continue;
      bmp = app->GetResProviderMgr().LoadImage(*type ? SStringW(type) + L":" + name : name);
      break;
    }
  }
  if (!bmp || size == 0 || (bmp->Width() == size && bmp->Height() == size)) return bmp;
  SBitmap* scaled = bmp->Scale(size, size);
  bmp->Release();
  return scaled;
}

HICON LoadIconResource(const wchar_t* ref, int defaultSize) {
  SBitmap* bmp = LoadIconBitmap(ref, defaultSize);
  if (!bmp) return nullptr;
  HICON icon = CreateIconFromBitmap(bmp);
  bmp->Release();
  return icon;
}

HICON LoadTrayIconResource(const wchar_t* ref, int defaultSize) {
  SAutoRefPtr<SBitmap> asked;
  asked.Attach(LoadIconBitmap(ref, defaultSize));
  if (!asked) return nullptr;
  // The resource's own picture, unscaled, says how far up the sizes go.
  SStringW name(ref);
  name.Trim();
  const int colon = name.ReverseFind(L':');
  if (colon >= 0 && AllDigits(name.Mid(colon + 1))) name = name.Left(colon);
  SAutoRefPtr<SBitmap> own;
  own.Attach(LoadIconBitmap(name, 0));
  std::vector<HICON> sizes{CreateIconFromBitmap(asked)};
  const int base = asked->Width();
  for (int scale : kTrayIconScales) {
    // For a base of 16 the sizes are 24, 32, 48 and 64; a 40 x 40 picture stops at 48. Breaking is
    // enough because the scales ascend.
    const int size = base * scale / 100;
    if (!own || size > own->Width() || size > own->Height()) break;
    SAutoRefPtr<SBitmap> scaled;
    scaled.Attach(own->Scale(size, size));
    if (scaled) sizes.push_back(CreateIconFromBitmap(scaled));
  }
  HICON icon = CreateIconFromSizes(sizes);
  for (HICON size : sizes) DestroyIcon(size);
  return icon;
}

}  // namespace SOUI
