#pragma once
// The tray icon's tests: a stand-in main window that holds the icon element
// of its layout and is the main view, whose floating ball is a plain window
// of the test; texts put in at run time show their translation context.
#include <memory>
#include <vector>

#include "app/bll_main.h"
#include "platform/kit/win_api.h"
#include "platform/os/window_messages.h"
#include "tests/ui/shell/shell_fixture.h"
#include "ui/shell/shell_messages.h"
#include "ui/shell/shell_notify_icon.h"

// Records the tray menu's commands it gets, in order.
class TrayMain : public SOUI::SHostWnd, public IViewMain {
 public:
  explicit TrayMain(const wchar_t* layout = L"LAYOUT:tray_main") : SOUI::SHostWnd(layout) {}
  HWND GetMainHwnd() override { return m_hWnd; }
  void ShowFlowWnd(bool) override {}
  void ShowFlowBall(int) override {}
  HWND GetFlowHwnd() override { return flow; }
  void UpdateRecordState(COutputRecorder&, const CFileMoreSetting&) override {}
  BOOL ProcessWindowMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
    if (msg == WM_COMMAND && takeCommands && LOWORD(w) >= ID_CMD_SHOW_MAIN && LOWORD(w) <= ID_CMD_HIDE_FLOW) {
      commands.push_back(LOWORD(w));
      r = 0;
      return TRUE;
    }
    if (msg == WM_TRAY_NOTIFY && takeTrayClicks) {
      r = 7;
      return TRUE;
    }
    return SOUI::SHostWnd::ProcessWindowMessage(h, msg, w, l, r, id);
  }
  SOUI::SShellNotifyIcon* Icon() { return FindChildByName2<SOUI::SShellNotifyIcon>(L"tray"); }

  std::vector<UINT> commands;
  bool takeCommands = true;
  bool takeTrayClicks = false;  // answers 7 itself
  HWND flow = nullptr;
};

// On the offscreen back-end unless a test takes the display (UseDisplayBackend).
class TrayTest : public ShellTest {
 protected:
  using ShellTest::ShellTest;
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    app_->GetObjectFactoryMgr().RegisterWindowClass<SOUI::SShellNotifyIcon>();
    app_->SetTranslator([](const SOUI::SStringW& text, const SOUI::SStringW& ctx) { return ctx + L"|" + text; });
    hub_ = CBllMain::GetInstance();
  }
  void TearDown() override {
    if (hub_) hub_->m_pViewMain = nullptr;
    CBllMain::DestroyInstance();
    main_.reset();
    flow_.reset();
    if (driver_) driver_->Pump();
    ShellTest::TearDown();
  }

  // The main window, shown and made the main view.
  TrayMain* MakeMain(const wchar_t* layout = L"LAYOUT:tray_main") {
    main_ = std::make_unique<TrayMain>(layout);
    EXPECT_TRUE(main_->Create(nullptr));
    main_->ShowWindow(SW_SHOW);
    hub_->m_pViewMain = main_.get();
    ::PumpUiMessages();  // the icon goes to the tray after the window's first picture
    return main_.get();
  }
  // The floating ball, as the main view's.
  SOUI::SHostWnd* MakeFlow(bool shown) {
    flow_ = std::make_unique<SOUI::SHostWnd>(L"LAYOUT:main_stand_in");
    EXPECT_TRUE(flow_->Create(SOUI::GetDesktopWindow()));
    flow_->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    main_->flow = flow_->m_hWnd;
    return flow_.get();
  }
  HWND TrayHwnd() { return main_->Icon()->GetMsgWnd()->m_hWnd; }

  CBllMain* hub_ = nullptr;
  std::unique_ptr<TrayMain> main_;
  std::unique_ptr<SOUI::SHostWnd> flow_;
};
