#pragma once
// Which GTK window shows a window handle, so that desktop dialogs (the file
// chooser) can stay above their owner. The window back-end fills it in.
#include "platform/os/win_types.h"

typedef struct _GtkWindow GtkWindow;

void SetNativeToplevel(HWND hwnd, GtkWindow* window);  // null removes it
GtkWindow* GetNativeToplevel(HWND hwnd);  // null when the handle shows no GTK window
