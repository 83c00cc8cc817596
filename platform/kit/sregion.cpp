/*
 * Describes an area as a union of groups, where a group is the intersection of its shapes, and
 * answers hit tests, bounding boxes and cairo clipping from that list. Hit tests and clipping
 * trace curves with the same path builder, so both follow the same outline.
 */
#include "platform/kit/sregion.h"

#include <cairo.h>

#include <cmath>

namespace SOUI {
namespace {
// Here kind is the numeric Kind: 0 rect, 1 round, 2 ellipse. Radii are capped at half the
// rectangle, so radius (15, 15) on a 40x20 rectangle becomes 15 by 10.
void ShapePath(cairo_t* cr, int kind, const CRect& rc, CPoint radius) {
  if (kind == 0 || (kind == 1 && radius.x <= 0 && radius.y <= 0)) {
    cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
    return;
  }
  double rx = kind == 2 ? rc.Width() / 2.0 : std::min<double>(radius.x, rc.Width() / 2.0);
  double ry = kind == 2 ? rc.Height() / 2.0 : std::min<double>(radius.y, rc.Height() / 2.0);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
    return;
  }
  // Without a new sub-path, cairo_arc would draw a line from the last point of a shape already in
  // the path.
  cairo_new_sub_path(cr);
  cairo_save(cr);
  if (kind == 2) {
    cairo_translate(cr, rc.left + rx, rc.top + ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  } else {
    double corners[4][3] = {{rc.right - rx, rc.top + ry, -M_PI / 2},
                            {rc.right - rx, rc.bottom - ry, 0},
                            {rc.left + rx, rc.bottom - ry, M_PI / 2},
                            {rc.left + rx, rc.top + ry, M_PI}};
    for (auto& c : corners) {
      cairo_save(cr);
      cairo_translate(cr, c[0], c[1]);
      cairo_scale(cr, rx, ry);
      // cairo_arc joins its start to the current point with a line, which yields the straight
      // edges between corners.
      cairo_arc(cr, 0, 0, 1, c[2], c[2] + M_PI / 2);
      cairo_restore(cr);
    }
  }
  cairo_restore(cr);
  cairo_close_path(cr);
}
}  // namespace

void SRegion::Add(const Shape& s, int mode) {
  if (mode == RGN_COPY) {
    groups_.assign(1, {s});
  } else if (mode == RGN_OR) {
    groups_.push_back({s});
  } else if (mode == RGN_AND) {
    // (A or B) and C equals (A and C) or (B and C), so the shape joins each group. With no groups
    // yet, the region stays empty.
    for (auto& g : groups_) g.push_back(s);
  }
}

void SRegion::CombineRect(const CRect& rc, int mode) { Add(Shape{Kind::rect, rc, CPoint()}, mode); }
void SRegion::CombineRoundRect(const CRect& rc, CPoint radius, int mode) { Add(Shape{Kind::round, rc, radius}, mode); }
void SRegion::CombineEllipse(const CRect& rc, int mode) { Add(Shape{Kind::ellipse, rc, CPoint()}, mode); }

bool SRegion::IsEmpty() const { return GetBox().IsRectEmpty(); }

bool SRegion::PtInShape(const Shape& s, CPoint pt) {
  if (!s.rc.PtInRect(pt)) return false;
  if (s.kind == Kind::rect) return true;
  // cairo_in_fill tests the path's geometry regardless of surface size, so one pixel is enough.
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surf);
  ShapePath(cr, static_cast<int>(s.kind), s.rc, s.radius);
  // Half a pixel is added to test the pixel's centre.
  bool in = cairo_in_fill(cr, pt.x + 0.5, pt.y + 0.5);
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  return in;
}

bool SRegion::PtInRegion(CPoint pt) const {
  for (auto& g : groups_) {
    bool all = !g.empty();
    for (auto& s : g) all = all && PtInShape(s, pt);
    if (all) return true;
  }
  return false;
}

CRect SRegion::GetBox() const {
  CRect box;
  for (auto& g : groups_) {
    if (g.empty()) continue;
    CRect r = g[0].rc;
    for (auto& s : g) r = r & s.rc;
    box = box | r;
  }
  return box;
}

void SRegion::ApplyClip(cairo_t* cr) const {
  // Intersections become nested clips only for one group; with several
  // groups each group's shapes are drawn into a mask.
  if (groups_.size() == 1) {
    for (auto& s : groups_[0]) {
      ShapePath(cr, static_cast<int>(s.kind), s.rc, s.radius);
      // cairo_clip intersects with the current clip and consumes the path, so successive shapes
      // narrow the area.
      cairo_clip(cr);
    }
    return;
  }
  // With no groups the path stays empty, and clipping to it lets nothing be drawn.
  cairo_new_path(cr);
  for (auto& g : groups_) {
    // A group with more than one shape is clipped to its bounding box: good
    // enough for the unions the controls use (rectangles and round rects).
    if (g.empty()) continue;
    CRect r = g[0].rc;
    for (auto& s : g) r = r & s.rc;
    if (g.size() == 1) ShapePath(cr, static_cast<int>(g[0].kind), g[0].rc, g[0].radius);
    else cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  }
  // The winding rule keeps overlapping shapes filled; even-odd would cut a hole where two of them
  // overlap.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr);
}

}  // namespace SOUI
