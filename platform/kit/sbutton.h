#pragma once
// "button": a focusable element whose skin follows its state (normal, hover,
// pushed, disabled) and whose centred text sits on it; a click (or Space and
// Enter while focused) fires EventCmd. "imgbtn" is the same without text.
#include "platform/kit/swindow.h"

namespace SOUI {

class SButton : public SWindow {
  DEF_SOBJECT(SWindow, L"button")
 public:
  SButton();
  UINT OnGetDlgCode() const override { return SC_WANTCHARS; }
  const SStringW& GetAccel() const { return accel_; }

  SOUI_ATTRS_BEGIN()
    ATTR_STRINGW(L"accel", accel_, FALSE)
  SOUI_ATTRS_END()

 protected:
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  SStringW accel_;
};

class SImageButton : public SButton {
  DEF_SOBJECT(SButton, L"imgbtn")
};

}  // namespace SOUI
