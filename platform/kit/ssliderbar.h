#pragma once
// "sliderbar": a progress bar with a thumb that the mouse drags or a click
// on the rail moves; every change by the user fires EventSliderPos. The
// thumb is "thumbSkin" (states normal, hover, pushed); "thumbInRail" keeps it
// inside the rail's ends.
#include "platform/kit/sprogress.h"

namespace SOUI {

class SSliderBar : public SProgress {
  DEF_SOBJECT(SProgress, L"sliderbar")
 public:
  SSliderBar();
  enum Part { SC_RAIL = 0, SC_SELECT = 1, SC_THUMB = 2, SC_RAILBACK = 3, SC_NONE = -1 };
  // A part's rectangle in host coordinates.
  CRect GetPartRect(int part) const;
  int HitTest(CPoint pt) const;
  int GetHoverPart() const { return hoverPart_; }
  BOOL IsDragging() const { return dragging_; }
  BOOL IsThumbInRail() const { return thumbInRail_; }
  // The value under a point on the axis.
  int ValueFromPoint(CPoint pt) const;
  UINT OnGetDlgCode() const override { return SC_WANTARROWS; }

  SOUI_ATTRS_BEGIN()
    ATTR_STRINGW(L"thumbSkin", thumbSkinName_, TRUE)
    ATTR_BOOL(L"thumbInRail", thumbInRail_, TRUE)
  SOUI_ATTRS_END()

 protected:
  ISkinObj* ThumbSkin() const { return GetSkinAtScale(thumbSkinName_); }
  CSize ThumbSize() const;
  int RailCross() const;
  void SetValueByUser(int value);
  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;

  SStringW thumbSkinName_;
  BOOL thumbInRail_ = FALSE;
  BOOL dragging_ = FALSE;
  int dragOffset_ = 0;  // pointer minus thumb start along the axis
  int hoverPart_ = SC_NONE;
};

}  // namespace SOUI
