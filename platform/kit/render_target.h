#pragma once
// The one painter of the kit: every element paints through it. It draws into
// a cairo surface (a host window's back buffer, a bitmap, or a 1x1 surface
// for measuring text) with text through pango.
#include <cairo.h>

#include <functional>
#include <string_view>
#include <vector>

#include "platform/kit/kit_types.h"
#include "platform/kit/obj_ref.h"
#include "platform/kit/sbitmap.h"
#include "platform/kit/sfont.h"
#include "platform/kit/sregion.h"

typedef struct _PangoLayout PangoLayout;

namespace SOUI {

// How a bitmap fills a larger rectangle: stretched, at natural size (top
// left), or tiled. The filter goes into the high word (expandMode | filter << 16).
enum ExpandMode { EM_STRETCH = 0, EM_NATURAL = 1, EM_TILE = 2 };
enum FilterLevel { kNone_FilterLevel = 0, kLow_FilterLevel = 1, kMedium_FilterLevel = 2, kHigh_FilterLevel = 3 };

class IRenderTarget : public SRefCounted {
 public:
  // Draws into `surface` (kept referenced); scale is the text scale in percent.
  explicit IRenderTarget(cairo_surface_t* surface, int scale = 100);
  ~IRenderTarget() override;
  // A render target for measuring text only.
  static IRenderTarget* CreateForMeasure(int scale = 100);

  cairo_t* GetCairo() const { return cr_; }
  int GetScale() const { return scale_; }
  void SetScale(int scale) { scale_ = scale; }

  // Fonts and text colour; each setter returns the old value.
  SFontDesc SelectFont(const SFontDesc& font);
  const SFontDesc& GetCurrentFont() const { return font_; }
  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return textColor_; }

  // DT_* format: alignment, single line, vertical centre, end ellipsis,
  // word break. With DT_CALCRECT nothing is drawn and rc gets the text's size.
  HRESULT DrawText(const wchar_t* text, int len, CRect* rc, UINT format);
  HRESULT MeasureText(const wchar_t* text, int len, SIZE* size);
  HRESULT TextOut(int x, int y, const wchar_t* text, int len);

  HRESULT FillSolidRect(const CRect& rc, COLORREF color);
  HRESULT FillSolidRoundRect(const CRect& rc, CPoint radius, COLORREF color);
  HRESULT FillSolidEllipse(const CRect& rc, COLORREF color);
  HRESULT FillRegion(const SRegion& rgn, COLORREF color);
  // The current pen: a solid colour of a width in pixels (1 by default).
  void SetPen(COLORREF color, int width = 1);
  HRESULT DrawRectangle(const CRect& rc);   // a frame inside rc
  HRESULT DrawRoundRect(const CRect& rc, CPoint radius);
  HRESULT DrawLine(CPoint from, CPoint to);
  HRESULT DrawFocusRect(const CRect& rc);  // dotted frame

  // Draws the whole bitmap at its size with its top-left at `pt`... or the
  // part rcSrc into rcDest with an expand mode.
  HRESULT DrawBitmap(const CRect& rcDest, SBitmap* bmp, int xSrc, int ySrc, BYTE alpha = 255);
  HRESULT DrawBitmapEx(const CRect& rcDest, SBitmap* bmp, const CRect& rcSrc, UINT expandMode, BYTE alpha = 255);
  // Nine-grid: the margins of rcSrc stay unscaled, the centre and edges follow the mode.
  HRESULT DrawBitmap9Patch(const CRect& rcDest, SBitmap* bmp, const CRect& rcSrc, const CRect& rcMargin,
                           UINT expandMode, BYTE alpha = 255);

  HRESULT PushClipRect(const CRect& rc);
  HRESULT PushClipRegion(const SRegion& rgn);
  HRESULT PopClip();
  CRect GetClipBox() const;
  int ClipDepth() const { return static_cast<int>(clips_.size()); }

 private:
  PangoLayout* MakeLayout(const wchar_t* text, int len, UINT format, int width);
  void SetSource(COLORREF color);
  // Where this painter can write straight into the pixels: when it draws
  // on its own image surface (not into a group) at device coordinates,
  // through a clip of rectangles only, the box that clip leaves; else empty.
  CRect PixelClip() const;

  cairo_surface_t* surface_;
  cairo_t* cr_;
  int scale_;
  SFontDesc font_ = SFontDesc::Default();
  COLORREF textColor_ = RGBA(0, 0, 0, 255);
  COLORREF penColor_ = RGBA(0, 0, 0, 255);
  int penWidth_ = 1;
  // Each clip pushed: the box it leaves, and whether it is that box exactly
  // (rectangles only, pushed at device coordinates).
  struct Clip {
    CRect box;
    bool rect = false;
  };
  std::vector<Clip> clips_;
};

// Every text the kit draws is handed to this observer while one is set (a
// test reads what its windows show); null removes it. UI thread only.
void SetTextDrawnObserver(std::function<void(std::wstring_view)> observer);

// Text size as `font` draws it (DT_CALCRECT in a 10000 x 10000 box).
CSize MeasureTextSize(const SFontDesc& font, int scale, const wchar_t* text, UINT format = DT_SINGLELINE);

}  // namespace SOUI
