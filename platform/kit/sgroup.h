#pragma once
// "group": a frame with its title at the top left; children sit inside.
#include "platform/kit/swindow.h"

namespace SOUI {

class SGroup : public SWindow {
  DEF_SOBJECT(SWindow, L"group")
 public:
  SGroup();
  CRect GetChildrenLayoutRect() const override;

  SOUI_ATTRS_BEGIN()
    ATTR_COLOR(L"colorLine1", colorLine_, TRUE)
    ATTR_INT(L"round", round_, TRUE)
  SOUI_ATTRS_END()

 protected:
  void OnPaint(IRenderTarget* rt) override;
  int HeaderHeight() const;
  COLORREF colorLine_ = RGBA(0xA0, 0xA0, 0xA0, 0xFF);
  int round_ = 0;
};

}  // namespace SOUI
