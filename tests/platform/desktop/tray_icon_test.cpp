// The notification-area icon: records without a display, a GtkStatusIcon
// docked into a small XEmbed tray of the test's own on Xvfb, and a
// StatusNotifierItem where a watcher on a private session bus takes it.
#include "platform/desktop/tray_icon.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/os/window_messages.h"
#include "tests/support/status_notifier_fixture.h"
#include "tests/support/test_display.h"

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The icon reports to its owner with this message: wParam holds the icon's id and lParam the mouse
// message.
constexpr UINT kTrayNotify = 2135;

// Stands in for the window that owns the icon and keeps its messages in order of arrival, so tests
// can check both what came and in which order.
struct Recorder : IMessageTarget {
  std::vector<MSG> got;
  LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l) override {
    got.push_back(MSG{hwnd, msg, w, l});
    return 0;
  }
  // Filters out other traffic, such as WM_COMMAND or the registered TaskbarCreated message, which
  // lands in the same list.
  std::vector<LPARAM> Clicks() const {
    std::vector<LPARAM> v;
    for (auto& m : got)
      if (m.message == kTrayNotify) v.push_back(m.lParam);
    return v;
  }
  bool Got(UINT message) const {
    for (auto& m : got)
      if (m.message == message) return true;
    return false;
  }
};

// Window and id 100 together name the icon in later calls, and uFlags tells which of the other
// fields count. wcsncpy writes no terminator when the tip has 127 characters or more, so a caller
// with such a tip must end it itself.
NOTIFYICONDATAW Data(HWND hwnd, const wchar_t* tip, HICON icon) {
  NOTIFYICONDATAW d;
  d.cbSize = sizeof(d);
  d.hWnd = hwnd;
  d.uID = 100;
  d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  d.uCallbackMessage = kTrayNotify;
  d.hIcon = icon;
  std::wcsncpy(d.szTip, tip, 127);
  return d;
}

// Opaque red, 16 x 16, with rows of 16 * 4 = 64 bytes. The caller destroys the handle.
HICON RedIcon() {
  std::vector<std::uint32_t> px(16 * 16, 0xFFFF0000u);
  return CreateIconFromArgb32(16, 16, 16 * 4, reinterpret_cast<const std::uint8_t*>(px.data()));
}

TEST(TrayIcon, IconsAreKeptAsRecordsWithoutADisplay) {
  // Another test in the same process may have opened a display already, and then this would no
  // longer be the case without one.
  if (gdk_display_get_default()) GTEST_SKIP() << "GTK already runs on a display in this process";
  Recorder rec;
  HWND hwnd = CreateMessageWindow(&rec);
  HICON icon = RedIcon();
  std::wstring longTip(200, L'录');
  NOTIFYICONDATAW d = Data(hwnd, longTip.c_str(), icon);
  // The 200-character tip filled places 0 to 126; this ends it, so the tray sees 127 characters.
  d.szTip[127] = 0;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
  DestroyIcon(icon);  // the tray keeps its own copy
  auto icons = TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tip.size(), 127u);
  EXPECT_TRUE(icons[0].hasIcon);
  EXPECT_EQ(icons[0].iconSizes, std::vector<int>{16});

  // One icon in two sizes, as an icon file holds them: the tray takes both.
  HICON small = RedIcon();
  std::vector<std::uint32_t> px(32 * 32, 0xFFFF0000u);
  HICON large = CreateIconFromArgb32(32, 32, 32 * 4, reinterpret_cast<const std::uint8_t*>(px.data()));
  HICON both = CreateIconFromSizes({small, large});
  DestroyIcon(small);
  DestroyIcon(large);
  ASSERT_NE(both, nullptr);
  // The first picture given stands for the icon as a whole, while GetIconSizes lists them in the
  // order given. Both source icons are destroyed by now, so the combined icon must hold its own
  // pictures.
  EXPECT_EQ(GetIconSize(both).cx, 16);
  ASSERT_EQ(GetIconSizes(both).size(), 2u);
  EXPECT_EQ(GetIconSizes(both)[1].cx, 32);
  EXPECT_EQ(CreateIconFromSizes({}), nullptr);
  // Only the picture is to change now; the tip and the callback message in d are ignored.
  d.uFlags = NIF_ICON;
  d.hIcon = both;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &d));
  DestroyIcon(both);
  // The handle has just been destroyed, so d must not carry it into the calls that follow.
  d.hIcon = nullptr;
  EXPECT_EQ(TrayIcons()[0].iconSizes, (std::vector<int>{16, 32}));

  // With this flag alone the null hIcon is not looked at, and the icon keeps its pictures.
  d.uFlags = NIF_TIP;
  std::wcscpy(d.szTip, L"Quillmark 电脑录音软件");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &d));
  EXPECT_EQ(TrayIcons()[0].tip, L"Quillmark 电脑录音软件");
  EXPECT_EQ(TrayIcons()[0].callbackMessage, kTrayNotify);  // kept

  // The click reaches the owner by way of the message queue, so it is looked for after pumping.
  ASSERT_TRUE(ClickTrayIcon(hwnd, 100, WM_LBUTTONDOWN));
  PumpUiMessages();
  ASSERT_EQ(rec.Clicks(), std::vector<LPARAM>{WM_LBUTTONDOWN});
  EXPECT_EQ(rec.got.back().wParam, 100u);

  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
  // Once the icon is deleted, deleting or changing it reports failure, and a change does not bring
  // it back.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &d));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &d));
  EXPECT_TRUE(TrayIcons().empty());
  DestroyMessageWindow(hwnd);
  // An icon needs a living owner window, so adding one for the destroyed handle is refused.
  NOTIFYICONDATAW dead = Data(hwnd, L"x", nullptr);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &dead));
}

TEST(TrayIcon, RegisteredMessagesAndIconPixels) {
  UINT created = RegisterWindowMessageW(L"TaskbarCreated");
  // Registered messages start at 0xC000, above the range programs number themselves. The same name
  // must give the same number, since sender and receiver register it separately; an empty name
  // gives 0.
  EXPECT_GE(created, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(L"TaskbarCreated"), created);
  EXPECT_NE(RegisterWindowMessageW(L"Other"), created);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);

  // In premultiplied form the colour is already scaled by alpha, so red 0x40 under alpha 0x80
  // stands for a red of about 0x80.
  std::uint32_t px[2] = {0x80400000u, 0x00000000u};  // half-transparent red, premultiplied; clear
  HICON icon = CreateIconFromArgb32(2, 1, 8, reinterpret_cast<const std::uint8_t*>(px));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(GetIconSize(icon).cx, 2);
  EXPECT_EQ(CreateIconFromArgb32(0, 1, 8, reinterpret_cast<const std::uint8_t*>(px)), nullptr);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_EQ(LoadIconFromFile("/no/such.png"), nullptr);
}

// A system tray after the freedesktop.org protocol: owns _NET_SYSTEM_TRAY_S0,
// tells the clients, and docks icons that ask into its window.
class FakeTray {
 public:
  // Becomes the tray in the order clients rely on: the window exists first, then owns the
  // selection, and then the MANAGER message tells clients on the root window to look for the
  // owner. Without an X server dpy_ stays null and the other methods do nothing.
  FakeTray() : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) return;
    Window root = DefaultRootWindow(dpy_);
    m_selection = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_S0", False);
    opcode_ = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetWindowAttributes attrs{};
    attrs.background_pixel = 0x808080;
    // Keeps a window manager from moving or framing the window; Click aims at fixed screen
    // coordinates inside it.
    attrs.override_redirect = True;
    win_ = XCreateWindow(dpy_, root, 600, 700, 24, 24, 0, CopyFromParent, InputOutput, CopyFromParent,
                         CWBackPixel | CWOverrideRedirect, &attrs);
    XSelectInput(dpy_, win_, SubstructureNotifyMask | StructureNotifyMask);
    XMapRaised(dpy_, win_);
    XSetSelectionOwner(dpy_, m_selection, win_, CurrentTime);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = root;
    ev.xclient.message_type = XInternAtom(dpy_, "MANAGER", False);
    ev.xclient.format = 32;
    // The MANAGER message carries a time, the selection that was taken and the window that now
    // owns it.
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = static_cast<long>(m_selection);
    ev.xclient.data.l[2] = static_cast<long>(win_);
    XSendEvent(dpy_, root, False, StructureNotifyMask, &ev);
    XFlush(dpy_);
  }
  ~FakeTray() {
    if (!dpy_) return;
    // Closing the connection, as a crashing panel does: the server gives the
    // docked icons back to the root (save-set) before it destroys the tray.
    XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }
  // Docks every icon that asked; call while pumping.
  void Serve() {
    // XPending returns at once when nothing has arrived, so this empties the queue without
    // blocking the UI loop that runs on the same thread.
    while (dpy_ && XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      // In the tray protocol opcode 0 asks for docking, and the next field names the icon's
      // window.
      if (ev.type == ClientMessage && ev.xclient.message_type == opcode_ && ev.xclient.data.l[1] == 0) {
        Window icon = static_cast<Window>(ev.xclient.data.l[2]);
        // Must come before the move: a window in the save-set goes back to the root when this
        // connection closes, where otherwise it would be destroyed together with the tray.
        XAddToSaveSet(dpy_, icon);
        XReparentWindow(dpy_, icon, win_, 0, 0);
        XResizeWindow(dpy_, icon, 24, 24);
        XMapRaised(dpy_, icon);
        XFlush(dpy_);
      }
    }
  }

 private:
  Display* dpy_;
  Atom m_selection = 0, opcode_ = 0;
  Window win_ = 0;
};

class TrayIconGui : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // The handle stays null if a check above ends the set-up early, which is why TearDown tests
    // it.
    hwnd_ = CreateMessageWindow(&rec_);
  }
  void TearDown() override {
    if (hwnd_) DestroyMessageWindow(hwnd_);
  }
  // Docking is a conversation between the tray and GTK on a single thread, so each round serves
  // the tray's connection first and then the UI. Pass nullptr while no tray runs. False after 60
  // seconds means the condition never held.
  bool PumpUntil(const std::function<bool()>& done, FakeTray* tray) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
      if (tray) tray->Serve();
      PumpUiMessages();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Looks at the first icon only, which is enough because these tests add just one.
  static bool Embedded() {
    auto icons = TrayIcons();
    return !icons.empty() && icons[0].embedded;
  }
  static void Click(const char* button) {
    // The fake tray is 24 x 24 at 600,700, so 612,712 is its middle. Buttons are X numbers: 1 is
    // left, 3 is right.
    gchar* argv[] = {const_cast<gchar*>("xdotool"), const_cast<gchar*>("mousemove"), const_cast<gchar*>("612"),
                     const_cast<gchar*>("712"), const_cast<gchar*>("click"), const_cast<gchar*>(button), nullptr};
    gint status = -1;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                             nullptr));
  }
  Recorder rec_;
  HWND hwnd_ = nullptr;
};

TEST_F(TrayIconGui, DocksIntoTheTrayTakesClicksAndIsAddedAgainWhenTheTrayReturns) {
  auto tray = std::make_unique<FakeTray>();
  ASSERT_TRUE(tray->ok());
  HICON icon = RedIcon();
  NOTIFYICONDATAW d = Data(hwnd_, L"Quillmark 电脑录音软件", icon);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
  ASSERT_TRUE(PumpUntil(Embedded, tray.get())) << "the icon did not dock into the tray";

  Click("1");
  // A left click is two messages, press and release, so both are awaited before their order is
  // checked.
  ASSERT_TRUE(PumpUntil([&] { return rec_.Clicks().size() >= 2; }, tray.get()));
  EXPECT_EQ(rec_.Clicks()[0], WM_LBUTTONDOWN);
  EXPECT_EQ(rec_.Clicks()[1], WM_LBUTTONUP);
  Click("3");
  ASSERT_TRUE(PumpUntil([&] { return rec_.Clicks().size() >= 3; }, tray.get()));
  EXPECT_EQ(rec_.Clicks()[2], WM_RBUTTONDOWN);

  // The panel goes away and comes back: the owner is told to add its icon again.
  tray.reset();
  // No tray is served here, since the old one is gone and the icon has to notice that by itself.
  ASSERT_TRUE(PumpUntil([] { return !Embedded(); }, nullptr));
  tray = std::make_unique<FakeTray>();
  UINT created = RegisterWindowMessageW(L"TaskbarCreated");
  // Both are needed: the icon docks again without help, and the owner hears TaskbarCreated, the
  // cue on which Windows programs add their icons again.
  ASSERT_TRUE(PumpUntil([&] { return Embedded() && rec_.Got(created); }, tray.get()))
      << "the icon did not return to the new tray";
  // The same window and id name the icon that already exists, so the add succeeds without making a
  // second one.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));  // the owner's re-add updates the same icon
  EXPECT_EQ(TrayIcons().size(), 1u);
  EXPECT_EQ(TrayIcons()[0].tip, L"Quillmark 电脑录音软件");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
  DestroyIcon(icon);
}

// The same with a private session bus, where a panel's watcher comes and goes.
class TrayIconOnBusGui : public testsupport::StatusNotifierTest<TrayIconGui> {};

TEST_F(TrayIconOnBusGui, IsAStatusNotifierItemWhereATrayTakesItAndTheXEmbedIconWhileThatTrayIsAway) {
  ASSERT_TRUE(StartWatcher());
  auto tray = std::make_unique<FakeTray>();  // an XEmbed tray as well, as on KDE under X11
  ASSERT_TRUE(tray->ok());
  // Demands that the icon is not embedded as well, because the XEmbed tray is running too and the
  // program must not show twice.
  auto inSniTray = [] {
    auto icons = TrayIcons();
    return !icons.empty() && icons[0].statusNotifier && !icons[0].embedded;
  };

  HICON icon = RedIcon();
  NOTIFYICONDATAW d = Data(hwnd_, L"Quillmark 电脑录音软件", icon);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
  ASSERT_TRUE(PumpUntil(inSniTray, tray.get())) << "the icon did not go to the StatusNotifierItem tray";
  EXPECT_TRUE(TrayShowsMenu(hwnd_, 100));
  EXPECT_EQ(rec_.Clicks(), std::vector<LPARAM>{WM_RBUTTONDOWN});  // asked for its menu
  // The owner answers the request with its entries. On the bus they are numbered from 1, so
  // command 42 is entry 2.
  ASSERT_TRUE(SetTrayIconMenu(hwnd_, 100, {{44, L"显示悬浮球"}, {42, L"打开主界面"}, {43, L"退出主程序"}}));
  ASSERT_FALSE(watcher_->Registered().empty());
  // The item's bus name is not known to the owner's side, so it is taken from what the watcher saw
  // register.
  const std::string item = watcher_->Registered().back();

  // A tray item knows a single Activate and not a press and a release, so the owner must be given
  // both, as from a real click.
  GVariant* r = watcher_->Call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                               g_variant_new("(ii)", 0, 0));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  // Entry 2 is clicked, and the owner must receive its command 42 as the wParam of WM_COMMAND, not
  // the position 2.
  r = watcher_->Call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  ASSERT_TRUE(PumpUntil([&] { return rec_.Clicks().size() >= 3 && rec_.Got(WM_COMMAND); }, tray.get()));
  EXPECT_EQ(rec_.Clicks(), (std::vector<LPARAM>{WM_RBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  for (const MSG& m : rec_.got)
    if (m.message == WM_COMMAND) {
      EXPECT_EQ(m.wParam, 42u);
    }
  GVariant* title = watcher_->Property(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Title");
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(g_variant_get_string(title, nullptr), "Quillmark 电脑录音软件");
  g_variant_unref(title);

  // The panel quits: the XEmbed icon stands in, with the owner's own menu.
  watcher_.reset();
  ASSERT_TRUE(PumpUntil(Embedded, tray.get())) << "no XEmbed icon in the StatusNotifierItem's place";
  // An XEmbed tray draws no menu for the icon, so the owner is told to show its own.
  EXPECT_FALSE(TrayShowsMenu(hwnd_, 100));
  EXPECT_FALSE(TrayIcons()[0].statusNotifier);
  EXPECT_FALSE(SetTrayIconMenu(reinterpret_cast<HWND>(1), 100, {}));  // no such icon

  // It starts again: the item registers again and the stand-in goes.
  ASSERT_TRUE(StartWatcher());
  ASSERT_TRUE(PumpUntil(inSniTray, tray.get())) << "the icon did not go back to the StatusNotifierItem tray";
  EXPECT_TRUE(TrayShowsMenu(hwnd_, 100));
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
  DestroyIcon(icon);
  watcher_.reset();
  PumpUiMessages();
}

}  // namespace
