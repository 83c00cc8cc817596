#pragma once
// Icon handles for the desktop (tray icons) from the kit's pictures.
#include "platform/kit/sbitmap.h"
#include "platform/os/tray_icon.h"

namespace SOUI {

// A new icon of the bitmap's pixels (the caller destroys it); null for none.
HICON CreateIconFromBitmap(SBitmap* bmp);
// An icon from an image resource of the application ("ICON_LOGO:16"); null when it does not load.
HICON LoadIconResource(const wchar_t* resName);

}  // namespace SOUI
