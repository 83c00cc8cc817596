#include "platform/kit/gtk_backend.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/kit/render_target.h"
#include "platform/kit/shostdialog.h"
#include "platform/kit/shostwnd.h"
#include "platform/os/debug_output.h"
#include "platform/os/native_toplevel.h"
#include "platform/os/own_environment.h"
#include "platform/os/utf8_text.h"
#include "platform/os/window_messages.h"

// Last: Xlib's macros clash with other headers.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include "platform/kit/x_direct_strip.h"
#include "platform/kit/x_image_put.h"

namespace SOUI {
namespace {

std::string Utf8(const wchar_t* w) { return w ? WideToUtf8Lenient(w) : std::string(); }

SStringW Wide(const gchar* utf8) { return utf8 ? SStringW(Utf8ToWideLenient(utf8)) : SStringW(); }

UINT VkFromKeyval(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return 0x70 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
  switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return VK_MENU;
    case GDK_KEY_Super_L: return VK_LWIN;
    case GDK_KEY_Super_R: return VK_RWIN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return VK_NEXT;
    case GDK_KEY_End: case GDK_KEY_KP_End: return VK_END;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return VK_HOME;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Insert: return 0x2D;
    case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return VK_DELETE;
    case GDK_KEY_minus: return 0xBD;
    case GDK_KEY_period: return 0xBE;
    case GDK_KEY_comma: return 0xBC;
    default: return 0;
  }
}

WPARAM MouseKeys(guint state) {
  WPARAM w = 0;
  if (state & GDK_BUTTON1_MASK) w |= MK_LBUTTON;
  if (state & GDK_BUTTON3_MASK) w |= MK_RBUTTON;
  if (state & GDK_BUTTON2_MASK) w |= MK_MBUTTON;
  if (state & GDK_SHIFT_MASK) w |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) w |= MK_CONTROL;
  return w;
}

WPARAM ButtonFlag(guint button) {
  return button == 1 ? MK_LBUTTON : button == 3 ? MK_RBUTTON : button == 2 ? MK_MBUTTON : WPARAM{0};
}

LPARAM Point(double x, double y) { return MAKELPARAM(static_cast<int>(x), static_cast<int>(y)); }

bool IsModifierVk(UINT vk) {
  return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LWIN || vk == VK_RWIN;
}

// The modifiers held as the key messages posted so far tell the hosts (they
// keep the state from those messages). A modifier pressed or let go while
// no window of the program had the keyboard (a hot key's Ctrl let go after
// the window it was pressed in lost the focus, a Shift held when a window
// got it) would otherwise stay as it was last seen: every later key would
// carry it, and no accelerator would match.
struct ReportedModifier {
  guint mask;
  UINT vk;
};
constexpr ReportedModifier kModifiers[] = {
    {GDK_CONTROL_MASK, VK_CONTROL}, {GDK_SHIFT_MASK, VK_SHIFT}, {GDK_MOD1_MASK, VK_MENU}, {GDK_SUPER_MASK, VK_LWIN}};
guint& ReportedModifiers() {
  static guint held = 0;
  return held;
}
guint ModifierMaskOf(UINT vk) {
  for (const ReportedModifier& m : kModifiers)
    if (m.vk == vk || (vk == VK_RWIN && m.vk == VK_LWIN)) return m.mask;
  return 0;
}
// GDK reports Super as SUPER or as the Mod4 it is bound to, depending on the keymap.
guint HeldModifiers(guint state) {
  if (state & GDK_MOD4_MASK) state |= GDK_SUPER_MASK;
  guint held = 0;
  for (const ReportedModifier& m : kModifiers) held |= state & m.mask;
  return held;
}

// Wayland (or any display but X11): a client cannot place its top-level
// windows, and pop-ups are placed against the window they belong to.
bool PlacesAgainstOwner() {
  GdkDisplay* display = gdk_display_get_default();
  return display && !GDK_IS_X11_DISPLAY(display);
}

// The top-level window a window of `owner` belongs to. Where pop-ups are
// placed against their owner they are no top-levels of their own: a dialog
// over the modal shade belongs to the window under the shade.
GtkWindow* OwnerToplevel(HWND owner) {
  GtkWindow* w = GetNativeToplevel(owner);
  while (w && PlacesAgainstOwner() && gtk_window_get_window_type(w) == GTK_WINDOW_POPUP)
    w = gtk_window_get_transient_for(w);
  return w;
}

// The modal dialog that has the keys while `disabled` waits: one it owns
// (through a shade), else the innermost one running. Null when none runs.
SHostWnd* ModalDialogOver(const SHostWnd* disabled) {
  if (SHostWnd* popup = disabled->GetEnabledPopup()) return popup;
  const std::vector<SHostWnd*> hosts = SHostWnd::AllHosts();
  for (auto it = hosts.rbegin(); it != hosts.rend(); ++it) {
    const auto* dialog = dynamic_cast<const SHostDialog*>(*it);
    if (dialog && dialog != disabled && dialog->IsModal() && dialog->IsWindowVisible() && dialog->IsWindowEnabled())
      return *it;
  }
  return nullptr;
}

// A window manager raises the window clicked, also one that a modal dialog
// disables (and that takes no keys meanwhile): the dialog, with the windows
// it lies over (its shade and the window under that), comes back over
// `clicked` with the keyboard, as on Win32 a click leaves a disabled window
// where it is.
void BringModalDialogOver(const SHostWnd* clicked) {
  SHostWnd* dialog = ModalDialogOver(clicked);
  if (!dialog || !dialog->GetNativeWindow()) return;
  std::vector<const SHostWnd*> under;  // the dialog's owners, nearest first
  for (const SHostWnd* h = SHostWnd::FromHwnd(dialog->GetOwner()); h && h != clicked && under.size() < 16;
       h = SHostWnd::FromHwnd(h->GetOwner()))
    under.push_back(h);
  for (auto it = under.rbegin(); it != under.rend(); ++it) {
    GtkWindow* w = GetNativeToplevel((*it)->m_hWnd);
    if (w && gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_widget_get_realized(GTK_WIDGET(w)))
      gdk_window_raise(gtk_widget_get_window(GTK_WIDGET(w)));
  }
  dialog->GetNativeWindow()->Raise();
}

class GtkNativeWindow;
std::vector<GtkNativeWindow*>& Windows() {
  static auto* windows = new std::vector<GtkNativeWindow*>;
  return *windows;
}

class GtkNativeWindow : public INativeWindow {
  struct Scrolled {
    CRect rc;
    int dx;
  };

 public:
  GtkNativeWindow(SHostWnd* host, HWND owner, DWORD style, DWORD exStyle, const CRect& rc)
      : host_(host), hwnd_(host->m_hWnd), owner_(owner), rect_(rc) {
    noActivate_ = (exStyle & WS_EX_NOACTIVATE) != 0;
    topmost_ = (exStyle & WS_EX_TOPMOST) != 0;
    const bool tool = (exStyle & WS_EX_TOOLWINDOW) != 0 || host->IsToolWindow();
    // A tool window that must not take the focus (drop-downs, tips, the
    // floating ball) bypasses the window manager, like a Win32 pop-up. Where
    // only pop-ups can be placed, so does every tool window of an owner (the
    // modal shade), which then lies on its owner as a part of it.
    placedOnOwner_ = PlacesAgainstOwner() && GetNativeToplevel(owner) != nullptr;
    popup_ = (tool && noActivate_) || (tool && placedOnOwner_);
    if (!popup_) placedOnOwner_ = false;
    window_ = gtk_window_new(popup_ ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window_);
    GtkWindow* win = GTK_WINDOW(window_);
    gtk_window_set_decorated(win, FALSE);
    gtk_widget_set_app_paintable(window_, TRUE);
    if (host->IsTranslucent() || (exStyle & WS_EX_LAYERED)) {
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
        gtk_widget_set_visual(window_, rgba);
        translucent_ = true;
      }
    }
    if (tool || !host->IsAppWindow()) {
      gtk_window_set_skip_taskbar_hint(win, TRUE);
      gtk_window_set_skip_pager_hint(win, TRUE);
    }
    if (tool && !popup_) gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
    if (noActivate_) {
      gtk_window_set_accept_focus(win, FALSE);
      gtk_window_set_focus_on_map(win, FALSE);
    }
    gtk_window_set_keep_above(win, topmost_);
    if (GtkWindow* parent = popup_ ? GetNativeToplevel(owner) : OwnerToplevel(owner))
      gtk_window_set_transient_for(win, parent);
    (void)style;
    gtk_widget_add_events(window_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                       GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK |
                                       GDK_STRUCTURE_MASK | GDK_VISIBILITY_NOTIFY_MASK);
    im_ = gtk_im_multicontext_new();
    g_signal_connect(im_, "commit", G_CALLBACK(OnCommit), this);
    // A composition the input method is building: the host keeps it and
    // tells the focused element (the edits show it at their caret).
    g_signal_connect(im_, "preedit-start", G_CALLBACK(+[](GtkIMContext*, GtkNativeWindow* self) {
      if (self->Hwnd()) self->host_->ImeStartComposition();
    }), this);
    g_signal_connect(im_, "preedit-changed", G_CALLBACK(OnPreeditChanged), this);
    g_signal_connect(im_, "preedit-end", G_CALLBACK(+[](GtkIMContext*, GtkNativeWindow* self) {
      self->composing_ = false;
      if (self->Hwnd()) self->host_->ImeEndComposition();
    }), this);
    g_signal_connect(window_, "realize", G_CALLBACK(OnRealize), this);
    g_signal_connect(window_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(window_, "unrealize", G_CALLBACK(OnUnrealize), this);
    g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(OnVisibility), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(window_, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(window_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(window_, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(window_, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(window_, "key-release-event", G_CALLBACK(OnKey), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(OnMapChange), this);
    g_signal_connect(window_, "unmap-event", G_CALLBACK(OnMapChange), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    SetGeometry(rc);
    SetNativeToplevel(hwnd_, win);
    Windows().push_back(this);
  }

  ~GtkNativeWindow() override {
    Windows().erase(std::remove(Windows().begin(), Windows().end(), this), Windows().end());
    SetNativeToplevel(hwnd_, nullptr);
    if (presentSource_) g_source_remove(presentSource_);
    if (lendSource_) g_source_remove(lendSource_);
    cairo_region_destroy(toPresent_);
    DropWindowSurface();
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(im_, this);
    gtk_im_context_set_client_window(im_, nullptr);
    g_object_unref(im_);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
    if (back_) cairo_surface_destroy(back_);
    if (shape_) cairo_region_destroy(shape_);
    if (firstPaintLate_) g_source_remove(firstPaintLate_);
  }

  // ---- INativeWindow
  void SetGeometry(const CRect& rc) override {
    rect_ = rc;
    pending_ = rc;
    pendingSince_ = g_get_monotonic_time();
    GtkWindow* win = GTK_WINDOW(window_);
    const CPoint at = Placement();
    gtk_window_move(win, at.x, at.y);
    int w = std::max(1, rc.Width()), h = std::max(1, rc.Height());
    gtk_widget_set_size_request(window_, w, h);
    gtk_window_resize(win, w, h);
    RefreshStrips();
  }

  void Show(int cmd) override {
    GtkWindow* win = GTK_WINDOW(window_);
    switch (cmd) {
      case SW_HIDE:
        strips_.TakeBackAll();
        gtk_widget_hide(window_);
        // Mapped again, the display tells anew what covers it.
        obscured_ = false;
        if (Hwnd()) host_->OnNativeObscured(false);
        return;
      case SW_MINIMIZE: case SW_SHOWMINIMIZED:
        strips_.TakeBackAll();
        gtk_widget_show(window_);
        gtk_window_iconify(win);
        minimisedUnseen_ = PlacesAgainstOwner();
        return;
      case SW_RESTORE:
        gtk_window_deiconify(win);
        break;
      default: break;
    }
    // Wayland has no request to bring a minimised window back: the window
    // is mapped anew, which shows it.
    if (minimisedUnseen_ && cmd != SW_SHOWNOACTIVATE) gtk_widget_hide(window_);
    minimisedUnseen_ = false;
    const bool activate = cmd != SW_SHOWNOACTIVATE && !noActivate_;
    gtk_window_set_focus_on_map(win, activate);
    const CPoint at = Placement();
    gtk_window_move(win, at.x, at.y);
    gtk_widget_show(window_);
    if (activate && !popup_) gtk_window_present_with_time(win, gtk_get_current_event_time());
    KeepTopmostAbove(this);
    // A window the display does not draw (minimised at once, say) still
    // lets what waits for its first picture run, a moment later.
    if (!painted_ && !firstPaintLate_) firstPaintLate_ = g_timeout_add(kFirstPaintLateMs, &OnFirstPaintLate, this);
  }

  void SetTitle(const wchar_t* title) override { gtk_window_set_title(GTK_WINDOW(window_), Utf8(title).c_str()); }
  // A disabled window (under a modal dialog, or the dialog's shade) takes
  // no focus: a click on it leaves the keys with the dialog.
  void SetEnabled(bool enabled) override {
    gtk_widget_set_sensitive(window_, enabled);
    gtk_window_set_accept_focus(GTK_WINDOW(window_), enabled && !noActivate_);
  }
  void SetTopmost(bool topmost) override {
    topmost_ = topmost;
    gtk_window_set_keep_above(GTK_WINDOW(window_), topmost);
    KeepTopmostAbove(nullptr);
  }
  // Once the window shows its first picture, what changes is drawn into the
  // back buffer and put on the window straight away, in the loop's redraw
  // turn, as a Win32 window paints on WM_PAINT: GTK's frame, its expose and
  // its window-sized double buffer cost more than the few pixels drawn. What
  // the display itself asks for (mapping, uncovering, resizing) still comes
  // through GTK's draw.
  void Invalidate(const CRect& rc) override {
    // Covered all over: nothing drawn would be seen, and the display asks
    // for all of the window when it comes back into view.
    if (!gtk_widget_get_realized(window_) || rc.IsRectEmpty() || obscured_) return;
    if (!CanPresent()) {
      gtk_widget_queue_draw_area(window_, rc.left, rc.top, rc.Width(), rc.Height());
      return;
    }
    const cairo_rectangle_int_t r{rc.left, rc.top, rc.Width(), rc.Height()};
    cairo_region_union_rectangle(toPresent_, &r);
    AskToPresent();
  }

  // The window's pixels move with the next picture, the X server copying
  // them where it has them all; elsewhere all of the rectangle is drawn
  // then. What waits to be drawn in the rectangle moves along. The back
  // buffer is not moved: only what is drawn anew is read from it.
  bool Scroll(const CRect& rc, int dx) override {
    if (dx == 0) return true;
    // A see-through window's pixels outside its shape are not kept to move.
    if (!CanPresent() || translucent_ || std::abs(dx) >= rc.Width() ||
        (rc & CRect(0, 0, rect_.Width(), rect_.Height())) != rc)
      return false;
    const cairo_rectangle_int_t area{rc.left, rc.top, rc.Width(), rc.Height()};
    cairo_region_t* moved = cairo_region_copy(toPresent_);
    cairo_region_intersect_rectangle(moved, &area);
    cairo_region_translate(moved, dx, 0);
    cairo_region_intersect_rectangle(moved, &area);
    cairo_region_union(toPresent_, moved);
    cairo_region_destroy(moved);
    scrolls_.push_back({rc, dx});
    AskToPresent();
    return true;
  }
  void PresentNow() override {
    if (!presentSource_) return;
    g_source_remove(presentSource_);
    presentSource_ = 0;
    Present();
  }
  // A pressed button already keeps the pointer with this window (GDK's
  // implicit grab), which is all the kit's captures need.
  void SetCapture(bool) override {}
  bool ReportsFirstPaint() const override { return true; }
  void SetTaskbarEntry(bool shown) override {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), !shown);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), !shown);
  }
  // Only on X11, for a window of 24 bits in 32 (a see-through one keeps
  // no pixels of its own to move).
  std::shared_ptr<IDirectStrip> OpenStrip() override {
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (!GDK_IS_X11_DISPLAY(display) || translucent_) return nullptr;
    GdkWindow* gw = gtk_widget_get_window(window_);
    return strips_.Open(DisplayString(GDK_DISPLAY_XDISPLAY(display)), gw ? GDK_WINDOW_XID(gw) : 0);
  }
  void SetCursor(const char* themeName) override {
    GdkWindow* gw = gtk_widget_get_window(window_);
    if (!gw) return;
    // A theme without the shape falls back to the default arrow.
    GdkCursor* c = gdk_cursor_new_from_name(gdk_window_get_display(gw), themeName);
    gdk_window_set_cursor(gw, c);
    if (c) g_object_unref(c);
  }
  bool BeginMoveDrag(CPoint screenPt) override {
    if (popup_) return false;  // no window manager moves these: the host does
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, screenPt.x, screenPt.y, gtk_get_current_event_time());
    return true;
  }
  void Raise() override {
    if (!gtk_widget_get_visible(window_)) return;
    if (popup_ || noActivate_) {
      gdk_window_raise(gtk_widget_get_window(window_));
    } else {
      gtk_window_present_with_time(GTK_WINDOW(window_), gtk_get_current_event_time());
    }
    KeepTopmostAbove(this);
  }

  void SetImeCaretRect(const CRect& rc) override {
    GdkRectangle area{rc.left, rc.top, std::max(0, rc.Width()), std::max(0, rc.Height())};
    gtk_im_context_set_cursor_location(im_, &area);
  }
  // Whatever the input method commits while it is being reset is dropped:
  // the composition is cancelled, not finished.
  void CancelImeComposition() override {
    resetting_ = true;
    gtk_im_context_reset(im_);
    resetting_ = false;
    if (composing_) {  // the input method did not end it itself
      composing_ = false;
      if (Hwnd()) host_->ImeEndComposition();
    }
  }

  bool topmost() const { return topmost_; }
  GtkWidget* widget() const { return window_; }

  // Raises every visible topmost window over the program's other windows.
  static void KeepTopmostAbove(GtkNativeWindow* justRaised) {
    for (GtkNativeWindow* w : Windows()) {
      if (w->topmost_ && w != justRaised && gtk_widget_get_realized(w->window_) && gtk_widget_get_visible(w->window_))
        gdk_window_raise(gtk_widget_get_window(w->window_));
    }
    if (justRaised && justRaised->topmost_ && gtk_widget_get_realized(justRaised->window_))
      gdk_window_raise(gtk_widget_get_window(justRaised->window_));
  }

 private:
  HWND Hwnd() const { return IsWindow(hwnd_) ? hwnd_ : nullptr; }
  // Where the window goes: its screen position, or, for a pop-up that lies
  // on its owner, its position from the owner's corner (the owner's own
  // place on the screen is the compositor's to choose).
  CPoint Placement() const {
    if (!placedOnOwner_) return rect_.TopLeft();
    const SHostWnd* owner = IsWindow(owner_) ? SHostWnd::FromHwnd(owner_) : nullptr;
    if (!owner) return rect_.TopLeft();
    const CRect base = owner->GetWindowRect();
    return CPoint(rect_.left - base.left, rect_.top - base.top);
  }
  // Input is queued, as on Win32, so that the running loop's message filters
  // (menus, accelerators) see it before the window does.
  void Post(UINT msg, WPARAM w, LPARAM l) {
    if (HWND h = Hwnd()) ::PostMessage(h, msg, w, l);
  }
  void Send(UINT msg, WPARAM w, LPARAM l) {
    if (HWND h = Hwnd()) ::SendMessage(h, msg, w, l);
  }
  // Key messages for the modifiers whose state `state` (an event's, or the
  // keyboard's now) tells otherwise than the messages posted so far.
  void KeepModifiersInStep(guint state) {
    const guint held = HeldModifiers(state);
    for (const ReportedModifier& m : kModifiers) {
      if ((held & m.mask) == (ReportedModifiers() & m.mask)) continue;
      const bool down = (held & m.mask) != 0;
      Post(down ? WM_KEYDOWN : WM_KEYUP, m.vk, down ? 1 : static_cast<LPARAM>(0xC0000001u));
      ReportedModifiers() ^= m.mask;
    }
  }

  static void OnRealize(GtkWidget* widget, GtkNativeWindow* self) {
    gtk_im_context_set_client_window(self->im_, gtk_widget_get_window(widget));
    if (GDK_IS_X11_WINDOW(gtk_widget_get_window(widget)))
      self->strips_.SetWindow(GDK_WINDOW_XID(gtk_widget_get_window(widget)));
  }

  // The back buffer at the window's size, in the window's pixel format.
  // A plain image: the parts that changed are sent to the window from it
  // (PutOnWindow), so drawing the next frame need not wait for the X server
  // to have read the last one. False when it was made anew (nothing of the
  // last frame is in it).
  bool KeepBackBuffer() {
    const int w = std::max(1, rect_.Width()), h = std::max(1, rect_.Height());
    if (back_ && cairo_image_surface_get_width(back_) == w && cairo_image_surface_get_height(back_) == h) return true;
    if (back_) cairo_surface_destroy(back_);
    back_ = cairo_image_surface_create(translucent_ ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
    return false;
  }

  void RenderToBack(const CRect& dirty) {
    const cairo_rectangle_int_t part{dirty.left, dirty.top, dirty.Width(), dirty.Height()};
    RenderToBack(&part, 1);
  }

  // The parts one by one, with one painter.
  void RenderToBack(const cairo_rectangle_int_t* parts, int count) {
    SAutoRefPtr<IRenderTarget> rt;
    rt.Attach(new IRenderTarget(back_, 100));
    const CRect whole(0, 0, cairo_image_surface_get_width(back_), cairo_image_surface_get_height(back_));
    unsigned char* data = cairo_image_surface_get_data(back_);
    const int stride = cairo_image_surface_get_stride(back_);
    for (int i = 0; i < count; ++i) {
      const CRect dirty(parts[i].x, parts[i].y, parts[i].x + parts[i].width, parts[i].y + parts[i].height);
      // White, or clear where the window is see-through, straight in the
      // pixels: cheaper than a fill of cairo's for the few columns a frame draws.
      const CRect area = dirty & whole;
      if (data && !area.IsRectEmpty()) {
        cairo_surface_flush(back_);
        for (int y = area.top; y < area.bottom; ++y)
          std::memset(data + static_cast<size_t>(y) * stride + static_cast<size_t>(area.left) * 4,
                      translucent_ ? 0 : 0xFF, static_cast<size_t>(area.Width()) * 4);
        cairo_surface_mark_dirty_rectangle(back_, area.left, area.top, area.Width(), area.Height());
      }
      if (Hwnd()) host_->PaintTo(rt, dirty);
    }
    cairo_surface_flush(back_);
  }

  // Pixels that were to move are drawn where they go instead: `scrolls`
  // join `region`, and nothing is left to move.
  static void DrawWhole(std::vector<Scrolled>& scrolls, cairo_region_t* region) {
    for (const Scrolled& s : scrolls) {
      const cairo_rectangle_int_t area{s.rc.left, s.rc.top, s.rc.Width(), s.rc.Height()};
      cairo_region_union_rectangle(region, &area);
    }
    scrolls.clear();
  }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, GtkNativeWindow* self) {
    // What this draw puts on the window is drawn anew: pixels moved on the
    // window after it would land wrong, so what was to move is drawn instead.
    DrawWhole(self->scrolls_, self->toPresent_);
    self->KeepBackBuffer();
    GdkRectangle clip{0, 0, std::max(1, self->rect_.Width()), std::max(1, self->rect_.Height())};
    if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return TRUE;
    const CRect drawn(clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);
    self->strips_.TakeBack(drawn);
    // Lent again once GTK has put this picture on the window.
    self->ScheduleLend();
    self->RenderToBack(drawn);
    if (self->translucent_) self->UpdateShape();
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, self->back_, 0, 0);
    cairo_paint(cr);
    // GTK sends the picture to the display as this returns; the host's
    // post runs in a later turn of the loop, after the display has it.
    if (!self->painted_) self->TellFirstPaint();
    return TRUE;
  }

  // Straight onto the window: an X11 window that shows its first picture
  // and is drawn at its size (a window being resized waits for the
  // display's own request). A see-through window is cut anew to the shape
  // of what it shows with each picture, as with each draw.
  bool CanPresent() const {
    GdkWindow* gw = gtk_widget_get_window(window_);
    return painted_ && back_ && gw && GDK_IS_X11_WINDOW(gw) && gdk_window_is_viewable(gw) &&
           cairo_image_surface_get_width(back_) == std::max(1, rect_.Width()) &&
           cairo_image_surface_get_height(back_) == std::max(1, rect_.Height());
  }

  void AskToPresent() {
    if (!presentSource_) presentSource_ = g_idle_add_full(GDK_PRIORITY_REDRAW, &OnPresent, this, nullptr);
  }

  static gboolean OnPresent(gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    self->presentSource_ = 0;
    self->Present();
    return G_SOURCE_REMOVE;
  }

  void Present() {
    cairo_region_t* region = toPresent_;
    toPresent_ = cairo_region_create();
    GdkWindow* gw = gtk_widget_get_window(window_);
    std::vector<Scrolled> scrolls;
    scrolls.swap(scrolls_);
    const bool present = CanPresent() && KeepBackBuffer();
    if (!present || !CanCopyOnWindow()) {
      // The X server cannot move the pixels: all of what moved is drawn.
      DrawWhole(scrolls, region);
    }
    if (!present) {
      if (gtk_widget_get_realized(window_)) gtk_widget_queue_draw_region(window_, region);
      cairo_region_destroy(region);
      return;
    }
    // A few separate parts (the columns of the two waveforms, the clock's
    // text in the same frame) are drawn one by one, each from the element
    // that covers it; many, as the box around them.
    if (cairo_region_num_rectangles(region) > kSeparateParts) {
      cairo_rectangle_int_t box;
      cairo_region_get_extents(region, &box);
      cairo_region_destroy(region);
      region = cairo_region_create_rectangle(&box);
    }
    std::vector<cairo_rectangle_int_t> parts(static_cast<size_t>(cairo_region_num_rectangles(region)));
    for (size_t i = 0; i < parts.size(); ++i) {
      cairo_region_get_rectangle(region, static_cast<int>(i), &parts[i]);
      strips_.TakeBack(CRect(parts[i].x, parts[i].y, parts[i].x + parts[i].width, parts[i].y + parts[i].height));
    }
    for (const Scrolled& s : scrolls) strips_.TakeBack(s.rc);
    if (!scrolls.empty()) MoveWindowPixels(gw, scrolls);
    RenderToBack(parts.data(), static_cast<int>(parts.size()));
    if (translucent_) UpdateShape();
    PutOnWindow(gw, region);
    cairo_region_destroy(region);
    XFlush(GDK_WINDOW_XDISPLAY(gw));
    // A strip painted here, placed again, is lent once the server has this picture.
    LendStrips();
  }

  // Strips are lent while the window can take pixels put on it from
  // elsewhere and move them: shown at its size, uncovered (or composited),
  // 24 bits in 32.
  bool StripsUsable() const {
    if (!CanPresent() || translucent_ || obscured_ || !CanCopyOnWindow()) return false;
    GdkWindow* gw = gtk_widget_get_window(window_);
    const Visual* visual = GDK_VISUAL_XVISUAL(gdk_window_get_visual(gw));
    return visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
           gdk_visual_get_depth(gdk_window_get_visual(gw)) == 24;
  }
  // The waiting strips are lent once the server has done what this
  // connection sent (the window's own picture of them).
  void LendStrips() {
    if (!strips_.AnyWaiting() || !StripsUsable()) return;
    gdk_display_sync(gtk_widget_get_display(window_));
    strips_.LendWaiting();
  }
  void RefreshStrips() {
    if (!StripsUsable()) {
      strips_.TakeBackAll();
      return;
    }
    ScheduleLend();
  }
  void ScheduleLend() {
    if (!lendSource_) lendSource_ = g_idle_add_full(G_PRIORITY_LOW, &OnLend, this, nullptr);
  }
  static gboolean OnLend(gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    self->lendSource_ = 0;
    self->LendStrips();
    return G_SOURCE_REMOVE;
  }
  static gboolean OnMapChange(GtkWidget*, GdkEvent*, GtkNativeWindow* self) {
    self->RefreshStrips();
    return FALSE;
  }
  static constexpr int kSeparateParts = 8;

  // The X server has all of the window's pixels to copy on a compositing
  // desktop, or where no other window covers this one.
  bool CanCopyOnWindow() const { return unobscured_ || gdk_screen_is_composited(gtk_widget_get_screen(window_)); }

  // The window's copies and puts make no expose events.
  GC CopyGc(Display* dpy, ::Window xid) {
    if (!copyGc_) {
      XGCValues values{};
      values.graphics_exposures = False;
      copyGc_ = XCreateGC(dpy, xid, GCGraphicsExposures, &values);
    }
    return copyGc_;
  }

  void MoveWindowPixels(GdkWindow* gw, const std::vector<Scrolled>& scrolls) {
    Display* dpy = GDK_WINDOW_XDISPLAY(gw);
    const ::Window xid = GDK_WINDOW_XID(gw);
    for (const Scrolled& s : scrolls) {
      const int w = s.rc.Width() - std::abs(s.dx);
      XCopyArea(dpy, xid, xid, CopyGc(dpy, xid), s.rc.left + std::max(-s.dx, 0), s.rc.top, static_cast<unsigned>(w),
                static_cast<unsigned>(s.rc.Height()), s.rc.left + std::max(s.dx, 0), s.rc.top);
    }
  }

  static gboolean OnVisibility(GtkWidget*, GdkEventVisibility* ev, GtkNativeWindow* self) {
    self->unobscured_ = ev->state == GDK_VISIBILITY_UNOBSCURED;
    self->obscured_ = ev->state == GDK_VISIBILITY_FULLY_OBSCURED;
    self->RefreshStrips();
    if (self->Hwnd()) self->host_->OnNativeObscured(self->obscured_);
    return FALSE;
  }

  // Puts the parts of the back buffer on the window: just their rows, in
  // shared memory where the X server takes it (XImagePut), when the
  // buffer's pixels are the window's own format (24 bits in 32, or a
  // see-through window's 32 with alpha, red highest, this machine's byte
  // order); else cairo converts them.
  void PutOnWindow(GdkWindow* gw, cairo_region_t* parts) {
    Display* dpy = GDK_WINDOW_XDISPLAY(gw);
    const ::Window xid = GDK_WINDOW_XID(gw);
    Visual* visual = GDK_VISUAL_XVISUAL(gdk_window_get_visual(gw));
    const int w = cairo_image_surface_get_width(back_), h = cairo_image_surface_get_height(back_);
    const int depth = translucent_ ? 32 : 24;
    if (visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
        gdk_visual_get_depth(gdk_window_get_visual(gw)) == depth) {
      XImage image{};
      if (InitWindowImage(&image, cairo_image_surface_get_data(back_), w, h, cairo_image_surface_get_stride(back_),
                          depth)) {
        if (!put_ || put_->display() != dpy) put_ = std::make_unique<XImagePut>(dpy);
        for (int i = 0; i < cairo_region_num_rectangles(parts); ++i) {
          cairo_rectangle_int_t r;
          cairo_region_get_rectangle(parts, i, &r);
          put_->Put(xid, CopyGc(dpy, xid), &image, r.x, r.y, r.width, r.height);
        }
        return;
      }
    }
    if (!onWindow_) {
      onWindow_ = cairo_xlib_surface_create(dpy, xid, visual, w, h);
    } else if (cairo_xlib_surface_get_width(onWindow_) != w || cairo_xlib_surface_get_height(onWindow_) != h) {
      cairo_xlib_surface_set_size(onWindow_, w, h);
    }
    // Part by part: cairo would put the box around them all on the window.
    cairo_t* cr = cairo_create(onWindow_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    for (int i = 0; i < cairo_region_num_rectangles(parts); ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(parts, i, &r);
      cairo_save(cr);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
      cairo_clip(cr);
      cairo_set_source_surface(cr, back_, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(onWindow_);
  }

  // The window's X window goes with its GDK window.
  static void OnUnrealize(GtkWidget*, GtkNativeWindow* self) { self->DropWindowSurface(); }
  void DropWindowSurface() {
    strips_.SetWindow(0);
    if (onWindow_) cairo_surface_destroy(onWindow_);
    onWindow_ = nullptr;
    put_.reset();
    if (copyGc_) {
      if (GdkWindow* gw = gtk_widget_get_window(window_)) {
        XFreeGC(GDK_WINDOW_XDISPLAY(gw), copyGc_);
      }
      copyGc_ = nullptr;
    }
  }

  void TellFirstPaint() {
    painted_ = true;
    ScheduleLend();
    if (firstPaintLate_) g_source_remove(firstPaintLate_);
    firstPaintLate_ = 0;
    if (Hwnd()) host_->OnNativeFirstPaint();
  }
  static gboolean OnFirstPaintLate(gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    self->firstPaintLate_ = 0;
    if (!self->painted_) self->TellFirstPaint();
    return G_SOURCE_REMOVE;
  }

  // Without a compositing manager see-through pixels would show black: the
  // window is cut to the shape of what it painted instead (X11 SHAPE; GDK's
  // own shape call does not reach this window).
  void UpdateShape() {
    GdkWindow* gw = gtk_widget_get_window(window_);
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
    Display* xdpy = GDK_WINDOW_XDISPLAY(gw);
    if (gdk_screen_is_composited(gtk_widget_get_screen(window_))) {
      if (shape_) {
        XShapeCombineMask(xdpy, GDK_WINDOW_XID(gw), ShapeBounding, 0, 0, 0 /* no mask */, ShapeSet);
        cairo_region_destroy(shape_);
        shape_ = nullptr;
      }
      return;
    }
    cairo_region_t* region = gdk_cairo_region_create_from_surface(back_);
    if (shape_ && cairo_region_equal(region, shape_)) {
      cairo_region_destroy(region);
      return;
    }
    if (shape_) cairo_region_destroy(shape_);
    shape_ = region;
    std::vector<XRectangle> rects;
    for (int i = 0; i < cairo_region_num_rectangles(shape_); ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(shape_, i, &r);
      rects.push_back(XRectangle{static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width),
                                 static_cast<unsigned short>(r.height)});
    }
    XShapeCombineRectangles(xdpy, GDK_WINDOW_XID(gw), ShapeBounding, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, YXBanded);
  }

  static gboolean OnButton(GtkWidget*, GdkEventButton* ev, GtkNativeWindow* self) {
    if (ev->button > 3) return FALSE;
    self->KeepModifiersInStep(ev->state);
    const bool press = ev->type == GDK_BUTTON_PRESS || ev->type == GDK_2BUTTON_PRESS;
    if (ev->type == GDK_3BUTTON_PRESS) return TRUE;
    // A disabled window takes no press, as on Win32, where none reaches the
    // loop's filters either: an edit in the dialog that has the keys would
    // take a press on the window under the dialog for one beside the edit,
    // and give up the keys. The dialog comes back over it instead.
    if (press && self->Hwnd() && !self->host_->IsWindowEnabled()) {
      if (ev->type == GDK_BUTTON_PRESS) BringModalDialogOver(self->host_);
      return TRUE;
    }
    static const UINT down[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    static const UINT up[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
    static const UINT dbl[] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
    int i = static_cast<int>(ev->button) - 1;
    WPARAM keys = MouseKeys(ev->state);
    keys = press ? (keys | ButtonFlag(ev->button)) : (keys & ~ButtonFlag(ev->button));
    UINT msg = ev->type == GDK_2BUTTON_PRESS ? dbl[i] : press ? down[i] : up[i];
    self->Post(msg, keys, Point(ev->x, ev->y));
    return TRUE;
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* ev, GtkNativeWindow* self) {
    self->Post(WM_MOUSEMOVE, MouseKeys(ev->state), Point(ev->x, ev->y));
    return TRUE;
  }

  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* ev, GtkNativeWindow* self) {
    if (ev->detail != GDK_NOTIFY_INFERIOR) self->Post(WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }

  static gboolean OnScroll(GtkWidget*, GdkEventScroll* ev, GtkNativeWindow* self) {
    int dy = 0, dx = 0;
    switch (ev->direction) {
      case GDK_SCROLL_UP: dy = 120; break;
      case GDK_SCROLL_DOWN: dy = -120; break;
      case GDK_SCROLL_LEFT: dx = -120; break;
      case GDK_SCROLL_RIGHT: dx = 120; break;
      case GDK_SCROLL_SMOOTH: {
        double sx = 0, sy = 0;
        gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(ev), &sx, &sy);
        dy = static_cast<int>(-sy * 120);
        dx = static_cast<int>(sx * 120);
        break;
      }
    }
    WPARAM keys = MouseKeys(ev->state);
    if (dy) self->Post(WM_MOUSEWHEEL, keys | (static_cast<WPARAM>(static_cast<std::uint16_t>(dy)) << 16), Point(ev->x, ev->y));
    if (dx) self->Post(WM_MOUSEHWHEEL, keys | (static_cast<WPARAM>(static_cast<std::uint16_t>(dx)) << 16), Point(ev->x, ev->y));
    return TRUE;
  }

  // The input method sees every key first. A key it takes for a composition
  // (one that commits nothing, or any key while a composition is open)
  // reaches the host as VK_PROCESSKEY, as on Win32, so that no element also
  // acts on it (Backspace edits the composition, not the text; Return and
  // Escape end it, not the dialog). Modifiers always arrive as themselves:
  // the kit tracks their state. Text committed by the key follows its key-down.
  static gboolean OnKey(GtkWidget*, GdkEventKey* ev, GtkNativeWindow* self) {
    if (!self->Hwnd()) return TRUE;
    const bool press = ev->type == GDK_KEY_PRESS;
    const bool alt = (ev->state & GDK_MOD1_MASK) != 0;
    UINT vk = VkFromKeyval(ev->keyval);
    const bool modifier = IsModifierVk(vk);
    self->KeepModifiersInStep(ev->state);
    const bool composingBefore = self->composing_;
    self->committed_ = false;
    self->pendingText_.clear();
    self->inFilter_ = true;
    bool filtered = gtk_im_context_filter_keypress(self->im_, ev);
    self->inFilter_ = false;
    if (press && filtered && !modifier && (composingBefore || !self->committed_)) vk = VK_PROCESSKEY;
    if (vk) {
      UINT msg = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
      self->Post(msg, vk, press ? 1 : static_cast<LPARAM>(0xC0000001u));
      if (modifier) ReportedModifiers() = press ? ReportedModifiers() | ModifierMaskOf(vk)
                                                : ReportedModifiers() & ~ModifierMaskOf(vk);
    }
    std::vector<gunichar> text;
    text.swap(self->pendingText_);
    for (gunichar c : text) self->Post(WM_CHAR, c, 1);
    // Keys that make a character of their own on Win32 but none in the input method.
    if (press && !filtered && !self->committed_ && !alt &&
        (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB))
      self->Post(WM_CHAR, vk == VK_RETURN ? 13 : vk == VK_ESCAPE ? 27 : vk == VK_BACK ? 8 : 9, 1);
    return TRUE;
  }

  static void OnCommit(GtkIMContext*, const gchar* text, GtkNativeWindow* self) {
    if (self->resetting_) return;
    self->committed_ = true;
    for (const gchar* p = text; p && *p; p = g_utf8_next_char(p)) {
      gunichar c = g_utf8_get_char(p);
      if (c < 0x20 || c == 0x7F) continue;
      if (self->inFilter_) self->pendingText_.push_back(c);
      else self->Post(WM_CHAR, c, 1);
    }
  }

  static void OnPreeditChanged(GtkIMContext* im, GtkNativeWindow* self) {
    gchar* str = nullptr;
    PangoAttrList* attrs = nullptr;
    gint cursor = 0;  // characters
    gtk_im_context_get_preedit_string(im, &str, &attrs, &cursor);
    SStringW text = Wide(str);
    g_free(str);
    if (attrs) pango_attr_list_unref(attrs);
    self->composing_ = !text.empty();
    if (self->Hwnd()) self->host_->ImeComposition(text, cursor);
  }

  // The window gained or lost the keyboard focus: WM_ACTIVATE (WA_ACTIVE 1 / WA_INACTIVE 0).
  static gboolean OnFocus(GtkWidget*, GdkEventFocus* ev, GtkNativeWindow* self) {
    // Given to a disabled window all the same: on to the window it waits for.
    if (ev->in && self->Hwnd() && !self->host_->IsWindowEnabled()) {
      if (SHostWnd* popup = self->host_->GetEnabledPopup(); popup && popup->GetNativeWindow())
        popup->GetNativeWindow()->Raise();
    }
    if (ev->in) {
      // What was pressed or let go while another window had the keyboard.
      if (GdkKeymap* keys = gdk_keymap_get_for_display(gtk_widget_get_display(self->window_)))
        self->KeepModifiersInStep(gdk_keymap_get_modifier_state(keys));
      gtk_im_context_focus_in(self->im_);
    } else {
      self->CancelImeComposition();
      gtk_im_context_focus_out(self->im_);
    }
    self->Post(WM_ACTIVATE, ev->in ? 1 : 0, 0);
    return FALSE;
  }

  // The window manager moved or sized the window: the host follows. Our own
  // requests come back here as well and are recognised, so that an older
  // request does not undo a newer one.
  static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* ev, GtkNativeWindow* self) {
    self->RefreshStrips();
    if (self->placedOnOwner_) return FALSE;  // its place is the kit's: GDK reports it from the owner's corner
    int x = ev->x, y = ev->y;
    if (GdkWindow* gw = gtk_widget_get_window(widget)) gdk_window_get_origin(gw, &x, &y);
    CRect rc(x, y, x + ev->width, y + ev->height);
    if (self->pendingSince_) {
      const bool stale = g_get_monotonic_time() - self->pendingSince_ > 500 * 1000;
      if (rc == self->pending_ || stale) self->pendingSince_ = 0;
      if (rc == self->pending_ || !stale) return FALSE;
    }
    SHostWnd* host = self->Hwnd() ? self->host_ : nullptr;
    if (host && rc != host->GetWindowRect() && !rc.IsRectEmpty()) {
      self->rect_ = rc;
      host->MoveWindow(rc.left, rc.top, rc.Width(), rc.Height(), TRUE);
    }
    return FALSE;
  }

  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* ev, GtkNativeWindow* self) {
    self->RefreshStrips();
    SHostWnd* host = self->Hwnd() ? self->host_ : nullptr;
    if (!host || !(ev->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
    // Hiding a minimised window withdraws it, and the window manager drops its
    // iconic state with it: that is no restore. The host stays minimised and
    // hidden, as a Win32 window does, until it is shown again.
    if (ev->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) return FALSE;
    if (!gtk_widget_get_visible(self->window_)) return FALSE;
    const bool iconified = (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (iconified != static_cast<bool>(host->IsIconic()))
      self->Send(WM_SYSCOMMAND, iconified ? SC_MINIMIZE : SC_RESTORE, 0);
    return FALSE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkNativeWindow* self) {
    self->Send(WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;  // the host decides; GTK never destroys the window itself
  }

  SHostWnd* host_;
  HWND hwnd_;
  HWND owner_;
  GtkWidget* window_ = nullptr;
  GtkIMContext* im_ = nullptr;
  cairo_surface_t* back_ = nullptr;
  cairo_region_t* shape_ = nullptr;
  // What changed since the last picture, drawn and put on the window by
  // presentSource_ (see Invalidate), and the window's pixels to move first
  // (see Scroll); how they are copied and sent, and the window as cairo's
  // where its pixels are not the back buffer's.
  cairo_region_t* toPresent_ = cairo_region_create();
  guint presentSource_ = 0;
  std::vector<Scrolled> scrolls_;
  GC copyGc_ = nullptr;
  std::unique_ptr<XImagePut> put_;
  cairo_surface_t* onWindow_ = nullptr;
  // Strips of the window that worker threads put on themselves, and the
  // source that lends them after a draw of GTK's.
  XDirectStrips strips_;
  guint lendSource_ = 0;
  bool unobscured_ = false;  // no other window covers it (X11's visibility)
  bool obscured_ = false;    // other windows cover all of it (X11's visibility)
  CRect rect_, pending_;
  gint64 pendingSince_ = 0;
  bool popup_ = false, noActivate_ = false, topmost_ = false, translucent_ = false;
  // A pop-up placed from its owner's corner (see Placement); a window
  // minimised where the screen's state of it is not reported back.
  bool placedOnOwner_ = false, minimisedUnseen_ = false;
  // Input method state: a composition is open; a key is being filtered (its
  // committed text waits in pendingText_); a reset is running.
  bool composing_ = false, inFilter_ = false, resetting_ = false, committed_ = false;
  std::vector<gunichar> pendingText_;
  // The first picture was drawn; the source that tells the host of it when
  // no picture came soon after the window was shown.
  bool painted_ = false;
  guint firstPaintLate_ = 0;
  static constexpr guint kFirstPaintLateMs = 1000;
};

}  // namespace

GtkBackend::GtkBackend() = default;
GtkBackend::~GtkBackend() = default;

void GtkBackend::SetDisplayEnvironment() {
  // Windows are painted with cairo and web views never composite on a GPU,
  // so GDK's GL probe at display opening only costs time and memory (with
  // software GL it maps the whole of Mesa's LLVM). A user's own choice stands.
  SetOwnEnvironmentVariable("GDK_GL", "disable", false);
}

bool GtkBackend::OpenDisplay(std::string* why) {
  if (gdk_display_get_default()) return true;
  // X11 first: where a Wayland session has XWayland, the program places its
  // windows, grabs its hot keys and docks in the tray as on X11. A user's own
  // GDK_BACKEND still decides.
  gdk_set_allowed_backends("x11,wayland");
  if (!gtk_init_check(nullptr, nullptr)) {
    if (why) *why = "cannot open a display (DISPLAY or WAYLAND_DISPLAY)";
    return false;
  }
  TakeOverWindowScale();
  // Pango reads the font configuration on a thread of its own once the UI
  // thread's font map exists, and the first text measured waits for it. Made
  // now, the reading runs beside the rest of the start (the theme, the
  // resources, the settings) instead of in front of the main window's first
  // text. After GTK's start, which edits the environment that thread reads.
  pango_cairo_font_map_get_default();
  return true;
}

namespace {
gint XftDpi() {
  gint xftDpi = 0;  // 1024 × dots per inch, -1 when unset
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-xft-dpi", &xftDpi, nullptr);
  return xftDpi;
}
}  // namespace

// The kit scales its layouts and pictures itself and works in device pixels.
// A GDK window scale (GDK_SCALE, the desktop's scaling factor) would double
// every window a second time and stretch the pictures drawn for the kit's
// scale, so on X11 it is turned off and moved into the DPI instead, which is
// also what GTK's own dialogs then size their text by.
void GtkBackend::TakeOverWindowScale() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  const int factor = m ? gdk_monitor_get_scale_factor(m) : 1;
  if (factor <= 1) return;
  const gint dpi = XftDpi();
  gdk_x11_display_set_window_scale(display, 1);
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-xft-dpi", (dpi > 0 ? dpi : 96 * 1024) * factor, nullptr);
}

std::unique_ptr<INativeWindow> GtkBackend::CreateNativeWindow(SHostWnd* host, HWND owner, DWORD style,
                                                              DWORD exStyle, const CRect& screenRect) {
  return std::make_unique<GtkNativeWindow>(host, owner, style, exStyle, screenRect);
}

namespace {
std::vector<CRect> MonitorRects(bool workArea) {
  std::vector<CRect> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle r;
    if (workArea) gdk_monitor_get_workarea(m, &r);
    else gdk_monitor_get_geometry(m, &r);
    CRect rc(r.x, r.y, r.x + r.width, r.y + r.height);
    if (m == primary) out.insert(out.begin(), rc);
    else out.push_back(rc);
  }
  return out;
}
}  // namespace

std::vector<CRect> GtkBackend::Screens() { return MonitorRects(false); }
std::vector<CRect> GtkBackend::WorkAreas() { return MonitorRects(true); }

CPoint GtkBackend::GetCursorPos() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  return CPoint(x, y);
}

// Where GDK still scales windows itself (not X11) it is left to do so, and
// the kit stays at the DPI's own scale.
int GtkBackend::GetDpiScale() {
  if (!gdk_display_get_default()) return 100;
  const gint xftDpi = XftDpi();
  return xftDpi > 0 ? static_cast<int>((static_cast<long>(xftDpi) / 1024) * 100 / 96) : 100;
}

std::unique_ptr<IWindowBackend> CreateBackendForDisplay() {
  std::string why;
  if (GtkBackend::OpenDisplay(&why)) return std::make_unique<GtkBackend>();
  OutputDebugStringA(("kit: " + why + "; windows are drawn offscreen\n").c_str());
  return std::make_unique<OffscreenBackend>();
}

}  // namespace SOUI
