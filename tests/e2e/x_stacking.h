#pragma once
// The X server's stacking order of top-level windows (Xlib's names clash
// with GoogleTest's, so they stay in their own file).
#include <string>

// Whether window `upper` is stacked above `lower` (ids as xdotool prints
// them), both children of the root window of $DISPLAY.
bool StackedAbove(const std::string& upper, const std::string& lower);
