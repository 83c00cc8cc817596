/*
 * Runs the dialog that asks whether closing the main window exits or minimises the program.
 * LoadChoice copies the stored setting into two flags before DoModal, the event routes change
 * those flags as the user clicks, and StoreChoice writes them back afterwards according to the end
 * code. The flags, not the controls, carry the answer, so StoreChoice works once the window is
 * gone.
 */
#include "ui/dialogs/dlg_tip_close.h"

#include "platform/kit/win_api.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/event_routes.h"

namespace SOUI {

SDlgTipClose::SDlgTipClose() : SDlgTipClose(L"LAYOUT:dlg_tipClose") {}

SDlgTipClose::SDlgTipClose(const wchar_t* layoutName) : SDlgBase(layoutName) {}

void SDlgTipClose::LoadChoice(const CFileMoreSetting& settings) {
  // The remember flag starts cleared every time, so an earlier answer never pre-ticks the box.
  m_bRemember = 0;
  m_bExit = settings.closeHide == 0 ? 1 : 0;
}

bool SDlgTipClose::StoreChoice(INT_PTR endCode, CFileMoreSetting& settings) const {
  // Cancelling must leave both settings untouched, so the check comes before any write.
  if (endCode == ID_DLG_CLOSE) return false;
  settings.showCloseTip = m_bRemember ? 0 : 1;
  settings.closeHide = m_bExit ? 0 : 1;
  return true;
}

INT_PTR SDlgTipClose::DoModal(HWND parent) {
  // Kept before the modal loop starts, because OnInitDialog reads it while the dialog is being set
  // up.
  m_hMainWnd = parent;
  return SDlgBase::DoModal(parent);
}

BOOL SDlgTipClose::OnEvent(EventArgs* evt) {
  using D = SDlgTipClose;
  static const EventRoute<D> kRoutes[] = {
      {EventCmd::EventID, {CtrlName::btn_close, CtrlName::btn_cacel}, [](D& d, EventArgs*) { d.EndDialog(ID_DLG_CLOSE); }},
      {EventCmd::EventID, {CtrlName::btn_ok}, [](D& d, EventArgs*) { d.EndDialog(ID_DLG_OK); }},
      {EventCmd::EventID, {CtrlName::original_folder}, [](D& d, EventArgs*) { d.m_bExit = 0; }},
      {EventCmd::EventID, {CtrlName::custom_folder}, [](D& d, EventArgs*) { d.m_bExit = 1; }},
      {EventCmd::EventID, {CtrlName::chk_auto}, [](D& d, EventArgs* e) {
         // A sender that is not a window counts as unticked.
         auto* chk = dynamic_cast<SWindow*>(e->sender);
         d.m_bRemember = chk && chk->IsChecked() ? 1 : 0;
       }},
  };
  if (RouteEvent(*this, evt, kRoutes)) return TRUE;
  return SHostDialog::OnEvent(evt);
}

BOOL SDlgTipClose::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD msgMapID) {
  if (msgMapID == 0 && msg == WM_INITDIALOG) OnInitDialog();  // not handled: the base sees it too
  return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

void SDlgTipClose::OnInitDialog() {
  m_pRadioExit = FindChildByName2<SRadioBox>(CtrlNameTable[CtrlName::custom_folder]);
  m_pChkAuto = FindChildByName2<SCheckBox>(CtrlNameTable[CtrlName::chk_auto]);
  if (m_pRadioExit) m_pRadioExit->SetCheck(m_bExit ? TRUE : FALSE);

  // Behind a minimised main window the dialog would open where nobody looks.
  WINDOWPLACEMENT placement{};
  if (m_hMainWnd && GetWindowPlacement(m_hMainWnd, &placement) && placement.showCmd == SW_SHOWMINIMIZED) {
    const CRect rc = GetWindowRect();
    // Centres on the primary screen: 1920 wide with a 400 wide dialog gives 960 - 200 = 760.
    const int left = GetSystemMetrics(SM_CXSCREEN) / 2 - rc.Width() / 2;
    const int top = GetSystemMetrics(SM_CYSCREEN) / 2 - rc.Height() / 2;
    MoveWindow(left, top, rc.Width(), rc.Height(), TRUE);
  }

  if (m_pChkAuto) m_pChkAuto->SetAttribute(L"class", L"os_cls_close_chk");
}

}  // namespace SOUI
