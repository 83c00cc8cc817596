// The tray icon where the panel speaks StatusNotifierItem: on a real display
// with a private session bus and a watcher of the test's own, the tray menu
// the panel reads is the program's (its texts translated, the floating
// ball's entry as the ball is), a chosen entry reaches the main window as
// its command, and a click on the icon hides and brings back the window.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/bll_main.h"
#include "platform/kit/gtk_backend.h"
#include "platform/kit/win_api.h"
#include "platform/os/window_messages.h"
#include "tests/support/status_notifier_watcher.h"
#include "tests/support/test_display.h"
#include "tests/ui/shell/shell_fixture.h"
#include "ui/shell/shell_messages.h"
#include "ui/shell/shell_notify_icon.h"

using namespace SOUI;

namespace {

constexpr char kMenu[] = "com.canonical.dbusmenu";

bool PumpUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    PumpUiMessages();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The main window with the icon in its layout; also the main view, whose
// floating ball is a plain window of the test.
class SniMain : public SHostWnd, public IViewMain {
 public:
  SniMain() : SHostWnd(L"LAYOUT:tray_main") {}
  HWND GetMainHwnd() override { return m_hWnd; }
  void ShowFlowWnd(bool) override {}
  void ShowFlowBall(int) override {}
  HWND GetFlowHwnd() override { return flow; }
  void UpdateRecordState(COutputRecorder&, const CFileMoreSetting&) override {}
  BOOL ProcessWindowMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
    if (msg == WM_COMMAND && LOWORD(w) >= ID_CMD_SHOW_MAIN && LOWORD(w) <= ID_CMD_HIDE_FLOW) {
      commands.push_back(LOWORD(w));
      r = 0;
      return TRUE;
    }
    return SHostWnd::ProcessWindowMessage(h, msg, w, l, r, id);
  }
  std::vector<UINT> commands;
  HWND flow = nullptr;
};

class TrayStatusNotifierGui : public ShellTest {
 protected:
  TrayStatusNotifierGui() : ShellTest(L"UiShellTraySniGui") {}
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    const bool there = daemon != nullptr;
    g_free(daemon);
    if (!there) {
      if (testsupport::RunningUnderCi()) FAIL() << "dbus-daemon is not installed (scripts/setup)";
      GTEST_SKIP() << "dbus-daemon is not installed";
    }
    bus_ = std::make_unique<testsupport::PrivateSessionBus>();
    ASSERT_TRUE(bus_->ok()) << bus_->why();
    watcher_ = std::make_unique<testsupport::FakeStatusNotifierWatcher>(*bus_);
    ASSERT_TRUE(watcher_->ok());
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    driver_.reset();  // real time on a real display
    auto backend = CreateBackendForDisplay();
    ASSERT_FALSE(backend->IsOffscreen()) << "GTK could not open the display";
    app_->SetBackend(std::move(backend));
    app_->GetObjectFactoryMgr().RegisterWindowClass<SShellNotifyIcon>();
    // Texts put in at run time show their translation context.
    app_->SetTranslator([](const SStringW& text, const SStringW& ctx) { return ctx + L"|" + text; });
    hub_ = CBllMain::GetInstance();
  }
  void TearDown() override {
    if (hub_) hub_->m_pViewMain = nullptr;
    CBllMain::DestroyInstance();
    if (main_) main_->DestroyWindow();
    main_.reset();
    if (flow_) flow_->DestroyWindow();
    flow_.reset();
    ShellTest::TearDown();
    watcher_.reset();
    PumpUiMessages();
    bus_.reset();
  }
  GVariant* MenuCall(const char* method, GVariant* args) {
    return watcher_->Call(item_, "/MenuBar", kMenu, method, args);
  }
  // What the panel shows on opening the menu.
  std::vector<std::string> OpenMenu() {
    GVariant* r = MenuCall("AboutToShow", g_variant_new("(i)", 0));
    if (r) g_variant_unref(r);
    const gchar* allProperties[] = {nullptr};
    r = MenuCall("GetLayout", g_variant_new("(ii^as)", 0, -1, allProperties));
    if (!r) return {"<no layout>"};
    std::vector<std::string> labels;
    GVariant* children = nullptr;
    g_variant_get(r, "(u(i@a{sv}@av))", nullptr, nullptr, nullptr, &children);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* entry = g_variant_get_variant(boxed);
      g_variant_unref(boxed);
      GVariant* props = g_variant_get_child_value(entry, 1);
      const gchar* label = nullptr;
      labels.push_back(g_variant_lookup(props, "label", "&s", &label) ? label : "");
      g_variant_unref(props);
      g_variant_unref(entry);
    }
    g_variant_unref(children);
    g_variant_unref(r);
    return labels;
  }

  std::unique_ptr<testsupport::PrivateSessionBus> bus_;
  std::unique_ptr<testsupport::FakeStatusNotifierWatcher> watcher_;
  CBllMain* hub_ = nullptr;
  std::unique_ptr<SniMain> main_;
  std::unique_ptr<SHostWnd> flow_;
  std::string item_;
};

TEST_F(TrayStatusNotifierGui, ThePanelShowsTheProgramsMenuAndItsClicksWork) {
  main_ = std::make_unique<SniMain>();
  ASSERT_TRUE(main_->Create(nullptr));
  main_->ShowWindow(SW_SHOW);
  hub_->m_pViewMain = main_.get();
  HWND tray = main_->FindChildByName2<SShellNotifyIcon>(L"tray")->GetMsgWnd()->m_hWnd;
  ASSERT_TRUE(PumpUntil([&] { return TrayShowsMenu(tray, SShellNotifyIcon::kIconId); }))
      << "the icon did not go to the StatusNotifierItem tray";
  ASSERT_EQ(watcher_->Registered().size(), 1u);
  item_ = watcher_->Registered()[0];

  EXPECT_EQ(OpenMenu(), (std::vector<std::string>{"text|显示悬浮球", "text|打开主界面", "text|退出主程序"}));
  flow_ = std::make_unique<SHostWnd>(L"LAYOUT:main_stand_in");
  ASSERT_TRUE(flow_->Create(GetDesktopWindow()));
  flow_->ShowWindow(SW_SHOW);
  main_->flow = flow_->m_hWnd;
  EXPECT_EQ(OpenMenu()[0], "text|隐藏悬浮球");

  GVariant* r = MenuCall("Event", g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  r = MenuCall("Event", g_variant_new("(isvu)", 3, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  ASSERT_TRUE(PumpUntil([&] { return main_->commands.size() >= 2; }));
  EXPECT_EQ(main_->commands, (std::vector<UINT>{ID_CMD_HIDE_FLOW, ID_CMD_EXIT}));

  // A click on the icon hides the main window; the next brings it back.
  auto activate = [&] {
    GVariant* a = watcher_->Call(item_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                 g_variant_new("(ii)", 0, 0));
    ASSERT_NE(a, nullptr);
    g_variant_unref(a);
  };
  activate();
  ASSERT_TRUE(PumpUntil([&] { return !SOUI::IsWindowVisible(main_->m_hWnd); })) << "the window was not hidden";
  activate();
  ASSERT_TRUE(PumpUntil([&] { return SOUI::IsWindowVisible(main_->m_hWnd); })) << "the window did not come back";
}

}  // namespace
