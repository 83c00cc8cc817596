#pragma once
// A plain window without content: a message record with a window-message
// map, for helpers that only talk in messages (the tray icon's callback
// window). It is never shown; HWND_MESSAGE as the parent says so explicitly.
// OnFinalMessage runs after the window is gone and may delete the object,
// also when a handler of the window itself destroyed it.
#include "platform/kit/sstring.h"
#include "platform/os/window_messages.h"
#include "platform/os/window_timers.h"

#define HWND_MESSAGE (reinterpret_cast<HWND>(-3))

namespace SOUI {

class CSimpleWnd : public IMessageTarget {
 public:
  CSimpleWnd() = default;
  ~CSimpleWnd() override;
  CSimpleWnd(const CSimpleWnd&) = delete;
  CSimpleWnd& operator=(const CSimpleWnd&) = delete;

  // Makes the record and sends WM_CREATE (lParam = params); null when a
  // WM_CREATE handler answers -1 or the window exists already.
  HWND Create(const wchar_t* name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, HWND parent,
              void* params = nullptr);
  // Sends WM_DESTROY, drops the record (queued messages are dropped, its
  // timers stop), then OnFinalMessage.
  BOOL DestroyWindow();
  BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  const SStringW& GetWindowText() const { return name_; }
  HWND GetParent() const { return parent_; }

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return ::SendMessage(m_hWnd, msg, wParam, lParam); }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return ::PostMessage(m_hWnd, msg, wParam, lParam); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) { return ::SetTimer(m_hWnd, id, elapseMs); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

  // The message map (BEGIN_MSG_MAP_EX ... END_MSG_MAP); true when handled.
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD msgMapID = 0);
  void SetMsgHandled(BOOL handled) { msgHandled_ = handled; }
  BOOL IsMsgHandled() const { return msgHandled_; }

  HWND m_hWnd = nullptr;

 protected:
  // After the map: WM_CLOSE destroys the window; anything else answers 0.
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND hwnd) { (void)hwnd; }
  LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  SStringW name_;
  HWND parent_ = nullptr;
  BOOL msgHandled_ = TRUE;
  int dispatchDepth_ = 0;
  HWND finalPending_ = nullptr;  // destroyed inside a handler: final message waits
};

}  // namespace SOUI
