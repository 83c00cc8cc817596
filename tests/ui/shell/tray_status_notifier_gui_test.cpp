// The tray icon where the panel speaks StatusNotifierItem: on a real display
// with a private session bus and a watcher of the test's own, the tray menu
// the panel reads is the program's (its texts translated, the floating
// ball's entry as the ball is), a chosen entry reaches the main window as
// its command, and a click on the icon hides and brings back the window.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/status_notifier_fixture.h"
#include "tests/support/test_display.h"
#include "tests/ui/shell/tray_fixture.h"

using namespace SOUI;

namespace {

constexpr char kMenu[] = "com.canonical.dbusmenu";

class TrayStatusNotifierGui : public testsupport::StatusNotifierTest<TrayTest> {
 protected:
  TrayStatusNotifierGui() : StatusNotifierTest(L"UiShellTraySniGui") {}
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    StatusNotifierTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(StartWatcher());
    driver_.reset();  // real time on a real display
    ASSERT_NO_FATAL_FAILURE(UseDisplayBackend());
  }
  GVariant* MenuCall(const char* method, GVariant* args) {
    return watcher_->Call(item_, "/MenuBar", kMenu, method, args);
  }
  // What the panel shows on opening the menu.
  std::vector<std::string> OpenMenu() {
    GVariant* r = MenuCall("AboutToShow", g_variant_new("(i)", 0));
    if (r) g_variant_unref(r);
    return watcher_->MenuLabels(item_);
  }

  std::string item_;
};

TEST_F(TrayStatusNotifierGui, ThePanelShowsTheProgramsMenuAndItsClicksWork) {
  ASSERT_NE(MakeMain()->m_hWnd, nullptr);
  HWND tray = TrayHwnd();
  ASSERT_TRUE(PumpUiUntil([&] { return TrayShowsMenu(tray, SShellNotifyIcon::kIconId); }))
      << "the icon did not go to the StatusNotifierItem tray";
  ASSERT_EQ(watcher_->Registered().size(), 1u);
  item_ = watcher_->Registered()[0];

  EXPECT_EQ(OpenMenu(), (std::vector<std::string>{"text|显示悬浮球", "text|打开主界面", "text|退出主程序"}));
  ASSERT_NE(MakeFlow(true)->m_hWnd, nullptr);
  EXPECT_EQ(OpenMenu()[0], "text|隐藏悬浮球");

  GVariant* r = MenuCall("Event", g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  r = MenuCall("Event", g_variant_new("(isvu)", 3, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  ASSERT_TRUE(PumpUiUntil([&] { return main_->commands.size() >= 2; }));
  EXPECT_EQ(main_->commands, (std::vector<UINT>{ID_CMD_HIDE_FLOW, ID_CMD_EXIT}));

  // A click on the icon hides the main window; the next brings it back.
  auto activate = [&] {
    GVariant* a = watcher_->Call(item_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                 g_variant_new("(ii)", 0, 0));
    ASSERT_NE(a, nullptr);
    g_variant_unref(a);
  };
  activate();
  ASSERT_TRUE(PumpUiUntil([&] { return !SOUI::IsWindowVisible(main_->m_hWnd); })) << "the window was not hidden";
  activate();
  ASSERT_TRUE(PumpUiUntil([&] { return SOUI::IsWindowVisible(main_->m_hWnd); })) << "the window did not come back";
  // Minimised (closing with "Minimize"): the first click brings it back.
  main_->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(SOUI::IsIconic(main_->m_hWnd));
  activate();
  ASSERT_TRUE(PumpUiUntil([&] { return !SOUI::IsIconic(main_->m_hWnd) && SOUI::IsWindowVisible(main_->m_hWnd); }))
      << "the first click left the window minimised";
}

}  // namespace
