#pragma once
// "scrollview": children laid out on a view larger than the client area
// ("viewSize" "w,h"; -1 takes the client size), shown from the view origin.
// The wheel scrolls it ("scrollSpeed" pixels a notch); thin bars show where.
#include "platform/kit/swindow.h"

namespace SOUI {

class SScrollView : public SWindow {
  DEF_SOBJECT(SWindow, L"scrollview")
 public:
  SScrollView();
  CPoint GetViewOrigin() const { return origin_; }
  void SetViewOrigin(CPoint pt);
  CSize GetViewSize() const;
  void SetViewSize(CSize size);
  CRect GetChildrenLayoutRect() const override;
  SWND SwndFromPoint(CPoint pt, bool includeMsgTransparent = false) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"viewSize", OnAttrViewSize)
    ATTR_INT(L"sbWid", sbWidth_, TRUE)
    ATTR_INT(L"sbArrowSize", sbArrow_, FALSE)
    ATTR_INT(L"scrollSpeed", speed_, FALSE)
    ATTR_COLOR(L"colorScrollbar", colorBar_, TRUE)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrViewSize(const SStringW& v, BOOL loading);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  void OnNcPaint(IRenderTarget* rt) override;
  CPoint ClampOrigin(CPoint pt) const;

  SLayoutSize viewSize_[2] = {{-1.f, LayoutUnit::px}, {-1.f, LayoutUnit::px}};
  CPoint origin_;
  int sbWidth_ = 8;
  int sbArrow_ = 0;
  int speed_ = 40;
  COLORREF colorBar_ = RGBA(0x80, 0x80, 0x80, 0xA0);
};

}  // namespace SOUI
