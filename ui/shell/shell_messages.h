#pragma once
// Window messages and command ids shared by the main window, the floating
// ball, the tray icon and the settings dialog.
#include "app/device_list_watch.h"  // WM_DEVICE_LIST
#include "platform/os/win_types.h"

// The floating ball asks the main window to act; wParam one of FlowCommand, lParam 0.
constexpr UINT WM_FLOW_COMMAND = 1032;
enum FlowCommand : WPARAM {
  FLOW_CMD_STOP = 0,
  FLOW_CMD_START_PAUSE = 1,  // start, or pause and resume a running recording
  FLOW_CMD_EXIT = 2,
  FLOW_CMD_HIDE_FLOW = 3,
};

// Menu commands of the tray menu, the floating ball's menu and the main dialog.
constexpr UINT ID_CMD_SHOW_MAIN = 42;
constexpr UINT ID_CMD_EXIT = 43;
constexpr UINT ID_CMD_SHOW_FLOW = 44;
constexpr UINT ID_CMD_HIDE_FLOW = 45;

// The tray icon's callback message; lParam the mouse message.
constexpr UINT WM_TRAY_NOTIFY = 2135;
