/*
 * Runs a pop-up window from its showing to its delayed deletion. Create makes the window, lets the
 * owner fill it, lays it out, shows it without activation and takes the mouse capture. Clicks
 * outside, loss of activation, Escape and Return all end in EndDropDown, which hides the window,
 * tells the owner once and queues the object for deletion. The ending_ flag guards the time
 * between closing and deletion.
 */
#include "platform/kit/sdropdown_wnd.h"

#include <vector>

namespace SOUI {

namespace {

// Deletes closed pop-ups from the message loop, outside their own handlers.
class DeferredDeleter : public IMessageTarget {
 public:
  static void Post(SDropDownWnd* wnd) {
    static DeferredDeleter deleter;
    if (!IsWindow(deleter.hwnd_)) deleter.hwnd_ = CreateMessageWindow(&deleter);
    // The closing call often comes from one of the pop-up's own handlers, so the delete waits for
    // a later message; if posting fails it happens here.
    if (!PostMessageWithDeleter(deleter.hwnd_, WM_USER, 0, reinterpret_cast<LPARAM>(wnd), [wnd] { delete wnd; })) delete wnd;
  }
  LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM, LPARAM lParam) override {
    if (msg == WM_USER) delete reinterpret_cast<SDropDownWnd*>(lParam);
    return 0;
  }

 private:
  HWND hwnd_ = nullptr;
};

bool IsButtonDown(UINT msg) { return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN; }

}  // namespace

SDropDownWnd::SDropDownWnd(ISDropDownOwner* owner) : SHostWnd(nullptr), owner_(owner) {}

SDropDownWnd::~SDropDownWnd() {
  if (m_hWnd) SHostWnd::DestroyWindow();
}

HWND SDropDownWnd::Create(const CRect& rc, DWORD style, DWORD exStyle) {
  SWindow* ownerWnd = owner_ ? owner_->GetDropDownOwner() : nullptr;
  HWND ownerHwnd = ownerWnd ? ownerWnd->GetHostHwnd() : nullptr;
  if (!SHostWnd::Create(ownerHwnd, style, exStyle, rc.left, rc.top, std::max(1, rc.Width()), std::max(1, rc.Height())))
    return nullptr;
  root_->SetAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
  // The pop-up is drawn at its owner's scale (texts, frame and rows alike).
  if (ownerWnd && ownerWnd->GetScale() != 100) root_->SSendMessage(UM_SETSCALE, ownerWnd->GetScale());
  // The owner puts its content in before the layout and the showing, so the window first appears
  // filled.
  if (owner_) owner_->OnCreateDropDown(this);
  UpdateLayoutNow();
  ShowWindow(SW_SHOWNOACTIVATE);
  HoldCapture();
  return m_hWnd;
}

void SDropDownWnd::HoldCapture() {
  if (!ending_ && native_ && !GetCapture()) native_->SetCapture(true);
}

void SDropDownWnd::EndDropDown(int code) {
  if (ending_ || !m_hWnd) return;
  // Set before the capture is released and the window hidden, since either can send messages that
  // lead back here.
  ending_ = true;
  exitCode_ = code;
  if (native_) native_->SetCapture(false);
  ShowWindow(SW_HIDE);
  if (owner_) owner_->OnDestroyDropDown(this);
  // Cleared once the owner has been told, so the owner may be gone before the queued delete runs.
  owner_ = nullptr;
  DeferredDeleter::Post(this);
}

BOOL SDropDownWnd::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD msgMapID) {
  if (ending_ && (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST)) return TRUE;
  if (IsButtonDown(msg)) {
    // The capture brings clicks anywhere; one outside the pop-up closes it.
    CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // Captured clicks left of or above the window have negative coordinates, such as x = -5, which
    // the signed macros keep.
    if (!GetClientRect().PtInRect(pt)) {
      EndDropDown(IDCANCEL);
      return TRUE;
    }
  }
  if (msg == WM_ACTIVATE && LOWORD(wParam) == 0) {
    EndDropDown(IDCANCEL);
    return TRUE;
  }
  BOOL handled = SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
  // A handler may have released the capture during the message; without taking it back, outside
  // clicks would no longer arrive.
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) HoldCapture();
  return handled;
}

BOOL SDropDownWnd::OnUnhandledKey(UINT vk) {
  if (vk == VK_ESCAPE) {
    EndDropDown(IDCANCEL);
    return TRUE;
  }
  if (vk == VK_RETURN) {
    EndDropDown(IDOK);
    return TRUE;
  }
  return FALSE;
}

BOOL SDropDownWnd_ComboBox::ForwardKey(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd || ending_) return FALSE;
  ::SendMessage(m_hWnd, msg, wParam, lParam);
  // TRUE means the key was sent, whatever the list did with it.
  return TRUE;
}

}  // namespace SOUI
