#pragma once
// Win32-style calls on window handles, answered by the kit's host windows and
// back-end, for code written against them. A handle that is no host window
// gives FALSE / nothing.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/kit/kit_types.h"
#include "platform/os/window_messages.h"

namespace SOUI {

BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
// Whether other windows cover all of it (as the display last told).
BOOL IsWindowObscured(HWND hwnd);
// Paints what was invalidated now (SHostWnd::UpdateWindow).
BOOL UpdateWindow(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, RECT* rc);
BOOL GetClientRect(HWND hwnd, RECT* rc);
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
BOOL SetWindowText(HWND hwnd, const wchar_t* text);
int GetWindowText(HWND hwnd, wchar_t* buf, int size);
// The desktop: a handle that is never a host window.
HWND GetDesktopWindow();
// Activation and focus follow the kit's own record: the last window raised
// or activated (no window manager decides in offscreen mode).
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND GetFocus();
HWND SetFocus(HWND hwnd);
// The thread that created a host window (and this process's id into *processId);
// 0 for a handle that is no host window.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
// All host windows of this process share one input state (the kit's activation
// and key record above), so attaching one thread's input to another's changes
// nothing: TRUE when both are distinct live threads of this process, FALSE otherwise.
BOOL AttachThreadInput(DWORD attachThread, DWORD toThread, BOOL attach);
// The owner window (GWLP_HWNDPARENT).
HWND GetOwnerWindow(HWND hwnd);
void SetOwnerWindow(HWND hwnd, HWND owner);
// A host window by class name (the application's) and title; either may be null.
HWND FindWindowW(const wchar_t* className, const wchar_t* title);
BOOL GetCursorPos(POINT* pt);
// Milliseconds on the timers' clock: monotonic, or the virtual clock in tests.
std::uint64_t GetTickCount64();
// Pressed (high bit set, a negative value) for Ctrl, Shift, Alt and Super
// (VK_LWIN or VK_RWIN, one state for both) as the hosts last saw them.
short GetKeyState(int vk);
void SetKitKeyState(UINT vk, bool down);

// A plain message box. Without a hook (tests script one; a back-end with a
// display shows a dialog) the text goes to the debug output and IDOK returns.
enum : UINT { MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNO = 0x4, MB_ICONERROR = 0x10, MB_ICONWARNING = 0x30 };
using MessageBoxHook = std::function<int(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);
int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

enum { SM_CXSCREEN = 0, SM_CYSCREEN = 1 };
int GetSystemMetrics(int index);
// Monitor rectangles, the primary first; the monitor holding most of rc.
std::vector<CRect> Screens();
CRect MonitorRectFromRect(const CRect& rc);
// The window's DPI as a percentage of 96 (100 offscreen).
int GetWindowDpiScale(HWND hwnd);

// The input-method calls that place its windows. A host window's input
// context is the host itself; both forms only say where the caret is (the
// input method draws no composition window of its own: the edit shows the
// composition), passed on as SHostWnd::SetImeCaretRect.
using HIMC = void*;
enum : DWORD { CFS_DEFAULT = 0x0, CFS_RECT = 0x1, CFS_POINT = 0x2, CFS_CANDIDATEPOS = 0x40, CFS_EXCLUDE = 0x80 };
struct COMPOSITIONFORM {
  DWORD dwStyle = 0;
  POINT ptCurrentPos;
  RECT rcArea;
};
struct CANDIDATEFORM {
  DWORD dwIndex = 0;
  DWORD dwStyle = 0;
  POINT ptCurrentPos;
  RECT rcArea;
};
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC imc);
// CFS_RECT and CFS_EXCLUDE give the caret as rcArea, CFS_POINT and
// CFS_CANDIDATEPOS as the point below it (client coordinates).
BOOL ImmSetCompositionWindow(HIMC imc, const COMPOSITIONFORM* form);
BOOL ImmSetCandidateWindow(HIMC imc, const CANDIDATEFORM* form);
using LONG_PTR = std::intptr_t;

// ---- Monitors (over Screens(); the handle is the monitor's place in that list, from 1)
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
struct HDC__;
using HDC = HDC__*;
enum : DWORD { MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1, MONITOR_DEFAULTTONEAREST = 2 };
enum : DWORD { MONITORINFOF_PRIMARY = 1 };
struct MONITORINFO {
  DWORD cbSize = sizeof(MONITORINFO);
  RECT rcMonitor;
  RECT rcWork;  // without panels and docks
  DWORD dwFlags = 0;
};
// The monitor sharing most area with rc; without any shared area `flags` decides
// (null, the primary, or the nearest by distance).
HMONITOR MonitorFromRect(const RECT* rc, DWORD flags);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
// By the window's rectangle; the desktop's monitor is the primary one.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
// Calls proc for each monitor meeting `clip` (all when null), primary first,
// until it returns FALSE. The device context is always null here.
using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC dc, RECT* rcMonitor, LPARAM data);
BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data);

// ---- Window styles and placement
// GWL_STYLE and GWL_EXSTYLE answer the host's styles with its state
// (WS_VISIBLE, WS_DISABLED, WS_MINIMIZE, WS_MAXIMIZE; WS_EX_LAYERED for a
// translucent host, WS_EX_TOOLWINDOW for a tool window); GWLP_HWNDPARENT the owner.
enum : int { GWLP_HWNDPARENT = -8, GWL_STYLE = -16, GWL_EXSTYLE = -20 };
constexpr DWORD WS_MINIMIZE = 0x20000000u;
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
// Only GWLP_HWNDPARENT can be set (the owner); the old value, 0 otherwise.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);

enum : int { SW_SHOWMAXIMIZED = 3 };
struct WINDOWPLACEMENT {
  UINT length = sizeof(WINDOWPLACEMENT);
  UINT flags = 0;
  UINT showCmd = 0;  // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, SW_SHOWNORMAL or SW_HIDE
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;  // the rectangle the window has when restored
};
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);

// DWM attributes: X11 window managers animate no transitions we could turn
// off, so the call is accepted for a host window and changes nothing.
enum : DWORD { DWMWA_TRANSITIONS_FORCEDISABLED = 3 };
HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD attribute, const void* value, DWORD size);

}  // namespace SOUI
