#pragma once
// "icon": an icon picture (an icon resource named by "src" as kit_icon.h
// names it, such as "ICON_LOGO:16", or a bitmap the code sets) drawn centred
// at its own size.
#include "platform/kit/swindow.h"

namespace SOUI {

class SIconWnd : public SWindow {
  DEF_SOBJECT(SWindow, L"icon")
 public:
  ~SIconWnd() override;
  // The bitmap is referenced.
  void SetIcon(SBitmap* icon);
  SBitmap* GetIcon() const { return icon_; }
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"src", OnAttrSrc)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrSrc(const SStringW& v, BOOL loading);
  void OnPaint(IRenderTarget* rt) override;
  SBitmap* icon_ = nullptr;
};

}  // namespace SOUI
