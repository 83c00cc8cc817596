#pragma once
// Window messages a host hands on to its part windows (the caption and
// bottom bars and other parts that give a host its behaviour).
#include <vector>

#include "platform/kit/swindow.h"

namespace SOUI {

// Sends the message to each part in order until one marks it handled; true
// when one did. The parts' results are not kept.
bool BroadcastToParts(const std::vector<SWindow*>& parts, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace SOUI
