/*
 * Puts an icon with a tool tip and a menu into the desktop's tray over the session bus, and tells
 * the owner whether a tray shows it. The constructor asks for the bus; OnBus hands the connection
 * to Serve, which exports the item and menu objects, claims a bus name and watches for the tray's
 * registry. Register and AskForHost then find out whether the item is shown, and SetInTray reports
 * it. The setters store state and emit change signals; trays read that state back through the
 * property and menu handlers. Pending calls carry a bare item pointer, so destruction cancels them
 * first.
 */
#include "platform/desktop/status_notifier_item.h"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "platform/os/debug_output.h"

namespace {

// Registration sends only the bus name, so trays look for the item at this customary path. The
// menu's path is free to choose, because trays read it from the item's Menu property.
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against this description before a handler runs. A property added
// here also needs a branch in ItemProperty, and a method one in OnItemCall if it should do
// something.
constexpr char kItemXml[] =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconThemePath' type='s' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='OverlayIconName' type='s' access='read'/>"
    "<property name='OverlayIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionIconName' type='s' access='read'/>"
    "<property name='AttentionIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionMovieName' type='s' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/>"
    "<arg name='y' type='i' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/>"
    "<arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewAttentionIcon'/>"
    "<signal name='NewOverlayIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
    "</interface></node>";

// The argument types here are what the g_variant_get format strings in the Answer methods rely on;
// change both together. Each method listed needs its row in the routes of OnMenuCall.
constexpr char kMenuXml[] =
    "<node><interface name='com.canonical.dbusmenu'>"
    "<property name='Version' type='u' access='read'/>"
    "<property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconThemePath' type='as' access='read'/>"
    "<method name='GetLayout'><arg type='i' name='parentId' direction='in'/>"
    "<arg type='i' name='recursionDepth' direction='in'/><arg type='as' name='propertyNames' direction='in'/>"
    "<arg type='u' name='revision' direction='out'/><arg type='(ia{sv}av)' name='layout' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' name='ids' direction='in'/>"
    "<arg type='as' name='propertyNames' direction='in'/>"
    "<arg type='a(ia{sv})' name='properties' direction='out'/></method>"
    "<method name='GetProperty'><arg type='i' name='id' direction='in'/><arg type='s' name='name' direction='in'/>"
    "<arg type='v' name='value' direction='out'/></method>"
    "<method name='Event'><arg type='i' name='id' direction='in'/><arg type='s' name='eventId' direction='in'/>"
    "<arg type='v' name='data' direction='in'/><arg type='u' name='timestamp' direction='in'/></method>"
    "<method name='EventGroup'><arg type='a(isvu)' name='events' direction='in'/>"
    "<arg type='ai' name='idErrors' direction='out'/></method>"
    "<method name='AboutToShow'><arg type='i' name='id' direction='in'/>"
    "<arg type='b' name='needUpdate' direction='out'/></method>"
    "<method name='AboutToShowGroup'><arg type='ai' name='ids' direction='in'/>"
    "<arg type='ai' name='updatesNeeded' direction='out'/><arg type='ai' name='idErrors' direction='out'/></method>"
    "<signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})' name='updatedProps'/>"
    "<arg type='a(ias)' name='removedProps'/></signal>"
    "<signal name='LayoutUpdated'><arg type='u' name='revision'/><arg type='i' name='parent'/></signal>"
    "<signal name='ItemActivationRequested'><arg type='i' name='id'/><arg type='u' name='timestamp'/></signal>"
    "</interface></node>";

// The caller owns the result and ~Bus releases it. Null means that the XML did not parse.
GDBusNodeInfo* Parse(const char* xml) {
  GError* err = nullptr;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, &err);
  if (!info) {  // the texts above are fixed: only a broken build gets here
    OutputDebugStringA(("tray: " + std::string(err->message) + "\n").c_str());
    g_error_free(err);
  }
  return info;
}

// Trays read "_" as the mark of a menu key; the texts mean it literally.
std::string LiteralLabel(const std::string& text) {
  // Doubling keeps the underscore visible: "my_file" becomes "my__file".
  std::string out;
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// A cancelled call means that the item may be destroyed already, so callbacks test this before
// they touch their data pointer.
bool Cancelled(GError* err) { return g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

void Say(const std::string& what, GError* err) {
  OutputDebugStringA(("tray: " + what + ": " + (err ? err->message : "?") + "\n").c_str());
}

// Answering uses up the call, so callers return straight after it.
void ReturnNoEntry(GDBusMethodInvocation* call, gint32 id) {
  g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu entry %d", id);
}

}  // namespace

// Everything held on the session bus, gathered so that one destructor can undo it at whatever
// stage set-up stopped. A zero id or null pointer means that the step was not reached or failed.
struct StatusNotifierItem::Bus {
  GCancellable* cancel = g_cancellable_new();
  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* itemInfo = nullptr;
  GDBusNodeInfo* menuInfo = nullptr;
  guint itemObject = 0, menuObject = 0;
  guint nameOwner = 0, watcherWatch = 0;
  guint hostRegistered = 0, hostUnregistered = 0;
  // These three are the registration's progress: Register needs the first two, and registered is
  // set when the watcher accepts the item. Losing the name or the watcher clears registered.
  bool nameOwned = false, watcherThere = false, registered = false;

  ~Bus() {
    g_cancellable_cancel(cancel);  // answers still under way find no item
    if (connection) {
      if (hostRegistered) g_dbus_connection_signal_unsubscribe(connection, hostRegistered);
      if (hostUnregistered) g_dbus_connection_signal_unsubscribe(connection, hostUnregistered);
      if (itemObject) g_dbus_connection_unregister_object(connection, itemObject);
      if (menuObject) g_dbus_connection_unregister_object(connection, menuObject);
    }
    if (watcherWatch) g_bus_unwatch_name(watcherWatch);
    if (nameOwner) g_bus_unown_name(nameOwner);  // the tray sees the item go
    if (connection) g_object_unref(connection);
    if (itemInfo) g_dbus_node_info_unref(itemInfo);
    if (menuInfo) g_dbus_node_info_unref(menuInfo);
    g_object_unref(cancel);
  }
};

bool StatusNotifierItem::SessionBusThere() {
  // Only looks and does not connect. A given address counts without a test; otherwise the usual
  // socket must exist, for example /run/user/1000/bus when XDG_RUNTIME_DIR is /run/user/1000.
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  gchar* socket = g_build_filename(runtime, "bus", nullptr);
  const bool there = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return there;
}

StatusNotifierItem::StatusNotifierItem(std::string id, Events events)
    : id_(std::move(id)), events_(std::move(events)), bus_(std::make_unique<Bus>()) {
  // The bus name panels expect of an item: unique per process and item.
  static int items = 0;
  // For process 4242 the first item gets org.kde.StatusNotifierItem-4242-1 and the second ends in
  // -2.
  busName_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++items);
  // Asynchronous: the answer comes from the main loop, so no event reaches the owner during
  // construction, and without a running loop the item does not get onto the bus.
  g_bus_get(G_BUS_TYPE_SESSION, bus_->cancel, OnBus, this);
}

StatusNotifierItem::~StatusNotifierItem() {
  // The bus side goes first, so that no tray can ask for the pictures while they are released.
  bus_.reset();
  for (GdkPixbuf* p : pictures_) g_object_unref(p);
}

void StatusNotifierItem::OnBus(GObject*, GAsyncResult* result, gpointer data) {
  GError* err = nullptr;
  // Once the item is gone its cancelled call answers with an error.
  GDBusConnection* connection = g_bus_get_finish(result, &err);
  if (!connection) {
    if (!Cancelled(err)) {
      Say("no session bus", err);
      static_cast<StatusNotifierItem*>(data)->SetInTray(false);
    }
    g_error_free(err);
    return;
  }
  static_cast<StatusNotifierItem*>(data)->Serve(connection);
}

void StatusNotifierItem::Serve(GDBusConnection* connection) {
  Bus& b = *bus_;
  b.connection = connection;
  b.itemInfo = Parse(kItemXml);
  b.menuInfo = Parse(kMenuXml);
  if (!b.itemInfo || !b.menuInfo) {
    SetInTray(false);
    return;
  }
  static const GDBusInterfaceVTable itemVtable = {OnItemCall, ItemProperty, nullptr, {}};
  static const GDBusInterfaceVTable menuVtable = {OnMenuCall, MenuProperty, nullptr, {}};
  GError* err = nullptr;
  // The objects are exported before the name is claimed and the watcher told, so a tray that hears
  // of the item can read it at once.
  b.itemObject = g_dbus_connection_register_object(connection, kItemPath, b.itemInfo->interfaces[0], &itemVtable,
                                                   this, nullptr, &err);
  if (b.itemObject)
    b.menuObject = g_dbus_connection_register_object(connection, kMenuPath, b.menuInfo->interfaces[0], &menuVtable,
                                                     this, nullptr, &err);
  // Covers both failures: when the item object was refused, the menu was not tried and err still
  // holds the first reason.
  if (!b.menuObject) {
    Say("cannot serve the item", err);
    g_clear_error(&err);
    SetInTray(false);
    return;
  }

  // A tray that opens later tells by a signal that it takes items.
  auto onHost = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                   gpointer data) { static_cast<StatusNotifierItem*>(data)->AskForHost(); };
  // Both signals lead to a fresh question rather than a stored count, so the answer still holds
  // when one of several hosts leaves.
  b.hostRegistered =
      g_dbus_connection_signal_subscribe(connection, nullptr, kWatcherInterface, "StatusNotifierHostRegistered",
                                         kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onHost, this, nullptr);
  b.hostUnregistered =
      g_dbus_connection_signal_subscribe(connection, nullptr, kWatcherInterface, "StatusNotifierHostUnregistered",
                                         kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onHost, this, nullptr);

  b.nameOwner = g_bus_own_name_on_connection(
      connection, busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        self->bus_->nameOwned = true;
        self->Register();
      },
      [](GDBusConnection*, const gchar* name, gpointer data) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        // This handler runs both when the name was never obtained and when it is lost later; only
        // the first case is logged.
        if (!self->bus_->nameOwned) OutputDebugStringA(("tray: cannot own " + std::string(name) + "\n").c_str());
        self->bus_->nameOwned = false;
        self->bus_->registered = false;
        self->SetInTray(false);
      },
      this, nullptr);
  // The watcher is the tray's registry; when it comes back (the panel
  // restarted) the item registers again.
  b.watcherWatch = g_bus_watch_name_on_connection(
      connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        self->bus_->watcherThere = true;
        self->Register();
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        // GDBus also calls this at the start when there is no watcher, so an owner without a tray
        // soon hears false.
        self->bus_->watcherThere = false;
        self->bus_->registered = false;
        self->SetInTray(false);
      },
      this, nullptr);
}

void StatusNotifierItem::Register() {
  Bus& b = *bus_;
  // The name and the watcher can appear in either order, and both callbacks call Register. With
  // the name first, the first call returns here and the watcher's arrival sends the request.
  if (!b.nameOwned || !b.watcherThere) return;
  g_dbus_connection_call(
      b.connection, kWatcherName, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem",
      g_variant_new("(s)", busName_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, b.cancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* err = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &err);
        if (!reply) {
          if (!Cancelled(err)) {
            Say("the tray did not take the item", err);
            static_cast<StatusNotifierItem*>(data)->SetInTray(false);
          }
          g_error_free(err);
          return;
        }
        g_variant_unref(reply);
        auto* self = static_cast<StatusNotifierItem*>(data);
        self->bus_->registered = true;
        // Being registered does not settle it yet; nothing is reported until the question about
        // the host is answered.
        self->AskForHost();
      },
      this);
}

// A watcher alone draws nothing: the item is in a tray once a host (the
// panel's part that draws items) is registered with it.
void StatusNotifierItem::AskForHost() {
  Bus& b = *bus_;
  // A host signal may come before the watcher has accepted the item; the answer to Register asks
  // again then.
  if (!b.registered) return;
  g_dbus_connection_call(
      b.connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, b.cancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* err = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &err);
        if (!reply && Cancelled(err)) {
          g_error_free(err);
          return;
        }
        auto* self = static_cast<StatusNotifierItem*>(data);
        // A watcher that does not say is taken at its word that it took the item.
        bool host = true;
        if (reply) {
          GVariant* value = nullptr;
          g_variant_get(reply, "(v)", &value);
          if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) host = g_variant_get_boolean(value);
          g_variant_unref(value);
          g_variant_unref(reply);
        } else {
          g_error_free(err);
        }
        // registered is read again because the watcher may have vanished while the question was
        // under way; a late yes must not undo that.
        self->SetInTray(self->bus_->registered && host);
      },
      this);
}

void StatusNotifierItem::SetInTray(bool inTray) {
  // While reported_ is unset even an answer equal to inTray_ goes through, so the owner gets a
  // first verdict. After that only changes are passed on: false, false, true calls it twice.
  if (reported_ && inTray == inTray_) return;
  reported_ = true;
  inTray_ = inTray;
  if (events_.trayChanged) events_.trayChanged(inTray);
}

void StatusNotifierItem::Emit(const char* path, const char* interface, const char* signal, GVariant* args) {
  // The menu object is registered last, so zero means that nothing is served yet. The new state is
  // stored already and is read when a tray asks. The emit call would have taken the floating args,
  // so here they are freed by hand.
  if (!bus_->menuObject) {
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return;
  }
  g_dbus_connection_emit_signal(bus_->connection, nullptr, path, interface, signal, args, nullptr);
}

void StatusNotifierItem::SetIcon(const std::string& themeName, const std::vector<GdkPixbuf*>& pictures) {
  iconName_ = themeName;
  // New references are taken before old ones are dropped, because a picture may be in both lists
  // and must not be freed in between.
  for (GdkPixbuf* p : pictures) g_object_ref(p);
  for (GdkPixbuf* p : pictures_) g_object_unref(p);
  pictures_ = pictures;
  Emit(kItemPath, kItemInterface, "NewIcon", nullptr);
}

void StatusNotifierItem::SetTip(const std::string& tip) {
  if (tip == tip_) return;
  tip_ = tip;
  Emit(kItemPath, kItemInterface, "NewTitle", nullptr);
  Emit(kItemPath, kItemInterface, "NewToolTip", nullptr);
}

void StatusNotifierItem::SetMenu(const std::vector<MenuItem>& items) {
  // An equal menu keeps its revision, which is what AnswerAboutToShow compares to tell the tray
  // whether to read the layout again.
  if (items == menu_) return;
  menu_ = items;
  ++menuRevision_;
  Emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", menuRevision_, 0));
}

// The pictures as trays read them: 32-bit ARGB pixels in network byte order.
GVariant* StatusNotifierItem::Pixmaps() const {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  for (GdkPixbuf* picture : pictures_) {
    // Other pixel layouts are left out; with none left the tray gets an empty list and has only
    // the icon name to go by.
    if (gdk_pixbuf_get_colorspace(picture) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(picture) != 8)
      continue;
    const int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
    const bool alpha = gdk_pixbuf_get_has_alpha(picture);
    const guchar* in = gdk_pixbuf_read_pixels(picture);
    std::vector<guchar> argb(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Rows in the picture can be padded: 22 RGB pixels take 66 bytes, while the stride may be
        // 68. The output has no padding, so with w = 22 the pixel x = 2, y = 1 starts at byte (22
        // + 2) * 4 = 96.
        const guchar* p = in + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * channels;
        guchar* o = argb.data() + (static_cast<size_t>(y) * w + x) * 4;
        o[0] = alpha ? p[3] : 255;
        o[1] = p[0];
        o[2] = p[1];
        o[3] = p[2];
      }
    }
    // Copies the pixels, so argb may go out of scope while the variant lives on.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", w, h, bytes);
  }
  return g_variant_builder_end(&list);
}

GVariant* StatusNotifierItem::ToolTip() const {
  // The fields are icon name, icon pictures, title and text; the tip goes in as the title.
  return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), tip_.c_str(),
                       "");
}

void StatusNotifierItem::OnItemCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                    GVariant*, GDBusMethodInvocation* call, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  // Answered first: what the owner does with a click is its own business.
  g_dbus_method_invocation_return_value(call, nullptr);
  if (std::strcmp(method, "Activate") == 0) {
    if (self->events_.activate) self->events_.activate();
  } else if (std::strcmp(method, "SecondaryActivate") == 0) {
    if (self->events_.secondaryActivate) self->events_.secondaryActivate();
  }
  // ContextMenu: the tray has the menu (Menu) and opens it itself. Scroll: nothing to do.
}

GVariant* StatusNotifierItem::ItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                           const gchar* name, GError** error, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  const std::string n = name;
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(self->id_.c_str());
  if (n == "Title") return g_variant_new_string(self->tip_.c_str());
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  if (n == "IconName") return g_variant_new_string(self->iconName_.c_str());
  if (n == "IconPixmap") return self->Pixmaps();
  if (n == "ToolTip") return self->ToolTip();
  if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);  // a click is Activate, not the menu
  if (n == "Menu") return g_variant_new_object_path(kMenuPath);
  if (n == "IconThemePath" || n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName")
    return g_variant_new_string("");
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap")
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

// Entry 0 is the menu itself; entries 1..n its items in order.
GVariant* StatusNotifierItem::MenuEntry(int id, bool withChildren) const {
  // Callers check id with KnownEntry first; the index below has no test of its own. The result is
  // a floating variant of id, properties and children, so the properties are child 1, which the
  // property answers rely on.
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == 0) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    // Without it the list of children stays empty but present, as the type requires. Children are
    // made with false, so the recursion ends after one level.
    if (withChildren)
      for (size_t i = 0; i < menu_.size(); ++i)
        g_variant_builder_add(&children, "v", MenuEntry(static_cast<int>(i) + 1, false));
  } else {
    // Ids are one higher than indexes: entry 2 is menu_[1].
    const MenuItem& item = menu_[static_cast<size_t>(id) - 1];
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(LiteralLabel(item.text).c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_new("(ia{sv}av)", id, &props, &children);
}

void StatusNotifierItem::Chosen(int id, const char* event) {
  // Events other than a click are ignored, and entry 0 is known but cannot be chosen. The range is
  // tested again although the callers checked it, because an earlier click of the same group may
  // have made the owner shorten the menu.
  if (std::strcmp(event, "clicked") != 0 || id < 1 || static_cast<size_t>(id) > menu_.size()) return;
  if (events_.chosen) events_.chosen(menu_[static_cast<size_t>(id) - 1].command);
}

// With three items the ids 0 to 3 are known, 4 and -1 are not; the sign test comes first so that
// the cast never sees a negative number.
bool StatusNotifierItem::KnownEntry(gint32 id) const { return id >= 0 && static_cast<size_t>(id) <= menu_.size(); }

void StatusNotifierItem::OnMenuCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                    GVariant* args, GDBusMethodInvocation* call, gpointer data) {
  using Answer = void (StatusNotifierItem::*)(GVariant* args, GDBusMethodInvocation* call);
  // Each answer method takes over the call and must answer it exactly once, on every path.
  static const struct {
    const char* method;
    Answer answer;
  } kRoutes[] = {
      {"GetLayout", &StatusNotifierItem::AnswerGetLayout},
      {"GetGroupProperties", &StatusNotifierItem::AnswerGetGroupProperties},
      {"GetProperty", &StatusNotifierItem::AnswerGetProperty},
      {"Event", &StatusNotifierItem::AnswerEvent},
      {"EventGroup", &StatusNotifierItem::AnswerEventGroup},
      {"AboutToShow", &StatusNotifierItem::AnswerAboutToShow},
      {"AboutToShowGroup", &StatusNotifierItem::AnswerAboutToShowGroup},
  };
  auto* self = static_cast<StatusNotifierItem*>(data);
  for (const auto& route : kRoutes)
    if (std::strcmp(method, route.method) == 0) return (self->*route.answer)(args, call);
  g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
}

void StatusNotifierItem::AnswerGetLayout(GVariant* args, GDBusMethodInvocation* call) {
  gint32 parent = 0, depth = 0;
  // Null skips a value: the names of the properties wanted are not looked at, and the full set is
  // sent.
  g_variant_get(args, "(ii@as)", &parent, &depth, nullptr);
  if (!KnownEntry(parent)) return ReturnNoEntry(call, parent);
  // The menu has one level, so for the root every depth but 0 gives the same, -1 for unlimited
  // included.
  g_dbus_method_invocation_return_value(call,
                                        g_variant_new("(u@(ia{sv}av))", menuRevision_, MenuEntry(parent, depth != 0)));
}

void StatusNotifierItem::AnswerGetGroupProperties(GVariant* args, GDBusMethodInvocation* call) {
  GVariantIter* ids = nullptr;
  g_variant_get(args, "(ai@as)", &ids, nullptr);
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
  gint32 id = 0;
  while (g_variant_iter_next(ids, "i", &id)) {
    // Unknown ids are left out of the answer instead of failing the whole request.
    if (!KnownEntry(id)) continue;
    GVariant* entry = MenuEntry(id, false);
    GVariant* props = g_variant_get_child_value(entry, 1);
    g_variant_builder_add(&out, "(i@a{sv})", id, props);
    g_variant_unref(props);
    g_variant_unref(g_variant_ref_sink(entry));
  }
  g_variant_iter_free(ids);
  g_dbus_method_invocation_return_value(call, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
}

void StatusNotifierItem::AnswerGetProperty(GVariant* args, GDBusMethodInvocation* call) {
  gint32 id = 0;
  const gchar* name = nullptr;
  g_variant_get(args, "(i&s)", &id, &name);
  if (!KnownEntry(id)) return ReturnNoEntry(call, id);
  GVariant* entry = g_variant_ref_sink(MenuEntry(id, false));
  GVariant* props = g_variant_get_child_value(entry, 1);
  // The lookup returns a reference of its own, so value outlives props and entry.
  GVariant* value = g_variant_lookup_value(props, name, nullptr);
  g_variant_unref(props);
  g_variant_unref(entry);
  if (!value) {
    g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", name);
    return;
  }
  g_dbus_method_invocation_return_value(call, g_variant_new("(v)", value));
  g_variant_unref(value);
}

void StatusNotifierItem::AnswerEvent(GVariant* args, GDBusMethodInvocation* call) {
  gint32 id = 0;
  const gchar* event = nullptr;
  g_variant_get(args, "(i&s@vu)", &id, &event, nullptr, nullptr);
  // event points into args, which belong to the call; the copy stays valid after the call has been
  // answered.
  const std::string what = event;
  if (!KnownEntry(id)) return ReturnNoEntry(call, id);
  // Answered before the owner acts, so a command that takes long or opens a window does not keep
  // the tray waiting.
  g_dbus_method_invocation_return_value(call, nullptr);
  Chosen(id, what.c_str());
}

void StatusNotifierItem::AnswerEventGroup(GVariant* args, GDBusMethodInvocation* call) {
  GVariantIter* events = nullptr;
  g_variant_get(args, "(a(isvu))", &events);
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  // Clicks are gathered and run after the answer, in the order sent. Unknown ids go into the error
  // list and do not stop the others.
  std::vector<std::pair<gint32, std::string>> clicks;
  gint32 id = 0;
  const gchar* event = nullptr;
  while (g_variant_iter_next(events, "(i&s@vu)", &id, &event, nullptr, nullptr)) {
    if (KnownEntry(id))
      clicks.emplace_back(id, event);
    else
      g_variant_builder_add(&errors, "i", id);
  }
  g_variant_iter_free(events);
  g_dbus_method_invocation_return_value(call, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
  for (auto& [which, what] : clicks) Chosen(which, what.c_str());
}

void StatusNotifierItem::AnswerAboutToShow(GVariant* args, GDBusMethodInvocation* call) {
  gint32 id = 0;
  g_variant_get(args, "(i)", &id);
  if (!KnownEntry(id)) return ReturnNoEntry(call, id);
  // The owner may call SetMenu from the event. With revision 4 before and a changed menu it is 5
  // after, and the answer true makes the tray fetch the layout again; an equal menu leaves 4 and
  // gives false.
  const unsigned before = menuRevision_;
  if (id == 0 && events_.menuAboutToShow) events_.menuAboutToShow();
  g_dbus_method_invocation_return_value(call, g_variant_new("(b)", menuRevision_ != before));
}

void StatusNotifierItem::AnswerAboutToShowGroup(GVariant* args, GDBusMethodInvocation* call) {
  GVariantIter* ids = nullptr;
  g_variant_get(args, "(ai)", &ids);
  const unsigned before = menuRevision_;
  // Only the root has a menu to refresh, so the owner is asked at most once however many ids are
  // listed.
  bool root = false;
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  gint32 id = 0;
  while (g_variant_iter_next(ids, "i", &id)) {
    if (!KnownEntry(id)) g_variant_builder_add(&errors, "i", id);
    root = root || id == 0;
  }
  g_variant_iter_free(ids);
  if (root && events_.menuAboutToShow) events_.menuAboutToShow();
  GVariantBuilder updates;
  g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
  if (menuRevision_ != before) g_variant_builder_add(&updates, "i", 0);
  g_dbus_method_invocation_return_value(
      call, g_variant_new("(@ai@ai)", g_variant_builder_end(&updates), g_variant_builder_end(&errors)));
}

GVariant* StatusNotifierItem::MenuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                           const gchar* name, GError** error, gpointer) {
  // These values are the same for every item, so the data pointer is not needed.
  const std::string n = name;
  if (n == "Version") return g_variant_new_uint32(3);
  if (n == "TextDirection") return g_variant_new_string("ltr");
  if (n == "Status") return g_variant_new_string("normal");
  if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}
