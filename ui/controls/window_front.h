#pragma once
// Bringing one of the program's windows to the front (UI thread).
#include "platform/os/win_types.h"

// Activates and focuses the window, restores it when minimised, shows it,
// raises it over the other windows without leaving it topmost, and makes it
// the foreground window. False when the handle is no window of the program.
bool BringWindowToFront(HWND hwnd);

// Shows the window, restores it when minimised and makes it the foreground
// window; when the current foreground window belongs to another thread, that
// thread's input is attached to ours for the switch.
void ForceForegroundWindow(HWND hwnd);
