#include "platform/desktop/tray_icon.h"

#include <gtk/gtk.h>

#include <cwchar>
#include <map>
#include <memory>
#include <mutex>

#include "platform/desktop/status_notifier_item.h"
#include "platform/os/debug_output.h"
#include "platform/os/utf8_text.h"
#include "platform/os/window_messages.h"

// Last: Xlib's macros clash with other headers.
#include <gdk/gdkx.h>

// GtkStatusIcon is deprecated in GTK 3 but is still the one way to reach the
// XEmbed system tray that X11 panels offer.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// One picture in several sizes, its own first; each referenced.
struct HICON__ {
  std::vector<GdkPixbuf*> pixbufs;
};

namespace {

struct Icon {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callback = 0;
  std::wstring tip;
  std::vector<GdkPixbuf*> pictures;  // the icon's sizes, referenced
  // The XEmbed icon: the tray's own, or the stand-in while a
  // StatusNotifierItem's tray is away.
  GtkStatusIcon* status = nullptr;
  std::unique_ptr<StatusNotifierItem> item;  // where the session has a bus
  bool wasEmbedded = false;
};

struct Tray {
  std::map<std::pair<std::uintptr_t, UINT>, Icon*> icons;  // UI thread
  std::mutex namesMu;
  std::map<std::wstring, UINT> names;
};

Tray& T() {
  static auto* tray = new Tray;
  return *tray;
}

Icon* Find(HWND hwnd, UINT id) {
  auto it = T().icons.find({reinterpret_cast<std::uintptr_t>(hwnd), id});
  return it == T().icons.end() ? nullptr : it->second;
}

std::wstring TipOf(const NOTIFYICONDATAW& d) {
  return std::wstring(d.szTip, wcsnlen(d.szTip, 127));  // at most 127 characters
}

// The name the desktop knows the program by, which is also its icon's name
// in the icon theme.
std::string ProgramName() {
  const char* name = g_get_prgname();
  return name && *name ? name : "tray";
}

void Post(Icon* icon, UINT mouseMessage) {
  if (icon->callback) PostMessage(icon->hwnd, icon->callback, icon->id, static_cast<LPARAM>(mouseMessage));
}

gboolean OnButton(GtkStatusIcon*, GdkEventButton* ev, Icon* icon) {
  const bool press = ev->type == GDK_BUTTON_PRESS, dbl = ev->type == GDK_2BUTTON_PRESS;
  UINT msg = 0;
  switch (ev->button) {
    case 1: msg = dbl ? WM_LBUTTONDBLCLK : press ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case 2: msg = dbl ? WM_MBUTTONDBLCLK : press ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    case 3: msg = dbl ? WM_RBUTTONDBLCLK : press ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    default: return FALSE;
  }
  if (ev->type == GDK_3BUTTON_PRESS) return TRUE;
  Post(icon, msg);
  return TRUE;
}

// The menu key on a focused icon.
void OnPopupMenu(GtkStatusIcon*, guint, guint, Icon* icon) {
  Post(icon, WM_RBUTTONDOWN);
  Post(icon, WM_RBUTTONUP);
}

// A tray that comes back after going away asks every owner to add its icons again.
void OnEmbedded(GtkStatusIcon* status, GParamSpec*, Icon* icon) {
  if (!gtk_status_icon_is_embedded(status)) return;
  if (icon->wasEmbedded) {
    UINT created = RegisterWindowMessageW(L"TaskbarCreated");
    PostMessage(icon->hwnd, created, 0, 0);
  }
  icon->wasEmbedded = true;
}

// The picture for a tray that draws icons `size` pixels high: the smallest
// not below it, else the largest (the tray scales it down or up).
GdkPixbuf* PictureFor(const Icon* icon, int size) {
  GdkPixbuf* best = nullptr;
  for (GdkPixbuf* p : icon->pictures) {
    const int h = gdk_pixbuf_get_height(p);
    if (!best) {
      best = p;
      continue;
    }
    const int b = gdk_pixbuf_get_height(best);
    if ((h >= size && (b < size || h < b)) || (b < size && h > b)) best = p;
  }
  return best;
}

void ShowStatus(Icon* icon) {
  // Before the tray told its size the icon's own picture serves.
  const int size = gtk_status_icon_is_embedded(icon->status) ? gtk_status_icon_get_size(icon->status) : 0;
  GdkPixbuf* picture = size > 0 ? PictureFor(icon, size) : (icon->pictures.empty() ? nullptr : icon->pictures[0]);
  if (picture) gtk_status_icon_set_from_pixbuf(icon->status, picture);
  gtk_status_icon_set_tooltip_text(icon->status, WideToUtf8Lenient(icon->tip).c_str());
}

// The tray gives the icon a size: the picture of that size, which GTK
// then needs not scale.
gboolean OnSizeChanged(GtkStatusIcon*, gint, Icon* icon) {
  ShowStatus(icon);
  return FALSE;
}

// The XEmbed icon, which exists on X11 only; elsewhere GTK could only complain.
void MakeStatusIcon(Icon* icon) {
  GdkDisplay* display = gdk_display_get_default();
  if (icon->status || !display || !GDK_IS_X11_DISPLAY(display)) return;
  icon->status = gtk_status_icon_new();
  gtk_status_icon_set_title(icon->status, "Quillmark Voice Recorder");
  g_signal_connect(icon->status, "button-press-event", G_CALLBACK(OnButton), icon);
  g_signal_connect(icon->status, "button-release-event", G_CALLBACK(OnButton), icon);
  g_signal_connect(icon->status, "popup-menu", G_CALLBACK(OnPopupMenu), icon);
  g_signal_connect(icon->status, "notify::embedded", G_CALLBACK(OnEmbedded), icon);
  g_signal_connect(icon->status, "size-changed", G_CALLBACK(OnSizeChanged), icon);
  ShowStatus(icon);
  gtk_status_icon_set_visible(icon->status, TRUE);
}

void FreeStatusIcon(Icon* icon) {
  if (!icon->status) return;
  g_signal_handlers_disconnect_by_data(icon->status, icon);
  gtk_status_icon_set_visible(icon->status, FALSE);
  g_object_unref(icon->status);
  icon->status = nullptr;
}

// The icon as a StatusNotifierItem, with the XEmbed icon in its place while
// no such tray takes it. Clicks come to the owner as on the XEmbed icon; for
// the menu, which the tray draws, the owner is asked as by a right click when
// the item goes to a tray and whenever the tray is about to show the menu.
void AskForMenu(Icon* icon) {
  // Sent, not posted: a right click that came after the item left its tray
  // would open the owner's own menu.
  if (icon->callback) SendMessage(icon->hwnd, icon->callback, icon->id, WM_RBUTTONDOWN);
}

void MakeStatusNotifierItem(Icon* icon) {
  StatusNotifierItem::Events events;
  events.activate = [icon] {
    Post(icon, WM_LBUTTONDOWN);
    Post(icon, WM_LBUTTONUP);
  };
  events.secondaryActivate = [icon] {
    Post(icon, WM_MBUTTONDOWN);
    Post(icon, WM_MBUTTONUP);
  };
  events.menuAboutToShow = [icon] { AskForMenu(icon); };
  events.chosen = [icon](unsigned command) { PostMessage(icon->hwnd, WM_COMMAND, command, 0); };
  events.trayChanged = [icon](bool inTray) {
    if (inTray) {
      FreeStatusIcon(icon);
      AskForMenu(icon);
    } else {
      MakeStatusIcon(icon);
    }
  };
  icon->item = std::make_unique<StatusNotifierItem>(ProgramName(), std::move(events));
  icon->item->SetTip(WideToUtf8Lenient(icon->tip));
  icon->item->SetIcon(ProgramName(), icon->pictures);
}

// A StatusNotifierItem where the session has a bus, else the XEmbed icon at
// once. Without a display the icon stays a record.
void ChooseTray(Icon* icon) {
  if (!gdk_display_get_default()) return;
  if (StatusNotifierItem::SessionBusThere())
    MakeStatusNotifierItem(icon);
  else
    MakeStatusIcon(icon);
}

void Apply(Icon* icon, const NOTIFYICONDATAW& d, bool all) {
  if (all || (d.uFlags & NIF_MESSAGE)) icon->callback = d.uCallbackMessage;
  if (all || (d.uFlags & NIF_TIP)) icon->tip = (d.uFlags & NIF_TIP) ? TipOf(d) : icon->tip;
  const bool newPicture = (d.uFlags & NIF_ICON) && d.hIcon && !d.hIcon->pixbufs.empty();
  if (newPicture) {
    for (GdkPixbuf* p : d.hIcon->pixbufs) g_object_ref(p);
    for (GdkPixbuf* p : icon->pictures) g_object_unref(p);
    icon->pictures = d.hIcon->pixbufs;
  }
  if (icon->status) ShowStatus(icon);
  if (icon->item) {
    icon->item->SetTip(WideToUtf8Lenient(icon->tip));
    if (newPicture) icon->item->SetIcon(ProgramName(), icon->pictures);
  }
}

void Free(Icon* icon) {
  icon->item.reset();
  FreeStatusIcon(icon);
  for (GdkPixbuf* p : icon->pictures) g_object_unref(p);
  delete icon;
}

}  // namespace

HICON CreateIconFromArgb32(int width, int height, int stride, const std::uint8_t* pixels) {
  if (width <= 0 || height <= 0 || !pixels || stride < width * 4) return nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  if (!pb) return nullptr;
  guchar* out = gdk_pixbuf_get_pixels(pb);
  int outStride = gdk_pixbuf_get_rowstride(pb);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<size_t>(y) * stride);
    guchar* o = out + static_cast<size_t>(y) * outStride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = row[x];
      unsigned a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (a && a < 255) {  // undo the premultiplication
        r = r * 255 / a;
        g = g * 255 / a;
        b = b * 255 / a;
      }
      o[x * 4 + 0] = static_cast<guchar>(r);
      o[x * 4 + 1] = static_cast<guchar>(g);
      o[x * 4 + 2] = static_cast<guchar>(b);
      o[x * 4 + 3] = static_cast<guchar>(a);
    }
  }
  return new HICON__{{pb}};
}

HICON LoadIconFromFile(const std::string& path) {
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  return pb ? new HICON__{{pb}} : nullptr;
}

HICON CreateIconFromSizes(const std::vector<HICON>& sizes) {
  auto* icon = new HICON__;
  for (HICON size : sizes)
    if (size)
      for (GdkPixbuf* p : size->pixbufs) icon->pixbufs.push_back(GDK_PIXBUF(g_object_ref(p)));
  if (icon->pixbufs.empty()) {
    delete icon;
    return nullptr;
  }
  return icon;
}

BOOL DestroyIcon(HICON icon) {
  if (!icon) return FALSE;
  for (GdkPixbuf* p : icon->pixbufs) g_object_unref(p);
  delete icon;
  return TRUE;
}

SIZE GetIconSize(HICON icon) {
  if (!icon || icon->pixbufs.empty()) return {};
  return SIZE{gdk_pixbuf_get_width(icon->pixbufs[0]), gdk_pixbuf_get_height(icon->pixbufs[0])};
}

std::vector<SIZE> GetIconSizes(HICON icon) {
  std::vector<SIZE> out;
  if (icon)
    for (GdkPixbuf* p : icon->pixbufs) out.push_back(SIZE{gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p)});
  return out;
}

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  if (!data) return FALSE;
  auto key = std::make_pair(reinterpret_cast<std::uintptr_t>(data->hWnd), data->uID);
  auto it = T().icons.find(key);
  switch (message) {
    case NIM_ADD: {
      if (!IsWindow(data->hWnd)) return FALSE;
      if (it != T().icons.end()) {
        Apply(it->second, *data, false);
        if (it->second->status) gtk_status_icon_set_visible(it->second->status, TRUE);
        return TRUE;
      }
      auto* icon = new Icon;
      icon->hwnd = data->hWnd;
      icon->id = data->uID;
      Apply(icon, *data, true);
      T().icons[key] = icon;
      ChooseTray(icon);
      return TRUE;
    }
    case NIM_MODIFY:
      if (it == T().icons.end()) return FALSE;
      Apply(it->second, *data, false);
      return TRUE;
    case NIM_DELETE:
      if (it == T().icons.end()) return FALSE;
      Free(it->second);
      T().icons.erase(it);
      return TRUE;
    default:
      return FALSE;
  }
}

UINT RegisterWindowMessageW(const wchar_t* name) {
  if (!name || !*name) return 0;
  std::lock_guard lock(T().namesMu);
  auto [it, added] = T().names.emplace(name, 0xC000u + static_cast<UINT>(T().names.size()));
  return it->second;
}

std::vector<TrayIconState> TrayIcons() {
  std::vector<TrayIconState> out;
  for (auto& [key, icon] : T().icons) {
    TrayIconState state;
    state.hwnd = icon->hwnd;
    state.id = icon->id;
    state.callbackMessage = icon->callback;
    state.tip = icon->tip;
    state.hasIcon = !icon->pictures.empty();
    state.iconName = ProgramName();
    for (GdkPixbuf* p : icon->pictures) state.iconSizes.push_back(gdk_pixbuf_get_width(p));
    state.embedded = icon->status && gtk_status_icon_is_embedded(icon->status);
    state.statusNotifier = icon->item && icon->item->InTray();
    out.push_back(state);
  }
  return out;
}

bool ClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage) {
  Icon* icon = Find(hwnd, id);
  if (!icon || !icon->callback) return false;
  Post(icon, mouseMessage);
  return true;
}

bool TrayShowsMenu(HWND hwnd, UINT id) {
  Icon* icon = Find(hwnd, id);
  return icon && icon->item && icon->item->InTray();
}

BOOL SetTrayIconMenu(HWND hwnd, UINT id, const std::vector<TrayMenuItem>& items) {
  Icon* icon = Find(hwnd, id);
  if (!icon || !icon->item) return FALSE;
  std::vector<StatusNotifierItem::MenuItem> menu;
  for (const TrayMenuItem& item : items) menu.push_back({item.command, WideToUtf8Lenient(item.text)});
  icon->item->SetMenu(menu);
  return TRUE;
}

G_GNUC_END_IGNORE_DEPRECATIONS
