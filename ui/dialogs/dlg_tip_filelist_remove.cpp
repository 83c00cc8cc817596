/*
 * Asks for confirmation before a record leaves the list and notes whether its file should be
 * deleted too. Each button only ends the dialog with its own code; the tick is kept in a flag that
 * the opener reads through IsDeleteFile after the modal loop, so no control is needed by then.
 */
#include "ui/dialogs/dlg_tip_filelist_remove.h"

#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/event_routes.h"

namespace SOUI {

SDlgTipFilelistRemove::SDlgTipFilelistRemove() : SDlgTipFilelistRemove(L"LAYOUT:dlg_option_listitemRemove") {}

SDlgTipFilelistRemove::SDlgTipFilelistRemove(const wchar_t* layoutName) : SDlgBase(layoutName) {}

BOOL SDlgTipFilelistRemove::OnEvent(EventArgs* evt) {
  using D = SDlgTipFilelistRemove;
  static const EventRoute<D> kRoutes[] = {
      {EventCmd::EventID, {CtrlName::btn_close}, [](D& d, EventArgs*) { d.EndDialog(ID_DLG_CLOSE); }},
      {EventCmd::EventID, {CtrlName::btn_cancel}, [](D& d, EventArgs*) { d.EndDialog(ID_DLG_NO); }},
      {EventCmd::EventID, {CtrlName::btn_ok}, [](D& d, EventArgs*) { d.EndDialog(ID_DLG_OK); }},
      {EventCmd::EventID, {CtrlName::chk_auto}, [](D& d, EventArgs*) {
         // Reads the box's present state instead of toggling the flag, so the two cannot drift
         // apart; a missing box means the file is kept.
         SWindow* box = d.FindChildByName(CtrlNameTable[CtrlName::chk_auto]);
         d.m_bDeleteFile = box && box->IsChecked() ? 1 : 0;
       }},
  };
  if (RouteEvent(*this, evt, kRoutes)) return TRUE;
  return SDlgBase::OnEvent(evt);
}

BOOL SDlgTipFilelistRemove::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                                 LRESULT& lResult, DWORD msgMapID) {
  if (msgMapID == 0 && msg == WM_INITDIALOG) {
    if (SWindow* box = FindChildByName(CtrlNameTable[CtrlName::del_win_box])) {
      box->SetAttribute(L"class", L"os_cls_del_win_box");
    }
    // The base also starts the timer that keeps the mask on the parent.
    SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
    // The base has already run, so the message is reported as handled here and not passed on
    // twice.
    lResult = TRUE;
    return TRUE;
  }
  return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

}  // namespace SOUI
