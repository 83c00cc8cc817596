#pragma once
// A modal dialog on a host window: DoModal runs a nested message loop (which
// also serves messages sent from other threads) until EndDialog. An element
// with id IDOK or IDCANCEL ends it with that code when clicked; an unhandled
// WM_CLOSE ends it with IDCANCEL (2). Unless WM_INITDIALOG set the focus,
// the dialog opens with it on its first Tab stop. The keys the focused
// element leaves: Escape presses the cancel element (the one with id
// IDCANCEL), or ends the dialog with IDCANCEL without one; Enter presses the
// default button (the one with id IDOK), or does nothing without one.
#include "platform/kit/shostwnd.h"

namespace SOUI {

class SHostDialog : public SHostWnd {
 public:
  explicit SHostDialog(const wchar_t* layoutName = nullptr);
  ~SHostDialog() override;

  // Creates the window when needed (centred over the parent), sends WM_INITDIALOG, disables the
  // parent, shows the dialog and runs until EndDialog; returns its code.
  virtual INT_PTR DoModal(HWND parent = nullptr);
  virtual void EndDialog(INT_PTR code);
  bool IsModal() const { return loop_ != nullptr; }
  // EndDialog has been called: the loop is ending.
  bool IsEnding() const { return endRequested_; }
  // The dialog's own loop while modal, else the application's.
  SMessageLoop* GetMsgLoop() override;

  BOOL OnEvent(EventArgs* evt) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

 protected:
  BOOL OnUnhandledKey(UINT vk) override;
  void OnDestroy() override;
  // What Escape presses: closes the dialog without acting. Null: none.
  virtual SWindow* GetCancelElement() const;
  // What Enter presses when the focused element does not take it. Null: none.
  virtual SWindow* GetDefaultButton() const;
  // Escape without a cancel element.
  virtual void OnCancelKey() { EndDialog(IDCANCEL); }
  // The loop has ended and the dialog is still on the screen: the windows
  // that are to have the keyboard after it are enabled here, so that the
  // window manager can give it back to one of them when the dialog goes (a
  // disabled window takes no focus). The kit enables the parent itself.
  virtual void OnModalLoopEnded() {}

  SMessageLoop* loop_ = nullptr;
  INT_PTR retCode_ = IDCANCEL;
  bool endRequested_ = false;
};

}  // namespace SOUI
