/*
 * Runs a small floating window that passes its clicks on to the main window. Button events and
 * menu commands become WM_FLOW_COMMAND messages or direct show and hide calls on the handle from
 * MainHwnd; state comes back through UpdateButtons and the device count. The control pointers are
 * filled at WM_INITDIALOG, so updates before that change nothing.
 */
#include "ui/shell/dlg_flow.h"

#include "audio/output_recorder.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/smenu.h"
#include "platform/kit/win_api.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/event_routes.h"
#include "ui/controls/tr.h"
#include "ui/shell/shell_messages.h"

namespace SOUI {

SDlgFlow::SDlgFlow() : SDlgFlow(L"LAYOUT:dlg_flow") {}

SDlgFlow::SDlgFlow(const wchar_t* layoutName) : SDlgFlowBase(layoutName) {}

SDlgFlow::~SDlgFlow() = default;

// Null until a main view is set; the callers test for that and then do nothing.
HWND SDlgFlow::MainHwnd() const { return m_pViewMain ? m_pViewMain->GetMainHwnd() : nullptr; }

void SDlgFlow::UpdateButtons(const COutputRecorder& recorder) {
  const int state = recorder.state.load();
  // Both flags come from one load, so they belong to the same moment. A paused recording shows the
  // start skin but keeps the stop button enabled.
  const bool recording = (state & REC_STATE_RECORDING) != 0;
  const bool paused = (state & REC_STATE_PAUSED) != 0;
  if (m_pBtnStart) m_pBtnStart->SetAttribute(L"skin", recording && !paused ? L"fd_btn_pause" : L"fd_btn_start");
  if (m_pBtnStop) m_pBtnStop->SetAttribute(L"enable", recording ? L"1" : L"0");
}

void SDlgFlow::OnDeviceCount(WPARAM count) {
  if (m_pBtnStart) m_pBtnStart->SetAttribute(L"enable", count > 0 ? L"1" : L"0");
}

BOOL SDlgFlow::OnEvent(EventArgs* evt) {
  using D = SDlgFlow;
  static const EventRoute<D> kRoutes[] = {
      {EventCmd::EventID, {CtrlName::flow_start}, [](D& d, EventArgs*) { d.SendFlowCommand(FLOW_CMD_START_PAUSE); }},
      {EventCmd::EventID, {CtrlName::flow_stop}, [](D& d, EventArgs*) { d.SendFlowCommand(FLOW_CMD_STOP); }},
  };
  return RouteEvent(*this, evt, kRoutes);
}

// SendMessage returns only after the main window has handled the command.
void SDlgFlow::SendFlowCommand(WPARAM command) {
  if (HWND main = MainHwnd()) ::SendMessage(main, WM_FLOW_COMMAND, command, 0);
}

BOOL SDlgFlow::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD msgMapID) {
  if (msgMapID != 0) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      m_pTime = FindChildByName(CtrlNameTable[CtrlName::flow_time]);
      m_pBtnStart = FindChildByName2<SButton>(CtrlNameTable[CtrlName::flow_start]);
      m_pBtnStop = FindChildByName2<SButton>(CtrlNameTable[CtrlName::flow_stop]);
      break;  // the base map places the window
    case WM_COMMAND: {
      HWND main = MainHwnd();
      // Only the low word holds the command identifier.
      switch (LOWORD(wParam)) {
        case ID_CMD_SHOW_MAIN:
          if (main) {
            SOUI::ShowWindow(main, SW_SHOWNORMAL);
            SetForegroundWindow(main);
          }
          break;
        case ID_CMD_EXIT:
          // Posted, not sent: an exit can destroy this window, which must not happen inside its
          // own message handler.
          if (main) ::PostMessage(main, WM_FLOW_COMMAND, FLOW_CMD_EXIT, 0);
          break;
        case ID_CMD_HIDE_FLOW:
          if (main) ::SendMessage(main, WM_FLOW_COMMAND, FLOW_CMD_HIDE_FLOW, 0);
          break;
        default: break;
      }
      lResult = 0;
      return TRUE;
    }
    case WM_LBUTTONDBLCLK:
      ToggleMainWindow();
      lResult = 0;
      return TRUE;
    // wParam is a plain count here, while the main window gets a device list under the same
    // message.
    case WM_DEVICE_LIST:
      OnDeviceCount(wParam);
      lResult = 0;
      return TRUE;
    case WM_RBUTTONUP:
      ShowBallMenu();
      lResult = 0;
      return TRUE;
    default: break;
  }
  return SDlgFlowBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

void SDlgFlow::ToggleMainWindow() {
  HWND main = MainHwnd();
  if (!main) return;
  // A minimised main window is visible too: it is hidden.
  SOUI::ShowWindow(main, SOUI::IsWindowVisible(main) ? SW_HIDE : SW_SHOWNORMAL);
}

void SDlgFlow::ShowBallMenu() {
  SMenu menu;
  if (!menu.LoadMenu(L"menu_tray", L"SMENU")) return;
  // Offered only while the ball is visible, so hiding it is always an item.
  menu.AppendMenu(MF_STRING, ID_CMD_HIDE_FLOW, Tr(L"隐藏悬浮球").c_str(), 0);
  menu.AppendMenu(MF_STRING, ID_CMD_SHOW_MAIN, Tr(L"打开主界面").c_str(), 1);
  menu.AppendMenu(MF_STRING, ID_CMD_EXIT, Tr(L"退出主程序").c_str(), 2);
  // GetCursorPos gives screen coordinates, which TrackPopupMenu expects, so the click position in
  // lParam is not used.
  POINT pt{};
  GetCursorPos(&pt);
  // The chosen command comes back to this window as WM_COMMAND.
  menu.TrackPopupMenu(0, pt.x, pt.y, m_hWnd, GetScale());
}

}  // namespace SOUI
