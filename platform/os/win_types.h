/*
 * Gives portable code the Windows names, with the numeric values Windows uses, and the helpers
 * that pack two 16-bit halves into a message parameter and take them out. The pointer-sized
 * parameter types can carry a pointer as well as such packed numbers.
 */
#pragma once
// The handful of window-system types and constants the program's code is
// written against. Handles are opaque: an HWND names a window record of the
// message layer and is never dereferenced.
#include <cstdint>

// Declared but not defined here: the pointer type stays distinct from other handles, and the
// compiler rejects a dereference.
struct HWND__;
using HWND = HWND__*;
using UINT = unsigned int;
using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using COLORREF = std::uint32_t;  // red in the lowest byte, alpha in the highest
using UINT_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The failure codes have the top bit set and so are negative as HRESULT, while S_OK and S_FALSE
// are not. A test for success is hr >= 0; comparing with S_OK alone would count S_FALSE as a
// failure.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

struct POINT { int x = 0; int y = 0; };
struct SIZE { int cx = 0; int cy = 0; };
struct RECT { int left = 0; int top = 0; int right = 0; int bottom = 0; };

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

struct SYSTEMTIME {
  // The day of the week comes before the day of the month, which matters when the members are
  // initialized by position.
  WORD wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
  WORD wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// Both halves come out unsigned: 0xFFFB is 65531 here, but -5 through GET_X_LPARAM.
inline constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr LPARAM MAKELPARAM(int lo, int hi) {
  // The masks keep a negative low half from spilling into the high one: for -5 and 10 the result
  // is 0x000AFFFB, from which GET_X_LPARAM and GET_Y_LPARAM give -5 and 10 again.
  return static_cast<LPARAM>((static_cast<std::uint32_t>(hi & 0xFFFF) << 16) | (lo & 0xFFFF));
}
// Signed 16-bit coordinates of mouse messages.
inline constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<std::int16_t>(l & 0xFFFF); }
inline constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }
// Signed, as the wheel turns both ways: a high half of 0xFF88 is -120, one notch towards the user.
inline constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<std::int16_t>((w >> 16) & 0xFFFF); }

// Window messages.
enum : UINT {
  WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
  WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_SETCURSOR = 0x0020, WM_GETMINMAXINFO = 0x0024,
  WM_COPYDATA = 0x004A, WM_NCCALCSIZE = 0x0083, WM_NCPAINT = 0x0085, WM_GETDLGCODE = 0x0087,
  // WM_KEYFIRST and WM_KEYLAST bound the keyboard range for filters. WM_KEYFIRST equals
  // WM_KEYDOWN, so one switch cannot have a case for both.
  WM_KEYDOWN = 0x0100, WM_KEYFIRST = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_KEYLAST = 0x0109,
  WM_IME_STARTCOMPOSITION = 0x010D, WM_IME_ENDCOMPOSITION = 0x010E, WM_IME_COMPOSITION = 0x010F,
  WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
  WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115,
  // The mouse range ends with WM_MOUSELAST, the same number as WM_MOUSEHWHEEL; WM_MOUSEHOVER and
  // WM_MOUSELEAVE lie outside it.
  WM_MOUSEFIRST = 0x0200, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A,
  WM_MOUSEHWHEEL = 0x020E, WM_MOUSELAST = 0x020E,
  WM_IME_CHAR = 0x0286, WM_IME_REQUEST = 0x0288, WM_MOUSEHOVER = 0x02A1, WM_MOUSELEAVE = 0x02A3,
  WM_DPICHANGED = 0x02E0, WM_DISPLAYCHANGE = 0x007E, WM_ENDSESSION = 0x0016,
  // Window classes number their private messages from here upwards.
  WM_USER = 0x0400,
};

// Virtual keys and mouse-key flags.
enum : UINT {
  // VK_MENU is the Alt key; VK_PRIOR and VK_NEXT are Page Up and Page Down.
  VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
  VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
  VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_DELETE = 0x2E, VK_LWIN = 0x5B, VK_RWIN = 0x5C,
  VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73,
  VK_PROCESSKEY = 0xE5,  // a key the input method took
};
// Single bits that combine: the left button with Shift held is 0x5.
enum : WPARAM { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };
// Windows keeps the low four bits of WM_SYSCOMMAND's wParam for itself, so it is masked with
// 0xFFF0 before comparing with these.
enum : WPARAM { SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };
enum : WPARAM { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4,
             SW_SHOW = 5, SW_MINIMIZE = 6, SW_RESTORE = 9 };
// WM_SHOWWINDOW's lParam when the window changes with what it sits in.
enum : LPARAM { SW_PARENTCLOSING = 1, SW_PARENTOPENING = 3 };
