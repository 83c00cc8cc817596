#pragma once
// The base of the program's ordinary (non-modal) host windows: the main
// window, the floating ball, the file list, the tool tip and the modal mask.
// On top of the kit host it scales to the monitor's DPI, keeps a theme-style
// pool of its own, shows tool tips through SMgrTooltip, grows back to its
// minimum size on a display change, hands selected messages to its part
// windows (all of that in SHostBase) and runs the calls queued for the UI
// thread (WM_MAINTHREAD_TASK).
#include "platform/kit/shostwnd.h"
#include "ui/controls/host_base.h"

namespace SOUI {

class SDlgBaseWnd : public SHostBase<SHostWnd, SDlgBaseWnd> {
 public:
  explicit SDlgBaseWnd(const wchar_t* layoutName) : SHostBase(layoutName) {}

 protected:
  bool OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
};

}  // namespace SOUI
