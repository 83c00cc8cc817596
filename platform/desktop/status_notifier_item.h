#pragma once
// The tray icon as a StatusNotifierItem, the D-Bus tray of KDE, GNOME's
// AppIndicator extension, Xfce, waybar and most Wayland panels: the item
// (org.kde.StatusNotifierItem) and its menu (com.canonical.dbusmenu) served
// on the session bus with GDBus, and registered with the tray's watcher
// (org.kde.StatusNotifierWatcher) whenever one is there, so that a panel
// that restarts gets the item back.
//
// The tray draws the item and its menu itself. A click on the item comes as
// `activate`, a middle click as `secondaryActivate`; before the tray opens
// the menu the owner is asked for it (`menuAboutToShow`, answered with
// SetMenu), and a chosen entry comes as `chosen`. UI thread only: the bus's
// calls arrive on the UI thread's main context.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class StatusNotifierItem {
 public:
  struct MenuItem {
    unsigned command = 0;
    std::string text;  // UTF-8, shown as it stands
    bool operator==(const MenuItem&) const = default;
  };
  struct Events {
    std::function<void()> activate;
    std::function<void()> secondaryActivate;
    std::function<void()> menuAboutToShow;
    std::function<void(unsigned command)> chosen;
    // A tray shows the item now (true), or no longer (false). The first call
    // says whether a tray took the item at all.
    std::function<void(bool inTray)> trayChanged;
  };

  // Whether the session has a bus: named by the environment, or the user's
  // bus socket. Without either GIO would launch a bus of its own.
  static bool SessionBusThere();

  // Goes on the session bus and looks for the tray; `id` names the item in
  // the tray's settings.
  StatusNotifierItem(std::string id, Events events);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // The icon by its name in the icon theme (trays that find it there draw
  // it at their own size), and its pictures, in the sizes given, for trays
  // that do not.
  void SetIcon(const std::string& themeName, const std::vector<GdkPixbuf*>& pictures);
  // The tip, which trays show on hover.
  void SetTip(const std::string& tip);
  // The menu's entries in order.
  void SetMenu(const std::vector<MenuItem>& items);
  bool InTray() const { return inTray_; }
  // The item's name on the bus, as given to the watcher.
  const std::string& BusName() const { return busName_; }

 private:
  struct Bus;  // the connection and everything registered on it

  static void OnBus(GObject*, GAsyncResult* result, gpointer self);
  void Serve(GDBusConnection* connection);
  void Register();
  void AskForHost();
  void SetInTray(bool inTray);
  void Emit(const char* path, const char* interface, const char* signal, GVariant* args);

  static void OnItemCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* args, GDBusMethodInvocation* call, gpointer self);
  static GVariant* ItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                GError** error, gpointer self);
  static void OnMenuCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* args, GDBusMethodInvocation* call, gpointer self);
  static GVariant* MenuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                GError** error, gpointer self);
  GVariant* Pixmaps() const;
  GVariant* ToolTip() const;
  GVariant* MenuEntry(int id, bool withChildren) const;
  // Whether a menu entry of that id exists (0 is the menu itself).
  bool KnownEntry(gint32 id) const;
  void Chosen(int id, const char* event);
  // The menu's methods, one each; every one answers its call.
  void AnswerGetLayout(GVariant* args, GDBusMethodInvocation* call);
  void AnswerGetGroupProperties(GVariant* args, GDBusMethodInvocation* call);
  void AnswerGetProperty(GVariant* args, GDBusMethodInvocation* call);
  void AnswerEvent(GVariant* args, GDBusMethodInvocation* call);
  void AnswerEventGroup(GVariant* args, GDBusMethodInvocation* call);
  void AnswerAboutToShow(GVariant* args, GDBusMethodInvocation* call);
  void AnswerAboutToShowGroup(GVariant* args, GDBusMethodInvocation* call);

  const std::string id_;
  Events events_;
  std::string busName_;
  std::string iconName_, tip_;
  std::vector<GdkPixbuf*> pictures_;  // referenced
  std::vector<MenuItem> menu_;
  unsigned menuRevision_ = 1;
  bool reported_ = false;  // trayChanged was called once
  bool inTray_ = false;
  std::unique_ptr<Bus> bus_;
};
