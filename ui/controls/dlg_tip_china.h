#pragma once
// The program's message box: a modal dialog with a title, a column of text
// lines (optionally with their own colour and font), an optional image and up
// to two buttons. The end code tells how it was closed: ID_DLG_OK ("btn_ok"),
// ID_DLG_NO ("btn_no" or closed by the system), ID_DLG_CLOSE ("btn_close",
// also Escape), ID_DLG_RECALLED (recalled by the modal-window manager).
//
//   SMyDlgTipChina tip;
//   tip.SetTitle(tr(L"提示")).SetOkText(tr(L"确定")).SetCancelText(tr(L"取消"));
//   tip.AddTipText(tr(L"..."));
//   if (tip.DoModal() == ID_DLG_OK) ...
#include <string>
#include <vector>

#include "app/hub_view.h"
#include "app/update_check.h"
#include "ui/controls/dlg_base.h"

namespace SOUI {

// Shared by both message boxes; the layout decides the look.
class SDlgTipBase : public SDlgBase {
 public:
  // The widest line column; wider text wraps at it.
  static constexpr int kMaxLineWidth = 800;
  // The narrowest window, in dp, besides the root's inset.
  static constexpr int kMinWidthDp = 320;

  struct CTipLine {
    SStringW text;
    SStringW color;  // a colour attribute value ("#AFAFAF"), may be empty
    SStringW font;   // a font attribute value ("size:14"), may be empty
  };

  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;
  BOOL OnEvent(EventArgs* evt) override;

  const std::vector<CTipLine>& GetLines() const { return m_lines; }
  bool IsInitialised() const { return m_bInited; }

  // Lines as read-only edit fields (selectable text) rather than text windows.
  bool m_bEditLines;

 protected:
  SDlgTipBase(const wchar_t* layoutName, bool editLines, bool alignLines, bool centreOnScreen);

  void FindChildren();
  void BuildContent();
  void AddLineElement(const CTipLine& line, int* widest);
  void FitWidth();
  // Over the primary screen when the hub's main window is minimised, or when
  // this dialog is not over a mask.
  void CentreOnScreenIfNeeded();

  SStringW m_strTitle;
  SStringW m_strTipSkin;
  SStringW m_strOkText;
  SStringW m_strCancelText;
  std::vector<CTipLine> m_lines;
  bool m_bInited = false;
  const bool m_bAlignLines;
  const bool m_bCentreOnScreen;

  SWindow* m_pWndTip = nullptr;
  SWindow* m_pTitle = nullptr;
  SWindow* m_pBtnOk = nullptr;
  SWindow* m_pBtnNo = nullptr;
  SWindow* m_pBtnClose = nullptr;
  SWindow* m_pImgTip = nullptr;
};

// On "LAYOUT:dlg_myTip".
class SMyDlgTipChina : public SDlgTipBase {
 public:
  SMyDlgTipChina();
  SMyDlgTipChina(const SStringW& title, const SStringW& okText, const SStringW& cancelText);
  SMyDlgTipChina(const SStringW& title, const SStringW& line1, const SStringW& line2, const SStringW& tipSkin,
                 const SStringW& okText, const SStringW& cancelText);

  SMyDlgTipChina& AddTipText(const SStringW& text);
  SMyDlgTipChina& AddTipTextEx(const SStringW& text, const SStringW& color, const SStringW& font);
  SMyDlgTipChina& SetTitle(const SStringW& text);
  SMyDlgTipChina& SetOkText(const SStringW& text);
  SMyDlgTipChina& SetCancelText(const SStringW& text);
};

// The older form on "LAYOUTGLOBAL:XML_TIP" (the update check's): plain text
// lines, no line colours or fonts, no cancel setter.
class SDlgTipChina : public SDlgTipBase {
 public:
  SDlgTipChina();
  SDlgTipChina(const SStringW& title, const SStringW& okText, const SStringW& cancelText);

  SDlgTipChina& AddTipText(const SStringW& text);
  SDlgTipChina& SetTitle(const SStringW& text);
  SDlgTipChina& SetOkText(const SStringW& text);

  // Brought to the front and kept above other windows when shown.
  bool m_bTopmost = false;

  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;
};

}  // namespace SOUI

// The hub's message dialog (CBllMain::SetTipDialog): SMyDlgTipChina over the
// newest visible window.
TipDialogFn MakeTipDialog();
// The update check's dialog (CUpdaterEnvironment::dialog): SDlgTipChina over
// the given owner or the newest visible window; the end code is the answer.
UpdateDialogFn MakeUpdateDialog();
