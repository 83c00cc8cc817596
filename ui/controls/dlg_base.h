#pragma once
// The base of the program's modal dialogs. On top of the kit dialog it adds
// what SDlgBaseWnd adds to host windows (DPI scaling, its own theme styles,
// SMgrTooltip, the display-change growth, the broadcast to part windows),
// takes part in the modal-window manager (pushed for its loop, popped when
// it ends, recalled with ID_DLG_RECALLED) and lays a translucent mask
// ("LAYOUTGLOBAL:dlg_mask") over its parent while it runs modally. The keys
// follow the layouts' names: Escape does what the caption's "btn_close"
// does (ID_DLG_CLOSE without one), Enter what "btn_ok" does.
#include <memory>

#include "platform/kit/shostdialog.h"
#include "ui/controls/dlg_base_wnd.h"
#include "ui/controls/host_base.h"
#include "ui/controls/mgr_dlg_recall.h"

// End codes of every dialog of the program (ID_DLG_RECALLED: mgr_dlg_recall.h).
constexpr int ID_DLG_OK = 1;      // the confirming button "btn_ok"
constexpr int ID_DLG_NO = 2;      // "btn_no", and a WM_CLOSE the dialog does not handle
constexpr int ID_DLG_CLOSE = 8;   // "btn_close" and cancel buttons

// Every dialog's window timer that keeps the mask on the parent.
constexpr UINT_PTR TIMER_DLG_MASK_FOLLOW = 2022072717;
constexpr UINT TIMER_DLG_MASK_FOLLOW_MS = 500;
// Sent to the window under a mask: wParam points to a byte the window sets
// to non-zero to get a mask without the margin.
constexpr UINT WM_QUERY_NO_MASK_MARGIN = WM_USER + 151;
// How far the mask exceeds a normal parent on each side.
constexpr int kDlgMaskMargin = 7;

namespace SOUI {

class SDlgBase : public SHostBase<SHostDialog, SDlgBase>, public IDlgRecall {
 public:
  // layoutName: "LAYOUT:dlg_myTip", "LAYOUTGLOBAL:XML_TIP" ...
  explicit SDlgBase(const wchar_t* layoutName);
  ~SDlgBase() override;

  SMessageLoop* GetMsgLoop() override;
  // Runs modally over `parent` (masked unless it is null or the desktop);
  // the code given to EndDialog.
  INT_PTR DoModal(HWND parent) override;
  void EndDialog(INT_PTR code) override;
  // Over the window CMgrDlgRecall::GetTopVisibleWindow names.
  virtual INT_PTR DoModal();

  // IDlgRecall
  int Recall() override;
  HWND GetHwnd() override { return m_hWnd; }

  // The mask window while a masked modal loop runs, else null.
  SDlgBaseWnd* GetMaskWnd() const { return m_mask.get(); }
  // Where the mask goes over `owner`: its window rectangle, grown by
  // kDlgMaskMargin unless it is layered or asks for no margin.
  static CRect MaskRectFor(HWND owner);

 protected:
  // The mask's timer and its start at WM_INITDIALOG.
  bool OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
  SWindow* GetCancelElement() const override;
  SWindow* GetDefaultButton() const override;
  void OnCancelKey() override { EndDialog(ID_DLG_CLOSE); }
  // The masked parent is enabled again while the dialog is still shown.
  void OnModalLoopEnded() override;

  std::shared_ptr<SDlgBaseWnd> m_mask;
  HWND m_hMaskOwner = nullptr;
  bool m_bInModal = false;
};

}  // namespace SOUI
