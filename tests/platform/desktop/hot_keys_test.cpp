// Global hot keys grabbed on a real X server (Xvfb), fired with xdotool.
#include "platform/desktop/hot_keys.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "platform/os/window_messages.h"
#include "tests/support/test_display.h"

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// Keeps every message in order of arrival, whatever its kind, so the tests pick out WM_HOTKEY
// themselves.
struct Recorder : IMessageTarget {
  std::vector<MSG> got;
  LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l) override {
    got.push_back(MSG{hwnd, msg, w, l});
    return 0;
  }
};

// Listed first: it must run before GTK is started in this process.
TEST(HotKeys, RegistrationFailsAndSaysWhyWithoutADisplay) {
  // With a default display already open, the failure tested here cannot be brought about, so the
  // test is skipped.
  if (gdk_display_get_default()) GTEST_SKIP() << "GTK already runs on a display in this process";
  Recorder rec;
  HWND hwnd = CreateMessageWindow(&rec);
  EXPECT_FALSE(RegisterHotKey(hwnd, 0, MOD_CONTROL, VK_F1));
  EXPECT_NE(HotKeyError().find("Ctrl+F1"), std::string::npos) << HotKeyError();
  EXPECT_NE(HotKeyError().find("no display"), std::string::npos) << HotKeyError();
  DestroyMessageWindow(hwnd);
}

TEST(HotKeys, TextNamesTheCombination) {
  EXPECT_EQ(HotKeyText(MOD_CONTROL, VK_F4), "Ctrl+F4");
  EXPECT_EQ(HotKeyText(MOD_CONTROL | MOD_ALT, 'P'), "Ctrl+Alt+P");
}

class HotKeysGui : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open the display";
    hwnd_ = CreateMessageWindow(&rec_);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and then there is no window.
    if (hwnd_) {
      // Covers the ids 0 to 3 used by the tests; for an id not registered the call just returns
      // false. The keys are given up while their window still exists.
      for (int id = 0; id < 4; ++id) UnregisterHotKey(hwnd_, id);
      DestroyMessageWindow(hwnd_);
    }
  }
  void SendKeys(const char* keys) {
    gchar* argv[] = {const_cast<gchar*>("xdotool"), const_cast<gchar*>("key"), const_cast<gchar*>(keys), nullptr};
    gint status = -1;
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on to
    // its next step.
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                             nullptr))
        << "xdotool is missing";
    ASSERT_EQ(status, 0);
  }
  // The count is of all hot keys since the window was made, not since the last call: after two
  // presses, a third one is awaited with 3.
  bool WaitForHotKeys(size_t count) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
      // Messages reach the recorder on this thread, so waiting without pumping would see nothing.
      PumpUiMessages();
      size_t n = 0;
      for (auto& m : rec_.got) n += m.message == WM_HOTKEY;
      if (n >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  Recorder rec_;
  HWND hwnd_ = nullptr;
};

TEST_F(HotKeysGui, GrabbedKeysPostTheirIdToTheWindow) {
  ASSERT_TRUE(RegisterHotKey(hwnd_, 0, MOD_CONTROL, VK_F1)) << HotKeyError();
  ASSERT_TRUE(RegisterHotKey(hwnd_, 3, MOD_CONTROL, VK_F4)) << HotKeyError();
  EXPECT_EQ(HotKeyError(), "");
  // Pressed in the opposite order to registration, so the ids must arrive as 3, then 0.
  SendKeys("ctrl+F4");
  SendKeys("ctrl+F1");
  ASSERT_TRUE(WaitForHotKeys(2));
  std::vector<MSG> keys;
  for (auto& m : rec_.got)
    if (m.message == WM_HOTKEY) keys.push_back(m);
  EXPECT_EQ(keys[0].wParam, 3u);
  EXPECT_EQ(keys[1].wParam, 0u);
  // As on Windows, the low word of lParam holds the modifiers and the high word the virtual key.
  EXPECT_EQ(LOWORD(keys[1].lParam), MOD_CONTROL);
  EXPECT_EQ(HIWORD(keys[1].lParam), VK_F1);
  // Caps Lock on does not stop it.
  SendKeys("Caps_Lock");
  // X matches a grab's modifiers exactly, and Caps Lock counts as one, so a grab of Ctrl+F1 alone
  // would miss this press.
  SendKeys("ctrl+F1");
  // A second press switches the lock off again, since its state belongs to the X server and would
  // reach later tests.
  SendKeys("Caps_Lock");
  EXPECT_TRUE(WaitForHotKeys(3));
}

int g_xerror = 0;
// Xlib's default handler ends the program on an error; this one only notes the code.
int CatchXError(Display*, XErrorEvent* e) {
  g_xerror = e->error_code;
  return 0;
}

// Grabs Ctrl+key on another connection; the X error code (0 when it worked).
int GrabElsewhere(Display* other, KeySym sym) {
  g_xerror = 0;
  // Errors of earlier requests are drawn out while the old handler is still in place, so they are
  // not taken for the grab's.
  XSync(other, False);
  auto* old = XSetErrorHandler(CatchXError);
  XGrabKey(other, XKeysymToKeycode(other, sym), ControlMask, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  // XGrabKey only queues its request. Its error arrives by the end of this round trip, which must
  // come before the old handler is put back.
  XSync(other, False);
  XSetErrorHandler(old);
  return g_xerror;
}

TEST_F(HotKeysGui, AKeyHeldByAnotherProgramFailsAndAReleasedOneIsFree) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // A second connection counts as another client to the X server, which is what makes the grabs
  // conflict.
  ASSERT_EQ(GrabElsewhere(other, XK_F2), 0);
  EXPECT_FALSE(RegisterHotKey(hwnd_, 1, MOD_CONTROL, VK_F2));
  EXPECT_NE(HotKeyError().find("another program"), std::string::npos) << HotKeyError();
  XCloseDisplay(other);  // gives the grab up

  ASSERT_TRUE(RegisterHotKey(hwnd_, 1, MOD_CONTROL, VK_F2)) << HotKeyError();
  EXPECT_FALSE(RegisterHotKey(hwnd_, 2, MOD_CONTROL, VK_F2));  // the program's own second use
  other = XOpenDisplay(nullptr);
  // The refused second registration must not have released the first: the key is still held
  // against other clients.
  EXPECT_EQ(GrabElsewhere(other, XK_F2), BadAccess);
  EXPECT_TRUE(UnregisterHotKey(hwnd_, 1));
  EXPECT_FALSE(UnregisterHotKey(hwnd_, 1));
  XSync(other, False);
  EXPECT_EQ(GrabElsewhere(other, XK_F2), 0);
  XCloseDisplay(other);
}

}  // namespace
