/*
 * Runs a private dbus-daemon and plays the tray watcher on it for tests. PrivateSessionBus starts
 * the daemon, points the session address at it and hands out connections; the fake watcher takes
 * one, exports its object, claims the watcher's name and records registered items and the signals
 * they send. Its handlers run only while the default main context is iterated, so tests wait
 * through PumpMainContextUntil. The watcher must be made after the bus and should go before it.
 */
#include "tests/support/status_notifier_watcher.h"

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport {

namespace {

// GLib checks incoming calls against this description, so only the methods and properties named
// here reach OnCall and OnProperty. The constructor registers the first interface in it.
constexpr char kWatcherXml[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "<signal name='StatusNotifierHostUnregistered'/>"
    "</interface></node>";

// A setenv that adds a name can move the environment while another thread
// (GLib's D-Bus worker, fontconfig, PulseAudio) reads it in getenv, which
// then reads freed memory; replacing a value moves nothing. So the name is
// made here, before main and any thread, and the buses below only replace
// its value. An empty address is no bus at all, as an unset one is where
// the desktop has none.
[[maybe_unused]] const bool g_sessionBusNamed = [] {
  // The last argument 0 keeps an address that is already set.
  setenv("DBUS_SESSION_BUS_ADDRESS", "", 0);
  return true;
}();

}  // namespace

// Success leaves address_ filled and the environment pointing at the new bus. On failure address_
// is empty, which makes Connect answer null and tells the destructor to leave the environment
// alone.
PrivateSessionBus::PrivateSessionBus() {
  gchar* folder = g_dir_make_tmp("test-bus-XXXXXX", nullptr);
  if (!folder) {
    why_ = "no temporary folder";
    return;
  }
  folder_ = folder;
  g_free(folder);
  const std::string address = "unix:path=" + folder_ + "/bus";
  std::string addressArg = "--address=" + address;
  // Without forking, the spawned process is the daemon itself, so daemon_ is the right one to
  // signal and wait for.
  gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>("--session"), const_cast<gchar*>("--nofork"),
                   const_cast<gchar*>("--nopidfile"), addressArg.data(), nullptr};
  GError* err = nullptr;
  // Its complaints about its file limit under a container are no news.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, &daemon_, &err)) {
    why_ = std::string("dbus-daemon: ") + err->message;
    g_error_free(err);
    return;
  }
  const char* saved = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (saved) savedAddress_ = saved;
  // Set before the loop because Connect reads it; the environment follows only once a connection
  // has succeeded.
  address_ = address;
  // 2400 tries with 25 ms between them allow at least a minute.
  for (int i = 0; i < 2400; ++i) {  // the daemon needs a moment to listen
    if (GDBusConnection* c = Connect()) {
      g_object_unref(c);
      g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  address_.clear();
  why_ = "dbus-daemon did not listen";
}

PrivateSessionBus::~PrivateSessionBus() {
  // This comes before the daemon is stopped: the shared connection must be told not to exit while
  // its bus is still there, and the session address must still name this bus when it is looked up.
  if (!address_.empty()) {
    // The process's shared session connection would end the process when
    // its bus goes.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(shared, FALSE);
      g_object_unref(shared);
    }
    g_setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_.c_str(), TRUE);  // never unset: see above
  }
  if (daemon_ > 0) {
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
    g_spawn_close_pid(daemon_);
  }
  if (!folder_.empty()) {
    // The socket goes first, since g_rmdir removes only an empty folder.
    g_remove((folder_ + "/bus").c_str());
    g_rmdir(folder_.c_str());
  }
}

// Each call opens a new connection, separate from the process's shared one, with its own unique
// name on the bus. The caller owns the reference; null means no bus or a failed attempt.
GDBusConnection* PrivateSessionBus::Connect() const {
  if (address_.empty()) return nullptr;
  return g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// Handles everything that is ready before it asks `done`, so a condition that is true at once
// still drains the context one time. The limit is looked at only between rounds, and with 0
// seconds `done` is not asked at all.
bool PumpMainContextUntil(const std::function<bool()>& done, int seconds) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < limit) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Each early return leaves m_ok as it was, and the destructor frees whatever had been made by
// then.
FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const PrivateSessionBus& bus, bool host) : host_(host) {
  m_connection = bus.Connect();
  if (!m_connection) return;
  g_dbus_connection_set_exit_on_close(m_connection, FALSE);
  info_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable = {OnCall, OnProperty, nullptr, {}};
  // Exported before the name is requested, so that a client that sees the name appear finds the
  // object behind it.
  object_ = g_dbus_connection_register_object(m_connection, "/StatusNotifierWatcher", info_->interfaces[0], &vtable,
                                              this, nullptr, nullptr);
  // No filter is given, so signals from every sender and path arrive; the callback keeps the names
  // from the item and menu interfaces only.
  signals_ = g_dbus_connection_signal_subscribe(
      m_connection, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name, GVariant*,
         gpointer self) {
        const std::string i = interface;
        if (i == "org.kde.StatusNotifierItem" || i == "com.canonical.dbusmenu")
          static_cast<FakeStatusNotifierWatcher*>(self)->signalNames_.push_back(name);
      },
      this, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return;
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  // Another owner of the name gives a different answer, and a failed registration leaves object_
  // at 0; either way the watcher is not usable.
  m_ok = object_ && answer == 1;  // the primary owner
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
  if (m_connection) {
    // Both registrations carry a plain pointer to this object, so they are withdrawn before the
    // connection closes and the object goes.
    if (signals_) g_dbus_connection_signal_unsubscribe(m_connection, signals_);
    if (object_) g_dbus_connection_unregister_object(m_connection, object_);
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
  }
  if (info_) g_dbus_node_info_unref(info_);
  // What the connection still had to do (its last replies, freeing) runs now.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void FakeStatusNotifierWatcher::SetHost() {
  // Set before the signal goes out, so that a client that reads the property in response gets
  // true.
  host_ = true;
  g_dbus_connection_emit_signal(m_connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                "StatusNotifierHostRegistered", nullptr, nullptr);
}

void FakeStatusNotifierWatcher::OnCall(GDBusConnection* connection, const gchar* sender, const gchar*,
                                       const gchar*, const gchar* method, GVariant* args,
                                       GDBusMethodInvocation* call, gpointer data) {
  auto* self = static_cast<FakeStatusNotifierWatcher*>(data);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    const gchar* service = nullptr;
    // The string is borrowed from args and is copied into `name` below. A path such as /Item from
    // sender :1.5 becomes ":1.5/Item"; a service name is stored as it came. Repeated registrations
    // are listed again.
    g_variant_get(args, "(&s)", &service);
    // An object path alone means the sender's own name.
    const std::string name = service[0] == '/' ? std::string(sender) + service : std::string(service);
    self->registered_.push_back(name);
    g_dbus_method_invocation_return_value(call, nullptr);
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", name.c_str()), nullptr);
    return;
  }
  // A host's registration is acknowledged but does not change host_; only the constructor and
  // SetHost do.
  g_dbus_method_invocation_return_value(call, nullptr);
}

GVariant* FakeStatusNotifierWatcher::OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                const gchar* name, GError**, gpointer data) {
  auto* self = static_cast<FakeStatusNotifierWatcher*>(data);
  const std::string n = name;
  if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(self->host_);
  if (n == "ProtocolVersion") return g_variant_new_int32(0);
  // The one property left is the list of items, in the order they registered; with none it is an
  // empty array of strings.
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const std::string& item : self->registered_) g_variant_builder_add(&items, "s", item.c_str());
  return g_variant_builder_end(&items);
}

// Calls asynchronously and pumps the main context meanwhile, so a service that lives in this same
// process can answer; a blocking call would keep its handler from running. The caller owns the
// reply, null on failure. `error`, if given, is always overwritten, with an empty string on
// success.
GVariant* FakeStatusNotifierWatcher::Call(const std::string& service, const char* path, const char* interface,
                                          const char* method, GVariant* args, std::string* error) {
  // Lives on the stack and is written by the callback, so this function must not return before the
  // call has finished: the call gives up after 5 s, well inside the 30 s of pumping.
  struct Answer {
    bool done = false;
    GVariant* reply = nullptr;
    std::string error;
  } answer;
  // Takes over a floating `args`, so callers pass a fresh variant and do not free it. Without
  // auto-start a service that is not running gives an error instead of being launched.
  g_dbus_connection_call(
      m_connection, service.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* a = static_cast<Answer*>(data);
        GError* err = nullptr;
        a->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &err);
        if (err) {
          a->error = err->message;
          g_error_free(err);
        }
        a->done = true;
      },
      &answer);
  // The call's own time-out answers in any case.
  PumpMainContextUntil([&] { return answer.done; }, 30);
  if (error) *error = answer.error;
  return answer.reply;
}

GVariant* FakeStatusNotifierWatcher::Property(const std::string& service, const char* path, const char* interface,
                                              const char* name) {
  GVariant* reply =
      Call(service, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  // Get wraps the value in a variant; this unpacks it with a reference of its own, so it outlives
  // the reply and the caller must release it.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

std::vector<std::string> FakeStatusNotifierWatcher::MenuLabels(const std::string& service, guint32* revision) {
  // An empty list of names asks for all properties.
  const gchar* allProperties[] = {nullptr};
  GVariant* reply = Call(service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii^as)", 0, -1, allProperties));
  if (!reply) return {"<no layout>"};
  std::vector<std::string> labels;
  GVariant* children = nullptr;
  guint32 rev = 0;
  // Skips the root's id and properties and takes only its children. Deeper submenus come with the
  // reply but are not listed.
  g_variant_get(reply, "(u(i@a{sv}@av))", &rev, nullptr, nullptr, &children);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Each child is a variant around (id, properties, children), hence the unboxing and index 1
    // for the properties.
    GVariant* entry = g_variant_get_variant(boxed);
    GVariant* props = g_variant_get_child_value(entry, 1);
    const gchar* label = nullptr;
    // The label points into props, so it is copied into the list before props is released. An
    // entry without one still takes its place, which keeps the positions true to the menu.
    labels.push_back(g_variant_lookup(props, "label", "&s", &label) ? label : "<no label>");
    g_variant_unref(props);
    g_variant_unref(entry);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(reply);
  // Written only when a layout came; after a failed call the caller's value is unchanged.
  if (revision) *revision = rev;
  return labels;
}

// Counts since the watcher was made, over all senders and both recorded interfaces. Signals not
// yet dispatched by the main context are missing, so pump before comparing.
int FakeStatusNotifierWatcher::Signals(const std::string& name) const {
  int n = 0;
  for (const std::string& s : signalNames_) n += s == name;
  return n;
}

}  // namespace testsupport
