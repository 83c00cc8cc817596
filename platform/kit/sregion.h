#pragma once
// A clip region built from rectangles, rounded rectangles and ellipses.
// Shapes combine as the Win32 region modes do: RGN_COPY starts over, RGN_OR
// adds, RGN_AND intersects (each AND shape clips what came before).
#include <vector>

#include "platform/kit/kit_types.h"
#include "platform/kit/obj_ref.h"

typedef struct _cairo cairo_t;

namespace SOUI {

enum { RGN_AND = 1, RGN_OR = 2, RGN_COPY = 5 };

class SRegion : public SRefCounted {
 public:
  void CombineRect(const CRect& rc, int mode);
  void CombineRoundRect(const CRect& rc, CPoint radius, int mode);
  void CombineEllipse(const CRect& rc, int mode);
  void Clear() { groups_.clear(); }
  bool IsEmpty() const;
  bool PtInRegion(CPoint pt) const;
  CRect GetBox() const;
  // Sets the region as the cairo clip (intersected with the current one).
  void ApplyClip(cairo_t* cr) const;

 private:
  enum class Kind { rect, round, ellipse };
  struct Shape { Kind kind; CRect rc; CPoint radius; };
  // Union of groups; a group is the intersection of its shapes.
  std::vector<std::vector<Shape>> groups_;
  void Add(const Shape& s, int mode);
  static bool PtInShape(const Shape& s, CPoint pt);
};

}  // namespace SOUI
