#include "platform/kit/sbutton.h"

namespace SOUI {

SButton::SButton() {
  focusable_ = TRUE;
  textAlign_ = DT_CENTER | DT_VCENTER;
}

void SButton::OnKeyDown(UINT ch, UINT, UINT) {
  if (ch == VK_SPACE || ch == VK_RETURN) {
    FireCommand();
    return;
  }
  SetMsgHandled(FALSE);
}

}  // namespace SOUI
