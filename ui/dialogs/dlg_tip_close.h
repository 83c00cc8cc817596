#pragma once
// The exit reminder: asked when the user closes the main window, whether the
// program is minimised or exits, and whether that answer is remembered. It
// only collects the answer; the main window stores it in CFileMoreSetting
// (LoadChoice / StoreChoice) and acts on it.
#include <cstdint>

#include "app/file_more_setting.h"
#include "platform/kit/scheckbox.h"
#include "platform/kit/sradiobox.h"
#include "ui/controls/dlg_base.h"

namespace SOUI {

class SDlgTipClose : public SDlgBase {
 public:
  // On "LAYOUT:dlg_tipClose".
  SDlgTipClose();
  explicit SDlgTipClose(const wchar_t* layoutName);

  // What the opener sets before DoModal: remember off, exit preselected
  // unless closing is set to minimise.
  void LoadChoice(const CFileMoreSetting& settings);
  // After DoModal: every end code but ID_DLG_CLOSE (cancelled) stores the
  // answer: the reminder stays on unless remembered, closing minimises when
  // minimise was chosen. False when nothing was stored.
  bool StoreChoice(INT_PTR endCode, CFileMoreSetting& settings) const;

  // Remembers the opener as the main window whose placement decides where
  // the dialog opens.
  INT_PTR DoModal(HWND parent) override;
  using SDlgBase::DoModal;

  BOOL OnEvent(EventArgs* evt) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

  std::uint8_t m_bRemember = 0;  // "chk_auto"
  std::uint8_t m_bExit = 1;      // 1 exit, 0 minimise
  SRadioBox* m_pRadioExit = nullptr;  // "custom_folder"
  SCheckBox* m_pChkAuto = nullptr;    // "chk_auto"

 protected:
  void OnInitDialog();

  HWND m_hMainWnd = nullptr;
};

}  // namespace SOUI
