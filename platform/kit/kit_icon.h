#pragma once
// Icon handles for the desktop (tray icons) from the kit's pictures.
#include "platform/kit/sbitmap.h"
#include "platform/desktop/tray_icon.h"

namespace SOUI {

// Icons are picture resources named "NAME[:size]" ("ICON_LOGO:24"; looked
// for among the "ICON" and "ICO" resources, then any type) or
// "TYPE:NAME[:size]" ("IMG:btn3"). The picture is scaled to size x size; without a
// size (or size 0) to `defaultSize` x `defaultSize`, or kept as it is when
// that is 0 too. Sizes above kMaxIconSize are refused.
constexpr int kMaxIconSize = 1024;
// A new bitmap, or null when the name does not load.
SBitmap* LoadIconBitmap(const wchar_t* ref, int defaultSize = 0);

// A new icon of the bitmap's pixels (the caller destroys it); null for none.
HICON CreateIconFromBitmap(SBitmap* bmp);
// An icon handle from an icon resource as above; null when it does not load.
HICON LoadIconResource(const wchar_t* ref, int defaultSize = 0);
// The same for the tray, which draws icons at its own size: the picture at
// the size asked for and at the larger sizes of kTrayIconScales (trays of
// denser screens), as far as the resource's picture is that large.
inline constexpr int kTrayIconScales[] = {150, 200, 300, 400};
HICON LoadTrayIconResource(const wchar_t* ref, int defaultSize = 0);

}  // namespace SOUI
