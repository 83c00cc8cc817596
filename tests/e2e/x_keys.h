#pragma once
// Key grabs on the X server of $DISPLAY (Xlib's names clash with
// GoogleTest's, so they stay in their own file).
#include <string>

// Whether some client holds a grab of that key (a keysym name such as
// "Escape") without modifiers on the root window: a grab of this process's
// own is then refused.
bool KeyGrabbedOnRoot(const std::string& keysym);
