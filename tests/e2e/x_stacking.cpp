#include "tests/e2e/x_stacking.h"

#include <X11/Xlib.h>

bool StackedAbove(const std::string& upper, const std::string& lower) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  int up = -1, low = -1;
  const unsigned long upperId = std::stoul(upper), lowerId = std::stoul(lower);
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {  // bottom to top
      if (children[i] == upperId) up = static_cast<int>(i);
      if (children[i] == lowerId) low = static_cast<int>(i);
    }
    XFree(children);
  }
  XCloseDisplay(d);
  return up >= 0 && low >= 0 && up > low;
}
