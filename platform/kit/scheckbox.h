#pragma once
// "check": a box (the skin: 4 states unchecked, 4 more checked) followed by
// its text; a click toggles it and fires EventCmd. Without a skin the box is
// drawn as a frame with a filled mark. The focus mark frames the text.
#include "platform/kit/swindow.h"

namespace SOUI {

class SCheckBox : public SWindow {
  DEF_SOBJECT(SWindow, L"check")
 public:
  SCheckBox() : SCheckBox(BoxShape::Square) {}
  BOOL GetCheck() const { return IsChecked(); }
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;
  // Where its text is drawn: the text area right of the box.
  CRect GetLabelRect() const;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"checked", OnAttrChecked)
    ATTR_STRINGW(L"focusSkin", focusSkinName_, TRUE)
  SOUI_ATTRS_END()

 protected:
  // The box drawn without a skin: a square with a square mark, or a circle
  // with a round one (a radio button's).
  enum class BoxShape { Square, Round };
  explicit SCheckBox(BoxShape shape);

  HRESULT OnAttrChecked(const SStringW& v, BOOL loading);
  BOOL OnEraseBkgnd(IRenderTarget* rt) override;
  void OnPaint(IRenderTarget* rt) override;
  // Around the text, between the box and the text's end.
  void DrawFocus(IRenderTarget* rt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  // The box skin's state index (0-3, +4 when checked).
  int GetBoxState() const;
  CRect GetBoxRect() const;
  // The space between the box and the text at the element's scale.
  int GetBoxGap() const;
  virtual void OnClicked();
  virtual const wchar_t* DefaultSkin() const { return L"_skin.sys.checkbox"; }
  void DrawBox(IRenderTarget* rt, const CRect& rc);
  SStringW focusSkinName_;
  const BoxShape shape_;
};

}  // namespace SOUI
