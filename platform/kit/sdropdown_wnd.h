#pragma once
// Drop-down pop-ups (the list of a combo box): a host window without a
// layout, shown without taking activation and holding the mouse capture so
// that a click outside closes it. It closes on Escape (IDCANCEL), Return
// (IDOK), an outside click and when its window loses activation; the owner
// hears of it through OnDestroyDropDown, and the window deletes itself once
// the message that closed it has been served.
#include "platform/kit/shostwnd.h"

namespace SOUI {

class SDropDownWnd;

class ISDropDownOwner {
 public:
  virtual ~ISDropDownOwner() = default;
  virtual SWindow* GetDropDownOwner() = 0;
  virtual void OnCreateDropDown(SDropDownWnd* dropDown) = 0;
  virtual void OnDestroyDropDown(SDropDownWnd* dropDown) = 0;
};

class SDropDownWnd : public SHostWnd {
 public:
  explicit SDropDownWnd(ISDropDownOwner* owner);
  ~SDropDownWnd() override;

  // Shows the pop-up at rc (screen coordinates) over the owner's window.
  virtual HWND Create(const CRect& rc, DWORD style = WS_POPUP,
                      DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE);
  // Closes with an exit code (IDOK, IDCANCEL); the object goes away later.
  virtual void EndDropDown(int code = IDCANCEL);
  int GetExitCode() const { return exitCode_; }
  bool IsEnding() const { return ending_; }
  ISDropDownOwner* GetDropDownOwner() const { return owner_; }

  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

 protected:
  BOOL OnUnhandledKey(UINT vk) override;
  void HoldCapture();

  ISDropDownOwner* owner_;
  int exitCode_ = IDCANCEL;
  bool ending_ = false;
};

// The combo box's pop-up: keys that reach the combo while it is open are
// passed here, to the list.
class SDropDownWnd_ComboBox : public SDropDownWnd {
 public:
  using SDropDownWnd::SDropDownWnd;
  // A key from the combo's window; true when the pop-up used it.
  BOOL ForwardKey(UINT msg, WPARAM wParam, LPARAM lParam);
};

}  // namespace SOUI
