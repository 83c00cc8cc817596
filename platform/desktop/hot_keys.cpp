/*
 * Turns key combinations into passive grabs on the X11 root window and reports their presses as
 * posted WM_HOTKEY messages. RegisterHotKey translates the virtual key to a keysym and then to a
 * keycode, takes the grab and records it in a table; a GDK filter compares incoming key events
 * with that table. UnregisterHotKey releases the grab and drops the record. The table has no lock
 * and belongs to the UI thread, while the error text has its own mutex and can be read from other
 * threads.
 */
#include "platform/desktop/hot_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/os/debug_output.h"
#include "platform/os/window_messages.h"

namespace {

// One registration. The keycode and mask are kept as sent to the X server, because the filter
// matches on them and the release must name the same ones.
struct Grab {
  HWND hwnd = nullptr;
  int id = 0;
  UINT modifiers = 0;
  UINT vk = 0;
  unsigned keycode = 0;
  unsigned mask = 0;
  bool down = false;
};

struct HotKeys {
  std::mutex mu;  // guards the error text; the grabs live on the UI thread
  std::map<std::pair<std::uintptr_t, int>, Grab> grabs;
  std::string error;
  bool filterAdded = false;
};

HotKeys& H() {
  static HotKeys* h = new HotKeys;
  return *h;
}

void SetError(std::string text) {
  if (!text.empty()) OutputDebugStringA(("hot keys: " + text + "\n").c_str());
  std::lock_guard lock(H().mu);
  H().error = std::move(text);
}

// Letters map to the lower-case keysyms: vk 0x43 ('C') gives XK_a + 2, which is XK_c, and 0x74
// gives XK_F1 + 4, which is F5. NoSymbol marks a key that cannot be registered.
KeySym KeySymOf(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);  // F1..F24
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  switch (vk) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0D: return XK_Return;
    case 0x13: return XK_Pause;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Page_Up;
    case 0x22: return XK_Page_Down;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2C: return XK_Print;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6D: return XK_KP_Subtract;
    case 0x6E: return XK_KP_Decimal;
    case 0x6F: return XK_KP_Divide;
    case 0xBA: return XK_semicolon;
    case 0xBB: return XK_equal;
    case 0xBC: return XK_comma;
    case 0xBD: return XK_minus;
    case 0xBE: return XK_period;
    case 0xBF: return XK_slash;
    case 0xC0: return XK_grave;
    case 0xDB: return XK_bracketleft;
    case 0xDC: return XK_backslash;
    case 0xDD: return XK_bracketright;
    case 0xDE: return XK_apostrophe;
    default: return NoSymbol;
  }
}

// MOD_NOREPEAT has no X counterpart and leaves the mask unchanged, so two combinations that differ
// only in it count as the same grab.
unsigned MaskOf(UINT modifiers) {
  unsigned mask = 0;
  if (modifiers & MOD_ALT) mask |= Mod1Mask;
  if (modifiers & MOD_CONTROL) mask |= ControlMask;
  if (modifiers & MOD_SHIFT) mask |= ShiftMask;
  if (modifiers & MOD_WIN) mask |= Mod4Mask;
  return mask;
}

// Caps Lock and Num Lock must not stop a hot key: each is grabbed with them too.
constexpr unsigned kIgnored[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The filter cuts the event state down to these bits: Ctrl with Num Lock on arrives as 0x14 and
// compares as 0x4. Mouse button bits fall away too.
constexpr unsigned kRelevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

GdkFilterReturn Filter(GdkXEvent* xevent, GdkEvent*, gpointer) {
  auto* ev = static_cast<XEvent*>(xevent);
  if (ev->type != KeyPress && ev->type != KeyRelease) return GDK_FILTER_CONTINUE;
  unsigned state = ev->xkey.state & kRelevant;
  for (auto& [key, grab] : H().grabs) {
    if (grab.keycode != ev->xkey.keycode || grab.mask != state) continue;
    if (ev->type == KeyRelease) {
      grab.down = false;
      return GDK_FILTER_REMOVE;
    }
    bool repeat = grab.down;
    grab.down = true;
    // The mask 0xF drops MOD_NOREPEAT from what the window sees: Ctrl+F1 registered with modifiers
    // 0x4002 is posted with lParam 0x00700002.
    if (!(repeat && (grab.modifiers & MOD_NOREPEAT)))
      PostMessage(grab.hwnd, WM_HOTKEY, static_cast<WPARAM>(grab.id),
                  MAKELPARAM(static_cast<int>(grab.modifiers & 0xF), static_cast<int>(grab.vk)));
    // Removed so that GTK does not also handle the key as ordinary input.
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

// Must cover the same four lock-key variants that RegisterHotKey grabs. Callers set an X error
// trap around it.
void Ungrab(Display* xdpy, Window root, const Grab& g) {
  for (unsigned extra : kIgnored) XUngrabKey(xdpy, static_cast<int>(g.keycode), g.mask | extra, root);
}

GdkDisplay* X11Display(std::string* why) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) {
    *why = "there is no display (the program runs without windows)";
    return nullptr;
  }
  if (!GDK_IS_X11_DISPLAY(display)) {
    *why = "global hot keys need an X11 display; this session (" +
           std::string(G_OBJECT_TYPE_NAME(display)) + ") does not let programs grab keys";
    return nullptr;
  }
  return display;
}

}  // namespace

HotKeySupport GlobalHotKeySupport() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return HotKeySupport::NoDisplay;
  return GDK_IS_X11_DISPLAY(display) ? HotKeySupport::Grabs : HotKeySupport::NotOnThisDesktop;
}

std::string HotKeyText(UINT modifiers, UINT vk) {
  std::string text;
  if (modifiers & MOD_CONTROL) text += "Ctrl+";
  if (modifiers & MOD_SHIFT) text += "Shift+";
  if (modifiers & MOD_ALT) text += "Alt+";
  if (modifiers & MOD_WIN) text += "Super+";
  KeySym sym = KeySymOf(vk);
  if (sym == NoSymbol) return text + "key " + std::to_string(vk);
  const char* name = XKeysymToString(sym);
  std::string key = name ? name : std::to_string(vk);
  if (key.size() == 1) key[0] = static_cast<char>(g_ascii_toupper(key[0]));
  return text + key;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
  const std::string what = HotKeyText(modifiers, vk);
  if (!IsWindow(hwnd)) {
    SetError("cannot register " + what + ": no such window");
    return FALSE;
  }
  std::string why;
  GdkDisplay* display = X11Display(&why);
  if (!display) {
    SetError("cannot register " + what + ": " + why);
    return FALSE;
  }
  KeySym sym = KeySymOf(vk);
  if (sym == NoSymbol || (modifiers & ~(MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN | MOD_NOREPEAT))) {
    SetError("cannot register " + what + ": the key or modifier is not supported");
    return FALSE;
  }
  Display* xdpy = gdk_x11_display_get_xdisplay(display);
  KeyCode keycode = XKeysymToKeycode(xdpy, sym);
  if (keycode == 0) {
    SetError("cannot register " + what + ": the keyboard has no such key");
    return FALSE;
  }
  Grab grab{hwnd, id, modifiers, vk, keycode, MaskOf(modifiers), false};
  auto key = std::make_pair(reinterpret_cast<std::uintptr_t>(hwnd), id);
  for (auto& [k, other] : H().grabs) {
    // The X server accepts a second grab of the same keys by the same client, so a clash inside
    // the program must be found here. The hot key's own entry is left out, which allows
    // registering it again.
    if (k != key && other.keycode == grab.keycode && other.mask == grab.mask) {
      SetError("cannot register " + what + ": this program uses it already");
      return FALSE;
    }
  }
  // Earlier failures leave the old registration in place; from here on it is gone, even if the new
  // grab is refused.
  UnregisterHotKey(hwnd, id);

  Window root = DefaultRootWindow(xdpy);
  // Without the trap a refused grab would reach GDK's error handler, which ends the program.
  gdk_x11_display_error_trap_push(display);
  for (unsigned extra : kIgnored)
    XGrabKey(xdpy, keycode, grab.mask | extra, root, False, GrabModeAsync, GrabModeAsync);
  // X errors arrive asynchronously; the sync brings them in before the trap is popped.
  XSync(xdpy, False);
  int err = gdk_x11_display_error_trap_pop(display);
  if (err != 0) {
    // Some of the four grabs may have succeeded, so all are released.
    gdk_x11_display_error_trap_push(display);
    Ungrab(xdpy, root, grab);
    XSync(xdpy, False);
    gdk_x11_display_error_trap_pop_ignored(display);
    SetError("cannot register " + what + ": " +
             (err == BadAccess ? std::string("another program holds it") : "the X server refused the grab"));
    return FALSE;
  }
  if (!H().filterAdded) {
    // A null window makes the filter see the events of all windows, including those for the root.
    // It is added once and stays.
    gdk_window_add_filter(nullptr, Filter, nullptr);
    H().filterAdded = true;
  }
  H().grabs[key] = grab;
  SetError("");
  return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  auto it = H().grabs.find({reinterpret_cast<std::uintptr_t>(hwnd), id});
  if (it == H().grabs.end()) return FALSE;
  std::string why;
  if (GdkDisplay* display = X11Display(&why)) {
    Display* xdpy = gdk_x11_display_get_xdisplay(display);
    gdk_x11_display_error_trap_push(display);
    Ungrab(xdpy, DefaultRootWindow(xdpy), it->second);
    XSync(xdpy, False);
    gdk_x11_display_error_trap_pop_ignored(display);
  }
  H().grabs.erase(it);
  return TRUE;
}

std::string HotKeyError() {
  std::lock_guard lock(H().mu);
  return H().error;
}
