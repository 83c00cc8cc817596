#pragma once
// A modal dialog on a host window: DoModal runs a nested message loop (which
// also serves messages sent from other threads) until EndDialog. Escape and
// an unhandled WM_CLOSE end it with IDCANCEL (2); an element with id IDOK or
// IDCANCEL ends it with that code when clicked.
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
  // The dialog's own loop while modal, else the application's.
  SMessageLoop* GetMsgLoop() override;

  BOOL OnEvent(EventArgs* evt) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

 protected:
  BOOL OnUnhandledKey(UINT vk) override;
  void OnDestroy() override;

  SMessageLoop* loop_ = nullptr;
  INT_PTR retCode_ = IDCANCEL;
  bool endRequested_ = false;
};

}  // namespace SOUI
