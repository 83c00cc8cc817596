#pragma once
// The confirmation before a record leaves the recorded-file list. The check
// box "chk_auto" says whether the file on disk goes too; the list does the
// removal when the dialog ends with ID_DLG_OK ("btn_cancel" gives ID_DLG_NO,
// the caption's "btn_close" ID_DLG_CLOSE).
#include "ui/controls/dlg_base.h"

namespace SOUI {

class SDlgTipFilelistRemove : public SDlgBase {
 public:
  // On "LAYOUT:dlg_option_listitemRemove".
  SDlgTipFilelistRemove();
  explicit SDlgTipFilelistRemove(const wchar_t* layoutName);

  // Whether the file is to be deleted as well (follows "chk_auto").
  bool IsDeleteFile() const { return m_bDeleteFile != 0; }

  BOOL OnEvent(EventArgs* evt) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

 protected:
  BYTE m_bDeleteFile = 0;
};

}  // namespace SOUI
