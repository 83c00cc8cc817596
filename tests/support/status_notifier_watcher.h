#pragma once
// A private session bus, and on it the panel's side of the StatusNotifierItem
// tray: the watcher that items register with, and calls on an item as a host
// makes them (properties, Activate, the menu). Everything runs in the
// calling thread's default main context, the one the program's UI thread
// pumps, so the test waits by pumping.
#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A dbus-daemon of the test's own, named by DBUS_SESSION_BUS_ADDRESS while
// it lives (the address before it comes back after; an empty one where
// there was none).
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
  bool ok() const { return !address_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& address() const { return address_; }
  // A connection of its own, as another program has (referenced; null on failure).
  GDBusConnection* Connect() const;

 private:
  std::string folder_, address_, why_, savedAddress_;
  GPid daemon_ = 0;
};

// Iterates the default main context until `done` or the time is up.
bool PumpMainContextUntil(const std::function<bool()>& done, int seconds = 60);

class FakeStatusNotifierWatcher {
 public:
  // With a host registered, or none until SetHost.
  explicit FakeStatusNotifierWatcher(const PrivateSessionBus& bus, bool host = true);
  // Leaves the bus, as a panel that quits.
  ~FakeStatusNotifierWatcher();
  FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
  FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;
  bool ok() const { return m_ok; }
  // The services items registered, in order.
  const std::vector<std::string>& Registered() const { return registered_; }
  // A host comes: the property says so and the signal tells the items.
  void SetHost();

  // A method call on an item, answered while pumping: the reply, or null
  // with the error's text in `error`. Takes a floating `args`.
  GVariant* Call(const std::string& service, const char* path, const char* interface, const char* method,
                 GVariant* args, std::string* error = nullptr);
  // One property of an item's interface (unboxed), or null.
  GVariant* Property(const std::string& service, const char* path, const char* interface, const char* name);
  // The labels of the entries of an item's menu (/MenuBar) as GetLayout
  // gives them ("<no label>" for an entry without one), and the layout's
  // revision; {"<no layout>"} when the call fails.
  std::vector<std::string> MenuLabels(const std::string& service, guint32* revision = nullptr);
  // How many signals of that name items have sent so far.
  int Signals(const std::string& name) const;

 private:
  static void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                     GVariant* args, GDBusMethodInvocation* call, gpointer self);
  static GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                              GError**, gpointer self);

  GDBusConnection* m_connection = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint object_ = 0, signals_ = 0;
  bool m_ok = false, host_ = false;
  std::vector<std::string> registered_;
  std::vector<std::string> signalNames_;
};

}  // namespace testsupport
