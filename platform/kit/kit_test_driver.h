#pragma once
// Drives kit windows from tests (offscreen back-end): finds controls by name
// in the open windows (modal ones included), clicks them, types into them,
// reads their text and state, moves the virtual clock and saves screenshots.
//
// A modal dialog runs its own loop inside DoModal, so a test acts on it from
// WhenShown: the action runs inside that loop once the dialog is shown.
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/shostwnd.h"

namespace SOUI {

class SKitTestDriver : public IMessageTarget {
 public:
  // Switches the timers to the virtual clock for the driver's life.
  SKitTestDriver();
  ~SKitTestDriver() override;

  // The newest visible host (the top of the window stack), or null.
  SHostWnd* TopHost() const;
  SHostWnd* FindHost(const wchar_t* layoutName) const;
  // Searched in the visible hosts, newest first.
  SWindow* Find(const wchar_t* name) const;
  SWindow* Find(SHostWnd* host, const wchar_t* name) const;

  bool Click(const wchar_t* name) { return Click(Find(name)); }
  bool Click(SWindow* w);
  bool DoubleClick(SWindow* w);
  bool ClickAt(SHostWnd* host, CPoint pt);
  bool MoveMouse(SHostWnd* host, CPoint pt);
  bool Drag(SHostWnd* host, CPoint from, CPoint to);
  bool Wheel(SWindow* w, int delta);
  // WM_KEYDOWN + WM_KEYUP to the top host that takes activation (the
  // focused element first).
  bool KeyPress(UINT vk);
  // Focuses the element and sends WM_CHAR for each character.
  bool TypeText(const wchar_t* name, const wchar_t* text);
  // What an input method does on the top host (to its focused element):
  // Compose shows a composition with its caret (-1: at its end), opening one
  // when none is open; CommitComposition commits text as characters, then
  // empties and ends the composition, in the order GTK's input methods use.
  bool Compose(const wchar_t* text, int cursor = -1);
  bool CommitComposition(const wchar_t* text);

  SStringW GetText(const wchar_t* name) const;
  DWORD GetState(const wchar_t* name) const;
  bool IsChecked(const wchar_t* name) const { return (GetState(name) & WndState_Check) != 0; }

  void AdvanceTime(std::int64_t ms);
  void Pump();
  bool Screenshot(SHostWnd* host, const std::string& pngPath);

  // Runs `action` (once) inside the loop of the next window shown with this
  // layout name (any window when empty).
  void WhenShown(const wchar_t* layoutName, std::function<void(SHostWnd*)> action);
  // Runs `action` on the UI loop as soon as it serves messages.
  void Post(std::function<void()> action);

  LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  CPoint Center(SWindow* w) const;
  struct Waiter {
    SStringW layout;
    std::function<void(SHostWnd*)> action;
  };
  std::vector<Waiter> waiters_;
  HWND hwnd_ = nullptr;
  HWND composing_ = nullptr;  // the host with an open composition
};

}  // namespace SOUI
