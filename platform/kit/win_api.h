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
// Pressed (high bit set, a negative value) for Ctrl, Shift and Alt as the
// hosts last saw them.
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

}  // namespace SOUI
