#pragma once
// Inside the message layer: hands one message to its window through the
// innermost loop's filters. Shared by the queue and the timers.
#include <glib.h>

#include "platform/os/win_types.h"

namespace os_detail {
GMainContext* UiMainContext();
// False when the window no longer exists.
bool DeliverToWindow(MSG& msg);
void OnWindowDestroyed(HWND hwnd);  // timers hook
}  // namespace os_detail
