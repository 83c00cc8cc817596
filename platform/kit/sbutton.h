#pragma once
// "button": a focusable element whose skin follows its state (normal, hover,
// pushed, disabled) and whose centred text sits on it; a click (or Space and
// Enter while focused: Enter reaches it before the window's accelerators)
// fires EventCmd. "accel" ("esc", "ctrl+s") clicks it
// from anywhere in its window while it is visible and enabled: the key is
// registered with the host's accelerators. "imgbtn" is the same without text.
#include "platform/kit/accelerator.h"
#include "platform/kit/swindow.h"

namespace SOUI {

class SButton : public SWindow, public IAcceleratorTarget {
  DEF_SOBJECT(SWindow, L"button")
 public:
  SButton();
  ~SButton() override;
  UINT OnGetDlgCode() const override { return SC_WANTCHARS | SC_WANTRETURN; }
  const SStringW& GetAccel() const { return accel_; }
  // The packed key (CAccelerator::GetAcc), 0 for none.
  DWORD GetAccelKey() const { return accelKey_; }
  bool OnAcceleratorPressed(const CAccelerator& accel) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"accel", OnAttrAccel)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrAccel(const SStringW& v, BOOL loading);
  int OnCreate(void*) override;
  void OnDestroy() override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void RegisterAccel();
  void UnregisterAccel();

  SStringW accel_;
  DWORD accelKey_ = 0;
  IAcceleratorMgr* accelMgr_ = nullptr;  // where the key is registered
};

class SImageButton : public SButton {
  DEF_SOBJECT(SButton, L"imgbtn")
};

}  // namespace SOUI
