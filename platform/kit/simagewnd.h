#pragma once
// "img": draws a skin (item "iconIndex" of it) or a bitmap the code sets,
// stretched, at natural size or tiled, optionally keeping its aspect ratio.
#include "platform/kit/swindow.h"

namespace SOUI {

class SImageWnd : public SWindow {
  DEF_SOBJECT(SWindow, L"img")
 public:
  ~SImageWnd() override;
  BOOL SetSkin(ISkinObj* skin, int iconIndex = 0, BOOL autoSize = FALSE);
  BOOL SetSkinName(const wchar_t* name, int iconIndex = 0);
  BOOL SetIcon(int iconIndex);
  int GetIcon() const { return iconIndex_; }
  // The bitmap is referenced; mode is an ExpandMode.
  void SetImage(SBitmap* bmp, UINT mode = EM_STRETCH);
  SBitmap* GetImage() const { return image_; }
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;

  SOUI_ATTRS_BEGIN()
    ATTR_INT(L"iconIndex", iconIndex_, TRUE)
    ATTR_BOOL(L"keepAspect", keepAspect_, TRUE)
    ATTR_CUSTOM(L"tile", OnAttrTile)
    ATTR_INT(L"filterLevel", filter_, TRUE)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrTile(const SStringW& v, BOOL loading);
  BOOL OnEraseBkgnd(IRenderTarget* rt) override;
  void OnPaint(IRenderTarget* rt) override;
  CRect DrawRect(CSize content) const;

  ISkinObj* skinObj_ = nullptr;  // set by code; referenced
  int iconIndex_ = 0;
  bool keepAspect_ = false;
  UINT mode_ = EM_STRETCH;
  int filter_ = kMedium_FilterLevel;
  SBitmap* image_ = nullptr;
};

}  // namespace SOUI
