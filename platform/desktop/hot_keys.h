#pragma once
// Global hot keys: a key combination grabbed on the whole X11 display that
// posts WM_HOTKEY (wParam = id, lParam = MAKELPARAM(modifiers, vk)) to the
// window that registered it, whichever window has the focus.
//
// Needs GTK to be started on an X11 display. Where keys cannot be grabbed
// (no display, a Wayland session, a combination another program holds) the
// registration fails and HotKeyError() says why.
#include <string>

#include "platform/os/win_types.h"

constexpr UINT WM_HOTKEY = 0x0312;

enum : UINT { MOD_ALT = 0x1, MOD_CONTROL = 0x2, MOD_SHIFT = 0x4, MOD_WIN = 0x8, MOD_NOREPEAT = 0x4000 };

// What the display allows: no display at all (offscreen), grabs (X11), or
// none on this desktop (Wayland lets no program grab keys for the whole
// session), where nothing is tried, said or shown.
enum class HotKeySupport { NoDisplay, Grabs, NotOnThisDesktop };
HotKeySupport GlobalHotKeySupport();

// Registers (or re-registers) hot key `id` of the window. UI thread only.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk);
BOOL UnregisterHotKey(HWND hwnd, int id);

// Why the last RegisterHotKey of this process failed; "" after a success.
std::string HotKeyError();

// The combination as text, e.g. "Ctrl+F1" (for messages).
std::string HotKeyText(UINT modifiers, UINT vk);
