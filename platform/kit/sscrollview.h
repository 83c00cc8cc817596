#pragma once
// "scrollview": a panel whose children are laid out on a view that may be
// larger than the client area and are shown from the view origin. The panel's
// bars appear where the view does not fit and move the origin, as do the
// wheel ("scrollSpeed" pixels a notch), SetViewOrigin, and an element within
// that takes the focus (EnsureVisible). Every change of the origin fires
// EventScrollViewOriginChanged with the old and the new origin.
//
// "viewSize" "w,h": a size, -1 for the children's extent (measured in the
// children's "layout", never less than the client) or -2 for the client size.
#include "platform/kit/spanel.h"

namespace SOUI {

class SScrollView : public SPanel {
  DEF_SOBJECT(SPanel, L"scrollview")
 public:
  SScrollView();

  CPoint GetViewOrigin() const { return origin_; }
  // Clamped to the view; the children follow at once.
  void SetViewOrigin(CPoint pt);
  // Moves the view the least that shows all of `rc` (host coordinates, as
  // an element's window rectangle), its top-left corner where it cannot
  // show all; the host calls it for the element that takes the focus.
  void EnsureVisible(const CRect& rc);
  // The view size in pixels, as of the last layout.
  CSize GetViewSize() const { return view_; }
  // A fixed view size in pixels.
  void SetViewSize(CSize size);

  CRect GetChildrenLayoutRect() const override;
  void UpdateChildrenPosition() override;
  BOOL OnScroll(BOOL vertical, UINT code, int pos) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"viewSize", OnAttrViewSize)
    ATTR_CUSTOM(L"sbWid", OnAttrSbWid)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrViewSize(const SStringW& v, BOOL loading);
  // The bars' width changes the client: the view is laid out again.
  HRESULT OnAttrSbWid(const SStringW& v, BOOL loading);
  // The view for a client area of this size.
  CSize CalcViewSize(const CRect& client);
  // The children's extent in their layout within an area of this size.
  CSize MeasureContent(CSize area);
  // Picks the bars, the view size and the bars' ranges for the current
  // size; keeps the origin inside the range. True when the origin moved.
  bool UpdateScrollBar(CPoint* oldOrigin);
  CPoint ClampOrigin(CPoint pt) const;
  // The origin is set: bars follow, children move, the event fires.
  void ApplyOrigin(CPoint pt);

  SLayoutSize viewSpec_[2] = {{SIZE_WRAP_CONTENT, LayoutUnit::px}, {SIZE_WRAP_CONTENT, LayoutUnit::px}};
  CSize view_;
  CPoint origin_;
};

}  // namespace SOUI
