#pragma once
// The base of the program's ordinary (non-modal) host windows: the main
// window, the floating ball, the file list, the tool tip and the modal mask.
// On top of the kit host it scales to the monitor's DPI, keeps a theme-style
// pool of its own, shows tool tips through SMgrTooltip, grows back to its
// minimum size on a display change, hands selected messages to its part
// windows and runs the calls queued for the UI thread (WM_MAINTHREAD_TASK).
#include <vector>

#include "platform/kit/shostwnd.h"
#include "platform/kit/ui_def.h"
#include "ui/controls/host_sizing.h"

namespace SOUI {

class SDlgBaseWnd : public SHostWnd, public SDpiHandler<SDlgBaseWnd> {
 public:
  explicit SDlgBaseWnd(const wchar_t* layoutName);
  ~SDlgBaseWnd() override;

  BOOL InitFromXml(pugi::xml_node root) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;
  void OnDpiChanged(WORD scale, const RECT& rect) override;

  // Windows that receive WM_COPYDATA, WM_COMMAND, WM_TIMER and the messages
  // from WM_USER on (not owned; the owner appends them, nothing removes them).
  std::vector<SWindow*> m_parts;

 protected:
  SAutoRefPtr<SStylePool> m_stylePool;
  // Replace the kit's tooltip by SMgrTooltip when the window is created.
  bool m_bUseTooltipMgr = true;
};

}  // namespace SOUI
