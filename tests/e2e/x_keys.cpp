/*
 * Finds out whether a key is taken by trying to grab it and letting an error handler note the
 * refusal.
 */
#include "tests/e2e/x_keys.h"

#include <X11/Xlib.h>

namespace {

bool g_refused = false;

int NoteRefusal(Display*, XErrorEvent* e) {
  if (e->error_code == BadAccess) g_refused = true;
  return 0;
}

}  // namespace

bool KeyGrabbedOnRoot(const std::string& keysym) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym.c_str()));
  g_refused = false;
  XErrorHandler old = XSetErrorHandler(NoteRefusal);
  XGrabKey(d, code, 0, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
  // Xlib buffers requests, so this round trip is what brings a BadAccess to the handler before the
  // flag is read.
  XSync(d, False);
  const bool refused = g_refused;
  if (!refused) XUngrabKey(d, code, 0, DefaultRootWindow(d));
  XSync(d, False);
  XSetErrorHandler(old);
  XCloseDisplay(d);
  return refused;
}
