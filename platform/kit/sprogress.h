/*
 * Declares a progress bar whose value and bounds come from XML attributes or from SetValue and
 * SetRange. Both routes write the same fields, which OnPaint reads to size the filled part. Skins
 * are kept by name and looked up on each use.
 */
#pragma once
// "progress": a bar filled from min to the value ("min", "max", "value",
// "vertical", "bkgndSkin", "posSkin", "colorBkgnd"/"colorPos" without skins,
// "showPercent").
#include "platform/kit/swindow.h"

namespace SOUI {

class SProgress : public SWindow {
  DEF_SOBJECT(SWindow, L"progress")
 public:
  // Can lie outside the range after loading, because the "value" attribute is stored unclamped.
  int GetValue() const { return value_; }
  // Clamped to the range; no event.
  virtual BOOL SetValue(int value);
  void GetRange(int* minValue, int* maxValue) const;
  // Refuses equal bounds with FALSE and changes nothing; a minimum above the maximum is accepted.
  BOOL SetRange(int minValue, int maxValue);
  BOOL IsVertical() const { return vertical_; }
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"min", OnAttrMin)
    ATTR_CUSTOM(L"max", OnAttrMax)
    ATTR_CUSTOM(L"value", OnAttrValue)
    ATTR_BOOL(L"vertical", vertical_, TRUE)
    ATTR_BOOL(L"showPercent", showPercent_, TRUE)
    ATTR_STRINGW(L"bkgndSkin", bkgndSkinName_, TRUE)
    ATTR_STRINGW(L"posSkin", posSkinName_, TRUE)
    ATTR_COLOR(L"colorPos", colorPos_, TRUE)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrMin(const SStringW& v, BOOL loading);
  HRESULT OnAttrMax(const SStringW& v, BOOL loading);
  HRESULT OnAttrValue(const SStringW& v, BOOL loading);
  void OnPaint(IRenderTarget* rt) override;
  ISkinObj* BkgndSkin() const { return GetSkinAtScale(bkgndSkinName_); }
  ISkinObj* PosSkin() const { return GetSkinAtScale(posSkinName_); }

  int min_ = 0, max_ = 100, value_ = 0;
  BOOL vertical_ = FALSE;
  BOOL showPercent_ = FALSE;
  SStringW bkgndSkinName_, posSkinName_;
  COLORREF colorPos_ = RGBA(0x1E, 0x6F, 0xD9, 0xFF);
};

}  // namespace SOUI
