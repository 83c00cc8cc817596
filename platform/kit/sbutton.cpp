/*
 * Turns clicks, Space, Enter and an accelerator key into the same command event. The accelerator
 * is registered when the button has both a key and a container, whichever comes last, and is
 * withdrawn on destruction so that the manager keeps no pointer to a dead button.
 */
#include "platform/kit/sbutton.h"

namespace SOUI {

SButton::SButton() {
  focusable_ = TRUE;
  textAlign_ = DT_CENTER | DT_VCENTER;
}

SButton::~SButton() { UnregisterAccel(); }

HRESULT SButton::OnAttrAccel(const SStringW& v, BOOL) {
  DWORD key = CAccelerator::TranslateAccelKey(v);
  // An empty value clears the key; other text that gives no key is refused and the old key stays.
  if (key == 0 && !SStringW(v).Trim().IsEmpty()) return E_INVALIDARG;
  UnregisterAccel();
  accel_ = v;
  accelKey_ = key;
  RegisterAccel();  // at once when already in a window; else at creation
  return S_FALSE;
}

int SButton::OnCreate(void* cs) {
  RegisterAccel();
  return SWindow::OnCreate(cs);
}

void SButton::OnDestroy() {
  UnregisterAccel();
  SWindow::OnDestroy();
}

void SButton::RegisterAccel() {
  // A set accelMgr_ means already registered, so the attribute and OnCreate can both call this.
  if (!accelKey_ || accelMgr_ || !container_) return;
  accelMgr_ = container_->GetAcceleratorMgr();
  if (accelMgr_) accelMgr_->RegisterAccelerator(CAccelerator(accelKey_), this);
}

void SButton::UnregisterAccel() {
  if (accelMgr_) accelMgr_->UnregisterAccelerators(this);
  accelMgr_ = nullptr;
}

bool SButton::OnAcceleratorPressed(const CAccelerator& accel) {
  if (accel.GetAcc() != accelKey_ || !IsVisible(TRUE) || IsDisabled(TRUE)) return false;
  FireCommand();
  return true;
}

void SButton::OnKeyDown(UINT ch, UINT, UINT) {
  if (ch == VK_SPACE || ch == VK_RETURN) {
    FireCommand();
    return;
  }
  SetMsgHandled(FALSE);
}

}  // namespace SOUI
