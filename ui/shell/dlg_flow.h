#pragma once
// The floating ball: the elapsed recording time, a start/pause and a stop
// button, and a right-click menu (hide the ball, open the main window, exit).
// It records nothing itself: every action goes to the main window as
// WM_FLOW_COMMAND, and the main view tells it what to show.
#include "app/hub_view.h"
#include "platform/kit/sbutton.h"
#include "ui/shell/dlg_flow_base.h"

class COutputRecorder;

namespace SOUI {

class SDlgFlow : public SDlgFlowBase {
 public:
  // On "LAYOUT:dlg_flow".
  SDlgFlow();
  explicit SDlgFlow(const wchar_t* layoutName);
  ~SDlgFlow() override;

  // The main view whose window receives the ball's commands (not owned).
  void SetViewMain(IViewMain* view) { m_pViewMain = view; }
  IViewMain* GetViewMain() const { return m_pViewMain; }

  // The start button shows pause while a recording runs unpaused; stop is
  // enabled while a recording runs.
  void UpdateButtons(const COutputRecorder& recorder);
  // WM_DEVICE_LIST: start is enabled only when a usable device exists.
  void OnDeviceCount(WPARAM count);
  // The elapsed-time text the main view writes into ("%02d:%02d:%02d").
  SWindow* GetTimeWnd() const { return m_pTime; }

  BOOL OnEvent(EventArgs* evt) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

 protected:
  HWND MainHwnd() const;
  // Hands a command of the ball's buttons to the main window.
  void SendFlowCommand(WPARAM command);
  void ToggleMainWindow();
  void ShowBallMenu();

  SWindow* m_pTime = nullptr;
  SButton* m_pBtnStart = nullptr;
  SButton* m_pBtnStop = nullptr;
  IViewMain* m_pViewMain = nullptr;
};

}  // namespace SOUI
