#pragma once
// "radio": a check box of a group (its radio siblings under one parent, or
// those with the same "group" attribute); checking one unchecks the others.
#include "platform/kit/scheckbox.h"

namespace SOUI {

class SRadioBox : public SCheckBox {
  DEF_SOBJECT(SCheckBox, L"radio")
 public:
  SRadioBox() : SCheckBox(BoxShape::Round) {}
  // Checks this radio and unchecks the rest of its group.
  void SetCheck(BOOL check) override;
  SRadioBox* GetSelectedSiblingInGroup();

  SOUI_ATTRS_BEGIN()
    ATTR_STRINGW(L"group", group_, FALSE)
    ATTR_CUSTOM(L"checked", OnAttrRadioChecked)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrRadioChecked(const SStringW& v, BOOL loading);
  void OnClicked() override { SetCheck(TRUE); }
  const wchar_t* DefaultSkin() const override { return L"_skin.sys.radio"; }
  bool SameGroup(SWindow* other) const;
  SStringW group_;
};

}  // namespace SOUI
