#include "ui/controls/part_broadcast.h"

namespace SOUI {

bool BroadcastToParts(const std::vector<SWindow*>& parts, UINT msg, WPARAM wParam, LPARAM lParam) {
  // By index: a part may append parts while it handles the message.
  for (size_t i = 0; i < parts.size(); ++i) {
    SWindow* part = parts[i];
    if (!part) continue;
    BOOL handled = FALSE;
    part->SSendMessage(msg, wParam, lParam, &handled);
    if (handled) return true;
  }
  return false;
}

}  // namespace SOUI
