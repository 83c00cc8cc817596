#pragma once
// "iconex": the kit's icon control with a second source, "src2" ("name" or
// "name:size", e.g. "ICON_LOGO:24"): the icon is loaded square at the size
// scaled to the window's scale, and loaded again when the scale changes.
#include "platform/kit/siconwnd.h"

namespace SOUI {

class SCtrlIConEx : public SIconWnd {
  DEF_SOBJECT(SIconWnd, L"iconex")
 public:
  // Pixels at 100 %.
  int GetBaseSize() const { return m_baseSize; }
  const SStringW& GetIconName() const { return m_iconName; }
  // floor(base x scale / 100 + 0.5).
  static int ScaledSize(int baseSize, int scale);

  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading = FALSE) override;
  void OnScaleChanged(int scale) override;

 protected:
  HRESULT OnAttrSrc2(const SStringW& value);

  int m_baseSize = 0;
  SStringW m_iconName;
};

}  // namespace SOUI
