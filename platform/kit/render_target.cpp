/*
 * Paints text, shapes and bitmaps on a cairo surface. Text goes through one layout builder for
 * both measuring and drawing, so the two agree. Opaque rectangles and unscaled bitmaps are written
 * straight into the pixels with pixman when PixelClip gives a box; everything else takes the cairo
 * path, which must give the same picture. The clip stack mirrors cairo's saved states, so pushes
 * and pops have to pair up. Font, text colour and pen stay set from one call to the next.
 */
#include "platform/kit/render_target.h"

#include <pango/pangocairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>

#include "platform/kit/text_layout_cache.h"

namespace SOUI {
namespace {

// A function-local static gives all render targets one shared observer, built on first use and
// therefore ready whenever it is first set.
std::function<void(std::wstring_view)>& TextDrawnObserver() {
  static std::function<void(std::wstring_view)> observer;
  return observer;
}

}  // namespace

void SetTextDrawnObserver(std::function<void(std::wstring_view)> observer) { TextDrawnObserver() = std::move(observer); }

namespace {

// Exact comparison is intended: even a shift by half a pixel or a scale of 1.01 rules out direct
// pixel writes.
bool AtDeviceCoordinates(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == 0 && m.y0 == 0;
}

// An image surface of 32-bit pixels whose pixel coordinates are cairo's.
bool PlainImage(cairo_surface_t* surface) {
  // This test comes first because the image getters below are meaningful for image surfaces only.
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  double x = 0, y = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(surface, &x, &y);
  cairo_surface_get_device_scale(surface, &sx, &sy);
  return (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) && x == 0 && y == 0 && sx == 1 && sy == 1 &&
         cairo_image_surface_get_data(surface);
}

// A plain image surface's pixels as pixman sees them.
pixman_image_t* PixmanImageOf(cairo_surface_t* surface) {
  unsigned char* data = cairo_image_surface_get_data(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  // The pixman image wraps the surface's own memory instead of copying it, so it must be released
  // before the surface goes away, and writes through it need cairo's flush and dirty calls around
  // them.
  return pixman_image_create_bits_no_clear(format == CAIRO_FORMAT_ARGB32 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8,
                                           cairo_image_surface_get_width(surface),
                                           cairo_image_surface_get_height(surface),
                                           reinterpret_cast<uint32_t*>(data), cairo_image_surface_get_stride(surface));
}

}  // namespace

// An empty result means either that direct writing is not possible or that the clip leaves
// nothing. Callers needn't tell these apart: they go on to the cairo path, which honours the clip
// itself.
CRect IRenderTarget::PixelClip() const {
  if (!clips_.empty() && !clips_.back().rect) return CRect();
  // Inside a pushed group cairo draws into a temporary surface, so writing to surface_ would
  // bypass the group. Operators other than OVER would also give different pixels from those the
  // direct path writes.
  if (!PlainImage(surface_) || cairo_get_group_target(cr_) != surface_ ||
      cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER || !AtDeviceCoordinates(cr_))
    return CRect();
  const CRect all(0, 0, cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_));
  return clips_.empty() ? all : clips_.back().box & all;
}

// The target holds its own reference to the surface, so the caller may drop its one right after
// construction.
IRenderTarget::IRenderTarget(cairo_surface_t* surface, int scale)
    : surface_(cairo_surface_reference(surface)), cr_(cairo_create(surface)), scale_(scale) {}

IRenderTarget::~IRenderTarget() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

IRenderTarget* IRenderTarget::CreateForMeasure(int scale) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  auto* rt = new IRenderTarget(s, scale);
  // Drops the creation reference; the surface now lives exactly as long as the target needs it.
  cairo_surface_destroy(s);
  return rt;
}

SFontDesc IRenderTarget::SelectFont(const SFontDesc& font) {
  SFontDesc old = font_;
  font_ = font;
  return old;
}

COLORREF IRenderTarget::SetTextColor(COLORREF color) {
  COLORREF old = textColor_;
  textColor_ = color;
  return old;
}

void IRenderTarget::SetSource(COLORREF c) {
  cairo_set_source_rgba(cr_, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, GetAValue(c) / 255.0);
}

// Builds the layout for the current font at the current scale. A negative len reads up to the
// terminating null. The caller owns one reference to the result and must unref it on each way out.
PangoLayout* IRenderTarget::MakeLayout(const wchar_t* text, int len, UINT format, int width) {
  SStringW s = len < 0 ? SStringW(text) : SStringW(text, len);
  std::string utf8 = s.ToUtf8();
  if (format & DT_SINGLELINE) {
    // Pango starts a new paragraph at a line break even in a single-line layout, so breaks become
    // spaces. Replacing bytes is fine in UTF-8, where these values never occur inside a longer
    // sequence.
    std::replace(utf8.begin(), utf8.end(), '\n', ' ');
    std::replace(utf8.begin(), utf8.end(), '\r', ' ');
  }
  TextLayoutCache::Font font;
  std::string face = SFontDesc::MapFace(font_.face).ToUtf8();
  // Pango falls back per glyph, so Chinese text renders with any Latin face.
  // Last DejaVu Sans, which every desktop has: where none of the faces is
  // installed and the font configuration has no aliases for "Sans", that
  // rather than whatever font comes first.
  font.families = face.empty() ? "Sans" : face + ",Noto Sans CJK SC,WenQuanYi Micro Hei,Sans,DejaVu Sans";
  // Integer arithmetic rounds down: size 13 at 125 percent gives 16 pixels. The lower bound keeps
  // tiny scales from yielding size 0.
  font.pixelSize = std::max(1, font_.size * scale_ / 100);
  font.bold = font_.bold;
  font.italic = font_.italic;
  font.underline = font_.underline;
  font.strike = font_.strike;
  TextLayoutCache::Shape shape;
  shape.singleLine = (format & DT_SINGLELINE) != 0;
  shape.wordBreak = (format & DT_WORDBREAK) != 0;
  shape.endEllipsis = (format & DT_END_ELLIPSIS) != 0;
  shape.center = (format & DT_CENTER) != 0;
  shape.right = (format & DT_RIGHT) != 0;
  shape.width = width;
  // Text is laid out at integer positions so that rendering and measuring agree.
  return TextLayoutCache::ForThisThread().Get(cr_, font, shape, utf8);
}

HRESULT IRenderTarget::DrawText(const wchar_t* text, int len, CRect* rc, UINT format) {
  if (!text || !rc) return E_INVALIDARG;
  // Wrapping or an ellipsis needs a positive width to work against. In that case the layout aligns
  // its lines within the width; otherwise the code below places the text by hand.
  bool wrapped = rc->Width() > 0 && (format & (DT_WORDBREAK | DT_END_ELLIPSIS));
  PangoLayout* layout = MakeLayout(text, len, format, rc->Width());
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  // Only right and bottom change; the top-left corner stays as the anchor. With left 10, a width
  // of 100 and text 140 wide, right becomes 110 when wrapped and 150 when not.
  if (format & DT_CALCRECT) {
    rc->right = rc->left + (wrapped ? std::min(tw, rc->Width()) : tw);
    rc->bottom = rc->top + th;
    g_object_unref(layout);
    return S_OK;
  }
  int x = rc->left, y = rc->top;
  if (!wrapped) {
    // With left 10, width 100 and text 40 wide, x is 40. Text 140 wide gives x = -10, so it
    // overhangs equally on both sides and the clip trims it.
    if (format & DT_CENTER) x = rc->left + (rc->Width() - tw) / 2;
    else if (format & DT_RIGHT) x = rc->right - tw;
  }
  if (format & DT_VCENTER) y = rc->top + (rc->Height() - th) / 2;
  else if (format & DT_BOTTOM) y = rc->bottom - th;
  // The save and restore pair keeps this text's clip and colour from leaking into later drawing.
  cairo_save(cr_);
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr_, rc->left, rc->top, rc->Width(), rc->Height());
    cairo_clip(cr_);
  }
  SetSource(textColor_);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout);
  // Measuring has returned by now, so the observer hears of drawn text only. It gets the caller's
  // characters, with line breaks not yet turned into spaces.
  if (const auto& observer = TextDrawnObserver())
    observer(len < 0 ? std::wstring_view(text) : std::wstring_view(text, static_cast<size_t>(len)));
  cairo_restore(cr_);
  g_object_unref(layout);
  return S_OK;
}

HRESULT IRenderTarget::MeasureText(const wchar_t* text, int len, SIZE* size) {
  if (!text || !size) return E_INVALIDARG;
  PangoLayout* layout = MakeLayout(text, len, DT_SINGLELINE, 0);
  pango_layout_get_pixel_size(layout, &size->cx, &size->cy);
  g_object_unref(layout);
  return S_OK;
}

HRESULT IRenderTarget::TextOut(int x, int y, const wchar_t* text, int len) {
  SIZE sz;
  MeasureText(text, len, &sz);
  CRect rc(x, y, x + sz.cx, y + sz.cy);
  // Clipping is off because glyphs, italic ones for example, can reach beyond the measured box.
  return DrawText(text, len, &rc, DT_SINGLELINE | DT_NOCLIP);
}

HRESULT IRenderTarget::FillSolidRect(const CRect& rc, COLORREF color) {
  // Fully transparent leaves the surface untouched. S_FALSE still counts as success for SUCCEEDED.
  if (GetAValue(color) == 0) return S_FALSE;
  // An opaque colour in a rectangle of pixels: written straight (as cairo
  // would, without its path and clip machinery).
  if (GetAValue(color) == 255) {
    if (const CRect clip = PixelClip(); !clip.IsRectEmpty()) {
      const CRect area = rc & clip;
      if (area.IsRectEmpty()) return S_OK;
      // Cairo must finish pending drawing before its pixels are touched from outside, and must be
      // told afterwards which part changed; otherwise it may work from stale contents.
      cairo_surface_flush(surface_);
      pixman_image_t* target = PixmanImageOf(surface_);
      // Pixman colours have 16 bits a channel. Multiplying by 257 repeats the byte, so 255 becomes
      // 65535 and 128 becomes 32896, covering the full range evenly.
      const pixman_color_t solid{static_cast<uint16_t>(GetRValue(color) * 257),
                                 static_cast<uint16_t>(GetGValue(color) * 257),
                                 static_cast<uint16_t>(GetBValue(color) * 257), 0xFFFF};
      const pixman_box32_t box{area.left, area.top, area.right, area.bottom};
      pixman_image_fill_boxes(PIXMAN_OP_SRC, target, &solid, 1, &box);
      pixman_image_unref(target);
      cairo_surface_mark_dirty_rectangle(surface_, area.left, area.top, area.Width(), area.Height());
      return S_OK;
    }
  }
  SetSource(color);
  cairo_rectangle(cr_, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_fill(cr_);
  return S_OK;
}

HRESULT IRenderTarget::FillSolidRoundRect(const CRect& rc, CPoint radius, COLORREF color) {
  SRegion rgn;
  rgn.CombineRoundRect(rc, radius, RGN_COPY);
  return FillRegion(rgn, color);
}

HRESULT IRenderTarget::FillSolidEllipse(const CRect& rc, COLORREF color) {
  SRegion rgn;
  rgn.CombineEllipse(rc, RGN_COPY);
  return FillRegion(rgn, color);
}

// The region serves as a clip and the whole surface is painted through it. The restore removes
// that clip, so the caller's own clips are unaffected.
HRESULT IRenderTarget::FillRegion(const SRegion& rgn, COLORREF color) {
  cairo_save(cr_);
  rgn.ApplyClip(cr_);
  SetSource(color);
  cairo_paint(cr_);
  cairo_restore(cr_);
  return S_OK;
}

void IRenderTarget::SetPen(COLORREF color, int width) {
  penColor_ = color;
  penWidth_ = std::max(1, width);
}

// The side strips start below the top strip and end above the bottom one, so corners are painted
// once, which shows with a translucent pen. For a 10 x 10 frame and pen 1, the sides cover rows 1
// to 8.
HRESULT IRenderTarget::DrawRectangle(const CRect& rc) {
  int w = penWidth_;
  FillSolidRect(CRect(rc.left, rc.top, rc.right, rc.top + w), penColor_);
  FillSolidRect(CRect(rc.left, rc.bottom - w, rc.right, rc.bottom), penColor_);
  FillSolidRect(CRect(rc.left, rc.top + w, rc.left + w, rc.bottom - w), penColor_);
  FillSolidRect(CRect(rc.right - w, rc.top + w, rc.right, rc.bottom - w), penColor_);
  return S_OK;
}

HRESULT IRenderTarget::DrawRoundRect(const CRect& rc, CPoint radius) {
  cairo_save(cr_);
  SRegion outer, inner;
  outer.CombineRoundRect(rc, radius, RGN_COPY);
  CRect in = rc;
  in.DeflateRect(penWidth_, penWidth_);
  // The ring is a filled outer shape with its inside cleared. The group keeps the clearing away
  // from the background, since only the finished ring is painted onto the real target.
  cairo_push_group(cr_);
  FillRegion(outer, penColor_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  // The inner corners shrink with the pen: radius 8 and pen 2 give 6, while radius 1 and pen 2 are
  // held at 0.
  inner.CombineRoundRect(in, CPoint(std::max(0, static_cast<int>(radius.x) - penWidth_), std::max(0, static_cast<int>(radius.y) - penWidth_)), RGN_COPY);
  cairo_save(cr_);
  inner.ApplyClip(cr_);
  cairo_paint(cr_);
  cairo_restore(cr_);
  // Popping the group also brings back the state from before the push, so the CLEAR operator no
  // longer applies to the final paint.
  cairo_pop_group_to_source(cr_);
  cairo_paint(cr_);
  cairo_restore(cr_);
  return S_OK;
}

HRESULT IRenderTarget::DrawLine(CPoint from, CPoint to) {
  // The far end is exclusive: from (2,5) to (10,5) with pen 1 fills x 2 to 9 in row 5. Thicker
  // pens grow right or down from the given coordinate, and equal points give an empty rectangle.
  if (from.x == to.x || from.y == to.y) {  // crisp 1-px lines on the pixel grid
    CRect rc(std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y));
    if (from.x == to.x) rc.right = rc.left + penWidth_;
    else rc.bottom = rc.top + penWidth_;
    return FillSolidRect(rc, penColor_);
  }
  SetSource(penColor_);
  cairo_set_line_width(cr_, penWidth_);
  // The half-pixel shift runs the line through pixel centres rather than along the edges between
  // them.
  cairo_move_to(cr_, from.x + 0.5, from.y + 0.5);
  cairo_line_to(cr_, to.x + 0.5, to.y + 0.5);
  cairo_stroke(cr_);
  return S_OK;
}

HRESULT IRenderTarget::DrawFocusRect(const CRect& rc) {
  cairo_save(cr_);
  double dash[] = {1.0};
  // A single dash length alternates one pixel on and one off. The half-pixel inset below keeps the
  // one-pixel stroke inside rc: for 0 to 10 it runs from 0.5 to 9.5.
  cairo_set_dash(cr_, dash, 1, 0);
  cairo_set_line_width(cr_, 1);
  SetSource(RGBA(0, 0, 0, 255));
  cairo_rectangle(cr_, rc.left + 0.5, rc.top + 0.5, rc.Width() - 1, rc.Height() - 1);
  cairo_stroke(cr_);
  cairo_restore(cr_);
  return S_OK;
}

HRESULT IRenderTarget::DrawBitmap(const CRect& rcDest, SBitmap* bmp, int xSrc, int ySrc, BYTE alpha) {
  if (!bmp || !bmp->Surface()) return E_INVALIDARG;
  // The source part takes the destination's size, so nothing is scaled here.
  CRect src(xSrc, ySrc, xSrc + rcDest.Width(), ySrc + rcDest.Height());
  return DrawBitmapEx(rcDest, bmp, src, EM_NATURAL, alpha);
}

HRESULT IRenderTarget::DrawBitmapEx(const CRect& rcDest, SBitmap* bmp, const CRect& rcSrc, UINT expandMode, BYTE alpha) {
  if (!bmp || !bmp->Surface() || rcSrc.IsRectEmpty() || rcDest.IsRectEmpty()) return E_INVALIDARG;
  UINT mode = expandMode & 0xFFFF;
  UINT filter = expandMode >> 16;
  // At its own size, from inside the bitmap, fully opaque: composited
  // straight into the pixels, as cairo does it at whole-pixel offsets.
  const bool natural = mode == EM_NATURAL || (mode == EM_STRETCH && rcDest.Size() == rcSrc.Size());
  // The source part must lie wholly inside the bitmap, because the direct path doesn't repeat edge
  // pixels as the padded cairo pattern does.
  if (natural && alpha == 255 && (rcSrc & CRect(0, 0, bmp->Width(), bmp->Height())) == rcSrc &&
      PlainImage(bmp->Surface())) {
    if (const CRect clip = PixelClip(); !clip.IsRectEmpty()) {
      const CRect area =
          CRect(rcDest.left, rcDest.top, rcDest.left + rcSrc.Width(), rcDest.top + rcSrc.Height()) & rcDest & clip;
      if (area.IsRectEmpty()) return S_OK;
      cairo_surface_flush(bmp->Surface());
      cairo_surface_flush(surface_);
      pixman_image_t* source = PixmanImageOf(bmp->Surface());
      pixman_image_t* target = PixmanImageOf(surface_);
      // Where the clip cuts off the left or top, the source start moves by the same amount. With
      // destination left 10, clip left 15 and source left 4, reading starts at 4 + 15 - 10 = 9.
      pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, rcSrc.left + area.left - rcDest.left,
                               rcSrc.top + area.top - rcDest.top, 0, 0, area.left, area.top, area.Width(),
                               area.Height());
      pixman_image_unref(source);
      pixman_image_unref(target);
      cairo_surface_mark_dirty_rectangle(surface_, area.left, area.top, area.Width(), area.Height());
      return S_OK;
    }
  }
  cairo_save(cr_);
  cairo_rectangle(cr_, rcDest.left, rcDest.top, rcDest.Width(), rcDest.Height());
  cairo_clip(cr_);
  if (mode == EM_TILE) {
    // Tile the source part: make it a repeating pattern.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(bmp->Surface(), rcSrc.left, rcSrc.top, rcSrc.Width(), rcSrc.Height());
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(part);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // A pattern matrix maps from drawing coordinates to pattern coordinates, hence the negative
    // shift that puts the first tile's corner at the destination's top left.
    cairo_matrix_init_translate(&m, -rcDest.left, -rcDest.top);
    cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(cr_, pat);
    cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(part);
  } else {
    double sx = 1, sy = 1;
    if (mode == EM_STRETCH) {
      sx = double(rcDest.Width()) / rcSrc.Width();
      sy = double(rcDest.Height()) / rcSrc.Height();
    } else {
      // At natural size the drawing stops at the source's extent. Without this clip the padding
      // set below could smear edge pixels over the rest of the destination.
      cairo_rectangle(cr_, rcDest.left, rcDest.top, rcSrc.Width(), rcSrc.Height());
      cairo_clip(cr_);
    }
    cairo_translate(cr_, rcDest.left, rcDest.top);
    cairo_scale(cr_, sx, sy);
    cairo_rectangle(cr_, 0, 0, rcSrc.Width(), rcSrc.Height());
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, bmp->Surface(), -rcSrc.left, -rcSrc.top);
    // The filter belongs to the pattern, so it can be set only once the source is in place.
    // Nearest is used solely for stretching without a filter level.
    cairo_pattern_set_filter(cairo_get_source(cr_), filter == kNone_FilterLevel && mode == EM_STRETCH
                                                        ? CAIRO_FILTER_NEAREST
                                                        : filter >= kHigh_FilterLevel ? CAIRO_FILTER_BEST : CAIRO_FILTER_GOOD);
    // Padding keeps a stretched bitmap's border from fading out, as it would if the filter mixed
    // in transparent pixels from outside.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, alpha / 255.0);
  }
  cairo_restore(cr_);
  return S_OK;
}

HRESULT IRenderTarget::DrawBitmap9Patch(const CRect& rcDest, SBitmap* bmp, const CRect& rcSrc, const CRect& m,
                                        UINT expandMode, BYTE alpha) {
  if (!bmp) return E_INVALIDARG;
  // Four cuts on each axis make a 3 x 3 grid. A source from 0 to 30 with margins of 10 is cut at
  // 0, 10, 20 and 30; a destination from 100 to 200 at 100, 110, 190 and 200.
  int xs[4] = {rcSrc.left, rcSrc.left + m.left, rcSrc.right - m.right, rcSrc.right};
  int ys[4] = {rcSrc.top, rcSrc.top + m.top, rcSrc.bottom - m.bottom, rcSrc.bottom};
  int xd[4] = {rcDest.left, rcDest.left + m.left, rcDest.right - m.right, rcDest.right};
  int yd[4] = {rcDest.top, rcDest.top + m.top, rcDest.bottom - m.bottom, rcDest.bottom};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      CRect s(xs[c], ys[r], xs[c + 1], ys[r + 1]), d(xd[c], yd[r], xd[c + 1], yd[r + 1]);
      // A zero margin or a destination too small for its margins leaves cells without area, and
      // these are skipped.
      if (s.IsRectEmpty() || d.IsRectEmpty()) continue;
      // Corners have equal source and destination sizes, so stretching copies them unscaled
      // whatever the caller's mode. The filter in the high word is kept.
      UINT mode = (r == 1 || c == 1) ? expandMode : ((expandMode & 0xFFFF0000u) | static_cast<UINT>(EM_STRETCH));
      DrawBitmapEx(d, bmp, s, mode, alpha);
    }
  return S_OK;
}

HRESULT IRenderTarget::PushClipRect(const CRect& rc) {
  // This looks at the clip below, so it must run before the new entry is pushed. One region on the
  // stack marks the rectangles above it as inexact too.
  const bool rect = (clips_.empty() || clips_.back().rect) && AtDeviceCoordinates(cr_);
  cairo_save(cr_);
  cairo_rectangle(cr_, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_clip(cr_);
  // The box is read after clipping, so it already includes the outer clips, and PixelClip needs to
  // look at the top entry only.
  clips_.push_back({GetClipBox(), rect});
  return S_OK;
}

HRESULT IRenderTarget::PushClipRegion(const SRegion& rgn) {
  cairo_save(cr_);
  rgn.ApplyClip(cr_);
  // A region need not fill its box, so direct pixel writes stay off until this entry is popped.
  clips_.push_back({GetClipBox(), false});
  return S_OK;
}

HRESULT IRenderTarget::PopClip() {
  // Each entry stands for one cairo_save. A restore without its save would put the context into a
  // lasting error state.
  if (clips_.empty()) return E_FAIL;
  clips_.pop_back();
  cairo_restore(cr_);
  return S_OK;
}

CRect IRenderTarget::GetClipBox() const {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  // Rounding goes outward so that partly covered pixels count: 1.2 to 3.4 becomes 1 to 4.
  return CRect(static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)), static_cast<int>(std::ceil(x2)),
               static_cast<int>(std::ceil(y2)));
}

CSize MeasureTextSize(const SFontDesc& font, int scale, const wchar_t* text, UINT format) {
  if (!text || !*text) return CSize();
  SAutoRefPtr<IRenderTarget> rt;
  rt.Attach(IRenderTarget::CreateForMeasure(scale));
  rt->SelectFont(font);
  CRect rc(0, 0, 10000, 10000);
  // Alignment flags are dropped because only the size matters here. Since rc starts at the origin,
  // its corner after the call is the text's size.
  rt->DrawText(text, -1, &rc, (format & ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
  return rc.Size();
}

}  // namespace SOUI
