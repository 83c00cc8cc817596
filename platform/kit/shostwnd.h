#pragma once
// A host window: a window-message target (HWND) whose content is a tree of
// elements built from a layout ("LAYOUT:dlg_main"). The layout's root is
//
//   <SOUI title="..." width="400" height="300" minsize="300,200" resizable="0"
//         translucent="1" toolWindow="1" appWnd="0" trCtx="...">
//     <root colorBkgnd="#FFFFFF"> ...elements... </root>
//   </SOUI>
//
// Messages go first to ProcessWindowMessage (the program's map, which chains
// to this class's map), then to the default handling. Input arrives as
// window messages in client coordinates, from a back-end or injected by tests.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <pugixml.hpp>

#include "platform/kit/host_backend.h"
#include "platform/kit/kit_cursor.h"
#include "platform/kit/msg_map.h"
#include "platform/kit/swindow.h"
#include "platform/os/window_messages.h"
#include "platform/os/window_timers.h"

namespace SOUI {

class SHostWnd;

// The root element of a host.
class SRootWindow : public SWindow {
  DEF_SOBJECT(SWindow, L"root")
 public:
  explicit SRootWindow(SHostWnd* host) : host_(host) {}
  SHostWnd* GetHost() const { return host_; }
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  SHostWnd* host_;
};

// The tooltip slot of a host; the program may replace the kit's tooltip.
// The host tells it which element's tip applies (UpdateTip, keyed by the
// element) and relays the mouse messages (RelayEvent); see stooltip.h.
struct TIPID {
  DWORD dwHi = 0;   // the element
  DWORD dwLow = 0;  // a part of it
};
class IToolTip : public IMessageFilter {
 public:
  ~IToolTip() override = default;
  BOOL PreTranslateMessage(MSG* msg) override { (void)msg; return FALSE; }
  virtual void UpdateTip(const TIPID& id, const CRect& rc, const wchar_t* text, int scale) {
    (void)id; (void)rc; (void)text; (void)scale;
  }
  virtual void ClearTip() {}
  virtual void RelayEvent(const MSG* msg) { (void)msg; }
};

enum : UINT {
  UM_HOST_RELAYOUT = 0xBF00,
  // Posted to a host from any thread for one of its elements: wParam the
  // element's SWND, lParam the message it is then sent on the UI thread
  // (without parameters). Dropped when the element is gone meanwhile.
  UM_POST_TO_ELEMENT = 0xBF01,
  // Runs what waited for the host's first picture (RunAfterFirstPaint).
  UM_AFTER_FIRST_PAINT = 0xBF02,
};
// What a WM_IME_COMPOSITION says changed (its lParam).
enum : LPARAM { GCS_COMPSTR = 0x0008, GCS_CURSORPOS = 0x0080 };
// The host timer that drives the timeline handlers.
constexpr UINT_PTR TIMER_HOST_TIMELINE = 0x7FFFFF01;

// SetWindowPos flags.
enum : UINT {
  SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8, SWP_NOACTIVATE = 0x10,
  SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80, SWP_NOOWNERZORDER = 0x200, SWP_NOSENDCHANGING = 0x400,
};
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))

class SHostWnd : public IMessageTarget, public ISwndContainer, public IAcceleratorMgr {
 public:
  explicit SHostWnd(const wchar_t* layoutName = nullptr);
  ~SHostWnd() override;
  SHostWnd(const SHostWnd&) = delete;
  SHostWnd& operator=(const SHostWnd&) = delete;

  static SHostWnd* FromHwnd(HWND hwnd);
  // Open host windows, oldest first.
  static std::vector<SHostWnd*> AllHosts();
  // Timer `id` of element `swnd` of `host`, set from any thread (the WM_TIMER
  // arrives on the UI thread, as for SWindow::SetTimer); the element kills it
  // itself there. One whose element is gone is killed when it fires.
  static BOOL SetSwndTimerFromAnyThread(HWND host, SWND swnd, char id, UINT elapseMs);

  // Creates the window and its element tree from the layout. A zero size
  // takes the layout's size. Null when the layout cannot be loaded.
  HWND Create(HWND owner, DWORD style, DWORD exStyle, int x, int y, int cx, int cy);
  HWND Create(HWND owner, int x = 0, int y = 0, int cx = 0, int cy = 0) {
    return Create(owner, WS_POPUP | WS_CLIPCHILDREN, 0, x, y, cx, cy);
  }
  BOOL DestroyWindow();

  HWND m_hWnd = nullptr;
  IToolTip* m_pTipCtrl = nullptr;  // not owned by the kit once replaced

  const SStringW& GetLayoutName() const { return layoutName_; }
  // The "name" of the layout's <SOUI> element.
  const SStringW& GetHostName() const { return hostName_; }
  SRootWindow* GetRoot() const { return root_; }
  SWindow* FindChildByName(const wchar_t* name) const { return root_ ? root_->FindChildByName(name) : nullptr; }
  template <class T>
  T* FindChildByName2(const wchar_t* name) const { return root_ ? root_->FindChildByName2<T>(name) : nullptr; }

  // The <SOUI> node of the layout.
  virtual BOOL InitFromXml(pugi::xml_node root);
  // The message map; true when handled. Derived maps chain here.
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD msgMapID = 0);
  // Events that bubbled out of the element tree; true when handled.
  virtual BOOL OnEvent(EventArgs* evt) { (void)evt; return FALSE; }
  void SetMsgHandled(BOOL handled) { msgHandled_ = handled; }
  BOOL IsMsgHandled() const { return msgHandled_; }

  // ---- the window
  BOOL ShowWindow(int cmd);
  BOOL IsWindowVisible() const { return visible_; }
  BOOL IsIconic() const { return iconic_; }
  // Whether other windows cover all of the window: nothing drawn on it is
  // seen, and the display asks for what it shows once it is uncovered.
  BOOL IsObscured() const { return obscured_; }
  // What was invalidated is painted and sent to the display now, in this
  // turn of the loop (Win32's UpdateWindow); a layout still to be done waits
  // for its turn, and the paint with it.
  void UpdateWindow();
  BOOL IsZoomed() const { return zoomed_; }
  BOOL EnableWindow(BOOL enable);
  BOOL IsWindowEnabled() const { return enabled_; }
  BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
  BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
  BOOL GetWindowRect(RECT* rc) const;
  CRect GetWindowRect() const { return windowRect_; }
  // The rectangle the window has when restored (differs while maximised).
  CRect GetNormalRect() const { return zoomed_ ? restoreRect_ : windowRect_; }
  BOOL GetClientRect(RECT* rc) const;
  CRect GetClientRect() const { return CRect(0, 0, windowRect_.Width(), windowRect_.Height()); }
  BOOL ClientToScreen(POINT* pt) const;
  BOOL ScreenToClient(POINT* pt) const;
  // Centres on `parent` (or the owner, or the primary screen).
  BOOL CenterWindow(HWND parent = nullptr);
  BOOL SetWindowText(const wchar_t* text);
  SStringW GetWindowText() const { return title_; }
  HWND GetOwner() const { return owner_; }
  // The newest visible, enabled window that this one owns, directly or
  // through others (a modal dialog over its shade): where the keys belong
  // while this one is disabled. Null when there is none.
  SHostWnd* GetEnabledPopup() const;
  // The thread that created the window (its messages are served there).
  DWORD GetThreadId() const { return threadId_; }
  void SetOwner(HWND owner) { owner_ = owner; }
  DWORD GetStyle() const { return style_; }
  DWORD GetExStyle() const { return exStyle_; }
  bool IsTopmost() const { return (exStyle_ & WS_EX_TOPMOST) != 0; }
  bool IsTranslucent() const { return translucent_; }
  bool IsResizable() const { return resizable_; }
  bool IsToolWindow() const { return toolWindow_; }
  bool IsAppWindow() const { return appWnd_; }
  // Adds or removes the window's taskbar entry at run time (the layout's
  // "appWnd" decides at creation); tool windows never have one.
  void SetAppWindow(bool shown);
  // "minsize" in pixels at `scale` (the current scale when 0).
  CSize GetMinSize(int scale = 0) const;

  // Whether the window keeps to the work area of the monitor it is on: the
  // layout's "keepOnScreen", on unless the window is a tool window made by
  // the kit (drop-downs, menus, tool tips place themselves).
  bool KeepsOnScreen() const { return keepOnScreen_; }
  // Puts all of the window on the work area of its monitor (work_area_fit.h):
  // a window larger than that area is drawn at a smaller scale. Done by
  // itself when the window is shown, and when it is centred while shown.
  void KeepOnWorkArea();

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return ::SendMessage(m_hWnd, msg, wParam, lParam); }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return ::PostMessage(m_hWnd, msg, wParam, lParam); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) { return ::SetTimer(m_hWnd, id, elapseMs); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

  // ---- painting
  void UpdateLayoutNow();
  // Paints the tree (laid out first when needed) into rt, window coordinates.
  void PaintTo(IRenderTarget* rt, const CRect& dirty);
  // Where painting `dirty` starts: the deepest element that covers it with
  // its own opaque background and has nothing drawn over it there, so that
  // what lies below it need not be painted; else the root.
  SWindow* PaintFrom(const CRect& dirty) const;
  // A new bitmap of the whole client area (new reference).
  SBitmap* Snapshot();
  bool SaveScreenshot(const std::string& pngPath);
  CRect TakeDirtyRect();
  // Runs `work` once on the UI thread, from the message loop, after the
  // window's first picture went to the screen: what the first picture does
  // not need waits there instead of delaying it. Where nothing paints (the
  // offscreen back-end), or once the first picture is out, `work` runs on
  // the loop's next turn. Pieces of work run in the order given; none runs
  // once the window is destroyed.
  void RunAfterFirstPaint(std::function<void()> work);
  // The back-end: the window's first picture is drawn and on its way.
  void OnNativeFirstPaint();
  // The back-end: other windows now cover all of the window, or no longer do.
  void OnNativeObscured(bool obscured) { obscured_ = obscured; }
  bool HasPainted() const { return firstPainted_; }

  // ---- ISwndContainer
  HWND GetHostHwnd() override { return m_hWnd; }
  void OnSwndInvalidate(const CRect& rc) override;
  bool ScrollSwndPixels(const CRect& rc, int dx) override;
  void OnSwndRelayout() override;
  SWindow* GetFocus() override { return SWindow::GetWindowFromSwnd(focus_); }
  void OnSetSwndFocus(SWindow* swnd) override;
  SWindow* GetCapture() override { return SWindow::GetWindowFromSwnd(capture_); }
  SWindow* OnSetSwndCapture(SWindow* swnd) override;
  BOOL OnReleaseSwndCapture() override;
  SWindow* GetHover() override { return SWindow::GetWindowFromSwnd(hover_); }
  BOOL OnFireEvent(EventArgs& evt) override { return OnEvent(&evt); }
  int GetScale() override { return scale_; }
  SMessageLoop* GetMsgLoop() override;
  BOOL SetSwndTimer(SWindow* swnd, char id, UINT elapseMs) override;
  void KillSwndTimer(SWindow* swnd, char id) override;
  void OnSwndDestroyed(SWindow* swnd) override;

  IAcceleratorMgr* GetAcceleratorMgr() override { return this; }
  bool ShowsFocusCues() override { return focusCues_; }
  bool RegisterTimelineHandler(ITimelineHandler* handler) override;
  bool UnregisterTimelineHandler(ITimelineHandler* handler) override;

  // ---- IAcceleratorMgr
  void RegisterAccelerator(const CAccelerator& accel, IAcceleratorTarget* target) override;
  void UnregisterAccelerator(const CAccelerator& accel, IAcceleratorTarget* target) override;
  void UnregisterAccelerators(IAcceleratorTarget* target) override;

  // ---- input method
  // As with Win32's input context, the composition (the text the input
  // method is building, not yet the edit's) is kept by the window; the
  // back-end reports it here, and WM_IME_STARTCOMPOSITION,
  // WM_IME_COMPOSITION (lParam GCS_COMPSTR | GCS_CURSORPOS) and
  // WM_IME_ENDCOMPOSITION are posted, which the host hands to the focused
  // element. That element reads the composition from the host when it
  // handles them. Committed text arrives as WM_CHAR.
  void ImeStartComposition();
  void ImeComposition(const SStringW& text, int cursor);
  void ImeEndComposition();
  const SStringW& GetImeCompositionText() const { return imeText_; }
  int GetImeCompositionCursor() const { return imeCursor_; }  // characters into the text
  // The focused element's caret (client coordinates): the input method's
  // candidate window opens beside it. Passed on only when it changed.
  void SetImeCaretRect(const CRect& rc);
  CRect GetImeCaretRect() const { return imeCaret_; }
  // Drops the composition in progress (nothing of it is committed).
  void CancelImeComposition();

  INativeWindow* GetNativeWindow() const { return native_.get(); }
  // The cursor shown over the window since the last mouse move.
  HCURSOR GetShownCursor() const { return shownCursor_; }
  // The back-end tells the host that the user moved or sized the window.
  void OnNativeGeometry(const CRect& screenRect) { ApplyGeometry(screenRect, true); }
  bool relayoutPendingForTests() const { return relayoutPending_; }

 protected:
  friend class SRootWindow;
  LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The default handling after the map: WM_CLOSE destroys the window.
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual int OnCreate(void* createStruct);
  virtual void OnDestroy();
  void OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnKeyEvent(UINT msg, WPARAM wParam, LPARAM lParam);
  // A key the focused element did not take; true when used.
  virtual BOOL OnUnhandledKey(UINT vk) { (void)vk; return FALSE; }
  void OnSysCommand(UINT cmd);
  // Tab and Shift+Tab: the next focusable element in tree order.
  void MoveFocus(bool forward);
  void UpdateHover(CPoint pt);
  // Asks the element under the mouse (or the captured one) and its parents
  // for the cursor (WM_SETCURSOR); the arrow when none sets one.
  void UpdateCursor(CPoint pt);
  void ApplyGeometry(const CRect& rc, bool sendSize);

  // The attributes of the layout's own element (<SOUI title=... size=...>).
  class LayoutAttrs;

  SStringW layoutName_;
  SStringW hostName_;
  SRootWindow* root_ = nullptr;
  std::unique_ptr<INativeWindow> native_;
  HWND owner_ = nullptr;
  DWORD threadId_ = 0;
  DWORD style_ = 0, exStyle_ = 0;
  CRect windowRect_;
  CRect restoreRect_;
  SStringW title_;
  SLayoutSize layoutSize_[2] = {{0.f, LayoutUnit::px}, {0.f, LayoutUnit::px}};
  SLayoutSize minSize_[2] = {{0.f, LayoutUnit::px}, {0.f, LayoutUnit::px}};
  bool visible_ = false, iconic_ = false, zoomed_ = false, enabled_ = true, obscured_ = false;
  bool translucent_ = false, resizable_ = false, toolWindow_ = false, appWnd_ = true;
  bool keepOnScreen_ = true;
  bool focusCues_ = false;  // the keyboard moved about the window since its last click
  void SetFocusCues(bool shown);
  int scale_ = 100;
  SWND focus_ = 0, capture_ = 0, hover_ = 0;
  std::map<SWND, std::set<int>> elementTimers_;
  bool relayoutPending_ = false;
  CRect dirty_;
  BOOL msgHandled_ = TRUE;
  bool destroying_ = false;
  SStringW imeText_;
  int imeCursor_ = 0;
  CRect imeCaret_;
  HCURSOR shownCursor_ = nullptr;
  bool firstPainted_ = false;
  bool afterPaintPosted_ = false;
  std::vector<std::function<void()>> afterFirstPaint_;
  void PostAfterFirstPaint();
  std::map<CAccelerator, std::vector<IAcceleratorTarget*>> accels_;
  std::vector<ITimelineHandler*> timeline_;
  // Element trees of destroyed windows wait here until no handler of this
  // host runs any more (a click handler may destroy its own window).
  int dispatchDepth_ = 0;
  std::vector<SRootWindow*> deadRoots_;
  void ReapRoots();
};

}  // namespace SOUI
