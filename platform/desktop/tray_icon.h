#pragma once
// The notification-area icon, as Shell_NotifyIconW manages it: an icon with a
// tip whose mouse clicks come to a window as its callback message (wParam =
// the icon id, lParam = WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
// WM_RBUTTONDOWN, ...).
//
// On a display, where a StatusNotifierItem tray serves (a watcher with a host
// on the session bus, as KDE, GNOME's AppIndicator extension and most Wayland
// panels have), the icon is such an item; else, on X11, a GtkStatusIcon in the
// XEmbed tray. When an XEmbed tray appears again after it went away (the
// panel restarted) every window that owns an icon is posted the registered
// message "TaskbarCreated" so that it adds its icon again; a StatusNotifierItem
// registers with its tray again by itself, with the XEmbed icon in its place
// while no such tray is there. Without a display icons are kept as records only, for
// tests (TrayIcons, ClickTrayIcon).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/win_types.h"

struct HICON__;
using HICON = HICON__*;

// An icon of 32-bit pixels in cairo's ARGB32 layout (premultiplied alpha,
// native byte order); `stride` bytes per row. Null for a bad size.
HICON CreateIconFromArgb32(int width, int height, int stride, const std::uint8_t* pixels);
// An icon from a picture file (PNG, ICO, SVG...); null when it cannot be read.
HICON LoadIconFromFile(const std::string& path);
// One icon of the pictures of `sizes` (icons that stay the caller's), as an
// icon file holds one picture in several sizes: the first gives the icon's
// own size, and a tray takes the size that suits it. Null when none is given.
HICON CreateIconFromSizes(const std::vector<HICON>& sizes);
BOOL DestroyIcon(HICON icon);
SIZE GetIconSize(HICON icon);
// Every size the icon holds, its own first.
std::vector<SIZE> GetIconSizes(HICON icon);

enum : DWORD { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
enum : UINT { NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4, NIF_STATE = 0x8, NIF_INFO = 0x10 };

struct NOTIFYICONDATAW {
  DWORD cbSize = 0;
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;
  wchar_t szTip[128] = {};
  DWORD dwState = 0;
  DWORD dwStateMask = 0;
  wchar_t szInfo[256] = {};
  UINT uVersion = 0;
  wchar_t szInfoTitle[64] = {};
  DWORD dwInfoFlags = 0;
};

// Adds, changes or removes the icon (hWnd, uID). Adding an icon that exists
// already updates it (what a re-add after "TaskbarCreated" needs).
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

// A StatusNotifierItem tray draws the icon's menu itself, so its owner opens
// no menu of its own. It is sent WM_RBUTTONDOWN when the icon goes to such a
// tray and whenever the tray is about to show the menu (a click on the icon
// comes as WM_LBUTTONDOWN, WM_LBUTTONUP as ever), and answers with
// SetTrayIconMenu; a chosen item comes to the icon's window as WM_COMMAND
// (wParam the command). True while the icon is in such a tray.
bool TrayShowsMenu(HWND hwnd, UINT id);
struct TrayMenuItem {
  UINT command = 0;
  std::wstring text;
};
// The items of that menu in order. FALSE when the icon is not a
// StatusNotifierItem.
BOOL SetTrayIconMenu(HWND hwnd, UINT id, const std::vector<TrayMenuItem>& items);

// The same number for the same name within the process (0xC000 and up).
UINT RegisterWindowMessageW(const wchar_t* name);

// ---- for tests
struct TrayIconState {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0;
  std::wstring tip;
  bool hasIcon = false;
  std::string iconName;        // the icon theme's name a StatusNotifierItem gives
  std::vector<int> iconSizes;  // the widths of the pictures it has
  bool embedded = false;        // shown in an XEmbed tray right now
  bool statusNotifier = false;  // shown in a StatusNotifierItem tray right now
};
std::vector<TrayIconState> TrayIcons();
// Posts the callback message of the icon as a click would; false when no such icon.
bool ClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage);
