/*
 * Answers questions about window stacking over Xlib connections of its own. Both StackedAbove and
 * RestackWatch::Saw first climb from the given id to the root's direct child, since that is what
 * the server stacks and reports on. One then compares positions in the root's child list, the
 * other reads queued ConfigureNotify events.
 */
#include "tests/e2e/x_stacking.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace {

// A window that went meanwhile is no failure of the test's process.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The root's child that holds `w` (itself, or the window manager's frame).
Window TopLevelOf(Display* d, Window w) {
  const Window rootWindow = DefaultRootWindow(d);
  for (int depth = 0; depth < 16; ++depth) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    // A framed window takes several rounds: client, then frame, whose parent is the root, so the
    // frame is returned.
    if (parent == rootWindow || parent == 0) return w;
    w = parent;
  }
  return 0;
}

}  // namespace

bool StackedAbove(const std::string& upper, const std::string& lower) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XErrorHandler old = XSetErrorHandler(IgnoreError);
  const Window upperTop = TopLevelOf(d, std::stoul(upper)), lowerTop = TopLevelOf(d, std::stoul(lower));
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  // An index left at -1 means the window was not among the root's children, and the answer is then
  // false.
  int up = -1, low = -1;
  if (upperTop && lowerTop && XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {  // bottom to top
      if (children[i] == upperTop) up = static_cast<int>(i);
      if (children[i] == lowerTop) low = static_cast<int>(i);
    }
    XFree(children);
  }
  // Flushes out late errors while the ignoring handler is still installed.
  XSync(d, False);
  XSetErrorHandler(old);
  XCloseDisplay(d);
  return up >= 0 && low >= 0 && up > low;
}

RestackWatch::RestackWatch() : display_(XOpenDisplay(nullptr)) {
  if (!display_) return;
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // The selection must be in force on the server before the constructor returns, or a restack
  // right after it could be missed.
  XSync(display_, False);
}

RestackWatch::~RestackWatch() {
  if (display_) XCloseDisplay(display_);
}

bool RestackWatch::Saw(const std::string& id, int ms) {
  if (!display_) return false;
  XErrorHandler old = XSetErrorHandler(IgnoreError);
  const Window top = TopLevelOf(display_, std::stoul(id));
  XSetErrorHandler(old);
  if (!top) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Drains Xlib's own queue before polling, because poll sees only the socket and not events
    // already read from it. Events taken here are gone for later calls.
    while (XPending(display_)) {
      XEvent ev;
      XNextEvent(display_, &ev);
      if (ev.type == ConfigureNotify && ev.xconfigure.window == top) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}
