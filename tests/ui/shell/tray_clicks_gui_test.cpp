// The tray icon's left clicks on a real X display under a real window
// manager (openbox), which minimises for real: after the main window was
// minimised ("Minimize" on closing), the first click brings it back, and
// each click after hides or brings back the window in turn, never out of
// step with what the screen shows.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>

#include "app/bll_main.h"
#include "platform/desktop/tray_icon.h"
#include "platform/os/native_toplevel.h"
#include "platform/os/window_messages.h"
#include "tests/support/test_display.h"
#include "tests/ui/shell/shell_fixture.h"
#include "ui/shell/shell_messages.h"
#include "ui/shell/shell_notify_icon.h"

// Last: Xlib's macros clash with other headers.
#include <gdk/gdkx.h>

#include "tests/support/openbox.h"

using namespace SOUI;

namespace {

class TrayClicksGui : public ShellTest {
 protected:
  TrayClicksGui() : ShellTest(L"UiShellTrayClicksGui") {}
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    driver_.reset();  // real time on a real display
    ASSERT_NO_FATAL_FAILURE(UseDisplayBackend());
    app_->GetObjectFactoryMgr().RegisterWindowClass<SShellNotifyIcon>();
    if (const std::string why = wm_.Start(); !why.empty()) {
      if (wm_.installed() || testsupport::RunningUnderCi()) FAIL() << why << " (scripts/setup)";
      GTEST_SKIP() << why;
    }
    hub_ = CBllMain::GetInstance();
  }
  void TearDown() override {
    if (hub_) hub_->m_pViewMain = nullptr;
    CBllMain::DestroyInstance();
    if (main_) main_->DestroyWindow();
    main_.reset();
    ShellTest::TearDown();
  }
  GdkWindow* Native() {
    GtkWindow* w = GetNativeToplevel(main_->m_hWnd);
    return w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
  }
  // What the screen shows: the window mapped and not an icon.
  bool OnScreen() {
    GdkWindow* w = Native();
    return w && gdk_window_is_viewable(w) && !(gdk_window_get_state(w) & GDK_WINDOW_STATE_ICONIFIED);
  }
  bool Withdrawn() {
    GdkWindow* w = Native();
    return !w || (gdk_window_get_state(w) & GDK_WINDOW_STATE_WITHDRAWN);
  }
  void Click() {
    HWND tray = main_->FindChildByName2<SShellNotifyIcon>(L"tray")->GetMsgWnd()->m_hWnd;
    ASSERT_TRUE(ClickTrayIcon(tray, SShellNotifyIcon::kIconId, WM_LBUTTONDOWN));
  }
  // Lets the window manager answer: its state events come back after a while.
  void Settle() { PumpUiUntil([] { return false; }, std::chrono::milliseconds(700)); }

  CBllMain* hub_ = nullptr;
  std::unique_ptr<SHostWnd> main_;
  testsupport::ScopedOpenbox wm_;
};

TEST_F(TrayClicksGui, ClicksStayInStepAfterTheWindowWasMinimised) {
  main_ = std::make_unique<SHostWnd>(L"LAYOUT:tray_main");
  ASSERT_TRUE(main_->Create(nullptr));
  main_->ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUiUntil([&] { return OnScreen(); })) << "the window never appeared";
  // The icon goes to the tray once the window's first picture is out.
  ASSERT_TRUE(PumpUiUntil([&] { return !TrayIcons().empty(); })) << "the icon never reached the tray";

  // "Minimize" from the close question. On a loaded machine the window
  // manager may take the window over only after the first request: asked again.
  bool iconic = false;
  for (int i = 0; i < 10 && !iconic; ++i) {
    main_->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    iconic = PumpUiUntil([&] { return Native() && (gdk_window_get_state(Native()) & GDK_WINDOW_STATE_ICONIFIED); },
                       std::chrono::seconds(3));
  }
  ASSERT_TRUE(iconic) << "the window manager did not minimise the window";
  Settle();

  struct Step {
    const char* what;
    bool shown;
  } steps[] = {{"first click brings it back", true}, {"second click hides", false},
               {"third click brings it back", true}, {"fourth click hides", false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Click();
    if (s.shown) {
      EXPECT_TRUE(PumpUiUntil([&] { return OnScreen(); }));
    } else {
      EXPECT_TRUE(PumpUiUntil([&] { return Withdrawn(); }));
    }
    Settle();
    EXPECT_EQ(OnScreen(), s.shown);
    EXPECT_EQ(main_->IsWindowVisible() != FALSE, s.shown);
    EXPECT_FALSE(main_->IsIconic() && s.shown);
  }
}

}  // namespace
