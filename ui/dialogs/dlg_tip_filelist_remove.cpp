#include "ui/dialogs/dlg_tip_filelist_remove.h"

#include "ui/controls/ctrl_name_table.h"

namespace SOUI {

SDlgTipFilelistRemove::SDlgTipFilelistRemove() : SDlgTipFilelistRemove(L"LAYOUT:dlg_option_listitemRemove") {}

SDlgTipFilelistRemove::SDlgTipFilelistRemove(const wchar_t* layoutName) : SDlgBase(layoutName) {}

BOOL SDlgTipFilelistRemove::OnEvent(EventArgs* evt) {
  if (evt->GetID() != EventCmd::EventID) return SDlgBase::OnEvent(evt);
  if (evt->nameFrom == CtrlNameTable[CtrlName::btn_close]) {
    EndDialog(ID_DLG_CLOSE);
  } else if (evt->nameFrom == CtrlNameTable[CtrlName::btn_cancel]) {
    EndDialog(ID_DLG_NO);
  } else if (evt->nameFrom == CtrlNameTable[CtrlName::btn_ok]) {
    EndDialog(ID_DLG_OK);
  } else if (evt->nameFrom == CtrlNameTable[CtrlName::chk_auto]) {
    SWindow* box = FindChildByName(CtrlNameTable[CtrlName::chk_auto]);
    m_bDeleteFile = box && box->IsChecked() ? 1 : 0;
  } else {
    return SDlgBase::OnEvent(evt);
  }
  evt->bubbleUp = false;
  return TRUE;
}

BOOL SDlgTipFilelistRemove::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                                 LRESULT& lResult, DWORD msgMapID) {
  if (msgMapID == 0 && msg == WM_INITDIALOG) {
    if (SWindow* box = FindChildByName(CtrlNameTable[CtrlName::del_win_box])) {
      box->SetAttribute(L"class", L"os_cls_del_win_box");
    }
    // The base also starts the timer that keeps the mask on the parent.
    SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
    lResult = TRUE;
    return TRUE;
  }
  return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

}  // namespace SOUI
