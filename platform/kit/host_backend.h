#pragma once
// The seam between host windows and where their pixels go. A back-end makes
// one native window per host; the host keeps the window's state (geometry,
// visibility, title, enabled) and tells the native window about changes.
// The native window feeds input back as ordinary window messages to the
// host's HWND, and asks the host to paint (SHostWnd::PaintTo). The input
// method's composition goes through the host's ImeStartComposition,
// ImeComposition and ImeEndComposition (see shostwnd.h).
//
// The offscreen back-end (tests) keeps no native windows at all: a host is
// drawn into an image surface on request. A GTK back-end makes GTK windows.
#include <memory>
#include <vector>

#include "platform/kit/kit_types.h"

namespace SOUI {

class SHostWnd;
class IDirectStrip;

// Window styles the program uses.
enum : DWORD {
  WS_POPUP = 0x80000000u, WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u, WS_CLIPCHILDREN = 0x02000000u,
  WS_MAXIMIZE = 0x01000000u, WS_CAPTION = 0x00C00000u, WS_SYSMENU = 0x00080000u, WS_THICKFRAME = 0x00040000u,
  WS_MINIMIZEBOX = 0x00020000u, WS_MAXIMIZEBOX = 0x00010000u,
};
enum : DWORD {
  WS_EX_TOPMOST = 0x8u, WS_EX_TOOLWINDOW = 0x80u, WS_EX_APPWINDOW = 0x40000u, WS_EX_LAYERED = 0x80000u,
  WS_EX_NOACTIVATE = 0x08000000u,
};

class INativeWindow {
 public:
  virtual ~INativeWindow() = default;
  virtual void SetGeometry(const CRect& screenRect) = 0;
  virtual void Show(int cmd) = 0;  // SW_*
  virtual void SetTitle(const wchar_t* title) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetTopmost(bool topmost) = 0;
  virtual void Invalidate(const CRect& clientRect) = 0;
  // Moves the window's pixels in the rectangle `dx` pixels sideways,
  // dropping what leaves it; false when it cannot (nothing moved).
  virtual bool Scroll(const CRect& clientRect, int dx) { (void)clientRect; (void)dx; return false; }
  // What waits to be drawn goes to the display now, not at the loop's next
  // turn (Win32's UpdateWindow).
  virtual void PresentNow() {}
  virtual void SetCapture(bool capture) = 0;
  // Moves the window with the pointer (caption drag); false: the host moves itself.
  virtual bool BeginMoveDrag(CPoint screenPt) = 0;
  virtual void Raise() = 0;
  // The input method: where the focused edit's caret is (client
  // coordinates), so its candidate window opens there, and dropping a
  // composition in progress (focus moved on, Escape).
  virtual void SetImeCaretRect(const CRect& clientRect) { (void)clientRect; }
  virtual void CancelImeComposition() {}
  // The pointer's shape over the window, by its cursor-theme name ("pointer").
  // Nothing shows it offscreen.
  virtual void SetCursor(const char* themeName) { (void)themeName; }
  // Whether the window tells its host of its first picture
  // (SHostWnd::OnNativeFirstPaint); nothing is painted offscreen.
  virtual bool ReportsFirstPaint() const { return false; }
  // Whether the window has a taskbar entry (the desktop's task list).
  virtual void SetTaskbarEntry(bool shown) { (void)shown; }
  // A strip of the window that a worker thread may keep up to date on the
  // display itself (direct_strip.h); null where the window lends none.
  virtual std::shared_ptr<IDirectStrip> OpenStrip() { return nullptr; }
};

class IWindowBackend {
 public:
  virtual ~IWindowBackend() = default;
  virtual std::unique_ptr<INativeWindow> CreateNativeWindow(SHostWnd* host, HWND owner, DWORD style, DWORD exStyle,
                                                            const CRect& screenRect) = 0;
  // Monitor rectangles, the primary first.
  virtual std::vector<CRect> Screens() = 0;
  // The same monitors without panels and docks (the monitors themselves when unknown).
  virtual std::vector<CRect> WorkAreas() { return Screens(); }
  virtual CPoint GetCursorPos() = 0;
  // True for the offscreen back-end: nothing reaches a display.
  virtual bool IsOffscreen() const = 0;
  // The screen's DPI as a percentage of 96.
  virtual int GetDpiScale() = 0;
};

// The test back-end: native windows are records; screens and the pointer are scripted.
class OffscreenBackend : public IWindowBackend {
 public:
  std::unique_ptr<INativeWindow> CreateNativeWindow(SHostWnd* host, HWND owner, DWORD style, DWORD exStyle,
                                                    const CRect& screenRect) override;
  std::vector<CRect> Screens() override { return screens_; }
  CPoint GetCursorPos() override { return cursor_; }
  bool IsOffscreen() const override { return true; }
  int GetDpiScale() override { return dpiScale_; }

  std::vector<CRect> WorkAreas() override { return workAreas_.empty() ? screens_ : workAreas_; }
  void SetScreens(std::vector<CRect> screens) { screens_ = std::move(screens); }
  void SetWorkAreas(std::vector<CRect> areas) { workAreas_ = std::move(areas); }
  void SetCursorPos(CPoint pt) { cursor_ = pt; }
  void SetDpiScale(int scale) { dpiScale_ = scale; }

 private:
  std::vector<CRect> screens_{CRect(0, 0, 1920, 1080)};
  std::vector<CRect> workAreas_;
  CPoint cursor_;
  int dpiScale_ = 100;
};

}  // namespace SOUI
