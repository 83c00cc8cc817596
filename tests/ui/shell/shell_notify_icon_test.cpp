// The tray icon on the offscreen back-end: the shell keeps icons as records
// (no display), clicks are posted as the shell would, and a stand-in main
// window holds the icon element and records the menu commands it gets.
#include "ui/shell/shell_notify_icon.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/smenu.h"
#include "platform/kit/ui_def.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/shell/tray_fixture.h"

using namespace SOUI;

namespace {

class ShellNotifyIconTest : public TrayTest {
 protected:
  ShellNotifyIconTest() : TrayTest(L"UiShellTrayTest") {}

  bool Click(UINT mouseMessage) {
    bool ok = ClickTrayIcon(TrayHwnd(), SShellNotifyIcon::kIconId, mouseMessage);
    driver_->Pump();
    return ok;
  }
  // The items of the tray menu opened by a right click, acting on it with `choose`.
  std::vector<SStringW> RightClickMenu(UINT choose, std::vector<UINT>* ids = nullptr) {
    std::vector<SStringW> texts;
    driver_->WhenShown(L"", [&](SHostWnd* popup) {
      for (UINT id : {ID_CMD_SHOW_FLOW, ID_CMD_HIDE_FLOW, ID_CMD_SHOW_MAIN, ID_CMD_EXIT}) {
        if (SWindow* item = driver_->Find(popup, (L"menu_" + std::to_wstring(id)).c_str())) {
          texts.push_back(item->GetWindowText());
          if (ids) ids->push_back(id);
        }
      }
      if (choose) {
        driver_->Click(driver_->Find(popup, (L"menu_" + std::to_wstring(choose)).c_str()));
      } else {
        driver_->KeyPress(VK_ESCAPE);
      }
      if (SMenu::ActivePopup()) SMenu::EndMenu(0);  // never hang the test
    });
    EXPECT_TRUE(Click(WM_RBUTTONDOWN));
    return texts;
  }

  testsupport::IsolatedEnvironment env_;
};

TEST_F(ShellNotifyIconTest, LayoutElementAddsTheIconAndRemovesItWithTheWindow) {
  TrayMain* main = MakeMain();
  SShellNotifyIcon* icon = main->Icon();
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->IsClass(L"window"));
  EXPECT_EQ(icon->GetObjectType(), 1);
  EXPECT_EQ(app_->GetObjectFactoryMgr().BaseClassOf(L"shellnotifyicon", Window), L"window");
  EXPECT_EQ(main->FindChildByName(L"never_made"), nullptr);

  auto icons = TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].hwnd, TrayHwnd());
  EXPECT_EQ(icons[0].id, 100u);
  EXPECT_EQ(icons[0].callbackMessage, 2135u);
  EXPECT_EQ(icons[0].tip, L"text|Quillmark 电脑录音软件");
  EXPECT_TRUE(icons[0].hasIcon);
  const NOTIFYICONDATAW& nid = icon->GetNotifyData();
  EXPECT_EQ(nid.cbSize, 956u);
  EXPECT_EQ(nid.uFlags, 7u);
  EXPECT_EQ(GetIconSize(nid.hIcon).cx, 16);
  // Trays of denser screens draw it larger: the picture comes in their sizes too.
  EXPECT_EQ(icons[0].iconSizes, (std::vector<int>{16, 24, 32, 48, 64}));
  EXPECT_EQ(icon->GetMsgWnd()->GetWindowText(), L"shell_nofity_msg_windows");
  EXPECT_EQ(icon->GetMsgWnd()->GetParent(), HWND_MESSAGE);
  EXPECT_EQ(icon->GetMenuKind(), SShellNotifyIcon::MENU_CLASSIC);
  EXPECT_EQ(icon->GetMenuTemplate(), L"SMENU:menu_tray");

  HWND tray = TrayHwnd();
  main->DestroyWindow();
  EXPECT_TRUE(TrayIcons().empty());
  EXPECT_FALSE(IsWindow(tray));
  // A click the shell had queued before finds nobody.
  EXPECT_FALSE(ClickTrayIcon(tray, 100, WM_LBUTTONDOWN));
  driver_->Pump();
}

TEST_F(ShellNotifyIconTest, AttributesPickFramesMenuKindAndNumbers) {
  TrayMain* main = MakeMain(L"LAYOUT:tray_frames");
  SShellNotifyIcon* icon = main->Icon();
  // The name that does not load is skipped; "0x1" picks the second frame.
  EXPECT_EQ(icon->GetFrameCount(), 2);
  EXPECT_EQ(icon->GetDefaultIconIndex(), 1);
  EXPECT_EQ(GetIconSize(icon->GetNotifyData().hIcon).cx, 32);
  EXPECT_EQ(icon->GetStartFrame(), 3);
  EXPECT_EQ(icon->GetDuration(), 0);
  EXPECT_EQ(icon->GetMenuKind(), SShellNotifyIcon::MENU_EX);
  EXPECT_TRUE(TrayIcons()[0].tip.empty());

  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    int kind;
    const wchar_t* menu;
  };
  const Case cases[] = {
      {L"MENU", L"SMENU:menu_tray", SShellNotifyIcon::MENU_CLASSIC, L"SMENU:menu_tray"},
      {L"menu", L"SMENU:no_such_menu", SShellNotifyIcon::MENU_CLASSIC, L"SMENU:menu_tray"},  // nothing changes
      {L"menu", L"SMENU:menu_not_a_menu", SShellNotifyIcon::MENU_NONE, L"SMENU:menu_tray"},
      {L"Menu", L"SMENU:menu_tray_ex", SShellNotifyIcon::MENU_EX, L"SMENU:menu_tray_ex"},
  };
  for (const auto& c : cases) {
    icon->SetAttribute(c.name, c.value);
    EXPECT_EQ(icon->GetMenuKind(), c.kind) << c.value;
    EXPECT_EQ(icon->GetMenuTemplate(), c.menu) << c.value;
  }
  icon->SetAttribute(L"DefIcoIdx", L"-7");
  EXPECT_EQ(icon->GetDefaultIconIndex(), -7);
  EXPECT_NE(icon->SetAttribute(L"pos", L"0,0,10,10"), E_FAIL);  // the kit window's own

  // New frames after the icon was added: the shell keeps showing the old one,
  // also when it must be added again.
  ASSERT_EQ(icon->SetAttribute(L"ico", L"no_such_icon"), S_FALSE);
  EXPECT_EQ(icon->GetFrameCount(), 0);
  EXPECT_EQ(GetIconSize(icon->GetNotifyData().hIcon).cx, 32);
  ::SendMessage(TrayHwnd(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(TrayIcons()[0].hasIcon);
}

TEST_F(ShellNotifyIconTest, UnloadableFramesFallBackToTheLogo) {
  // Without a single loadable frame the program's logo is shown at 16 pixels.
  TrayMain* main = MakeMain();
  SShellNotifyIcon* icon = main->Icon();
  main->Icon()->Destroy();
  EXPECT_TRUE(TrayIcons().empty());
  icon->SetAttribute(L"ico", L"nothing;none");
  icon->SetAttribute(L"deficoidx", L"5");
  ASSERT_TRUE(icon->CreateChildren(pugi::xml_node()));
  EXPECT_EQ(icon->GetDefaultIconIndex(), 0);
  EXPECT_EQ(GetIconSize(icon->GetNotifyData().hIcon).cx, 16);
  driver_->Pump();  // in the tray after the window's first picture
  ASSERT_EQ(TrayIcons().size(), 1u);
  EXPECT_TRUE(TrayIcons()[0].hasIcon);
}

TEST_F(ShellNotifyIconTest, TipSetLaterIsShownAtOnceAndCutTo127) {
  TrayMain* main = MakeMain();
  std::wstring longTip(200, L'录');
  main->Icon()->SetAttribute(L"tip", longTip.c_str());
  std::wstring expected = (L"text|" + longTip).substr(0, 127);
  EXPECT_EQ(TrayIcons()[0].tip, expected);
  EXPECT_EQ(std::wstring(main->Icon()->GetNotifyData().szTip), expected);
  main->Icon()->SetAttribute(L"tip", L"短");
  EXPECT_EQ(TrayIcons()[0].tip, L"text|短");
}

TEST_F(ShellNotifyIconTest, ShellRestartAddsTheIconAgain) {
  TrayMain* main = MakeMain();
  NOTIFYICONDATAW nid = main->Icon()->GetNotifyData();
  // The panel went away and took the icon with it.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  ASSERT_TRUE(TrayIcons().empty());
  EXPECT_EQ(::SendMessage(TrayHwnd(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0), TRUE);
  auto icons = TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tip, L"text|Quillmark 电脑录音软件");
  EXPECT_TRUE(icons[0].hasIcon);
  EXPECT_EQ(icons[0].callbackMessage, WM_TRAY_NOTIFY);
  // Timers of the message window are taken and do nothing.
  EXPECT_EQ(::SendMessage(TrayHwnd(), WM_TIMER, 1, 0), 0);
}

TEST_F(ShellNotifyIconTest, LeftClickTogglesTheMainWindow) {
  TrayMain* main = MakeMain();
  // A minimised window is off the screen: the click brings it back, as it
  // does one that went to the tray hidden.
  struct Case {
    const char* what;
    std::vector<int> before;
    bool visibleAfter;
  };
  const Case cases[] = {
      {"visible", {SW_SHOWNORMAL}, false},
      {"hidden", {SW_SHOWNORMAL, SW_HIDE}, true},
      {"minimised", {SW_SHOWNORMAL, SW_SHOWMINIMIZED}, true},
      {"hidden while minimised", {SW_SHOWMINIMIZED, SW_HIDE}, true},
  };
  for (const auto& c : cases) {
    for (int cmd : c.before) main->ShowWindow(cmd);
    SetForegroundWindow(TrayHwnd());
    ASSERT_TRUE(Click(WM_LBUTTONDOWN)) << c.what;
    EXPECT_EQ(main->IsWindowVisible(), c.visibleAfter) << c.what;
    if (c.visibleAfter) {
      EXPECT_FALSE(main->IsIconic()) << c.what;
      EXPECT_EQ(GetForegroundWindow(), main->m_hWnd) << c.what;
    }
  }
  // Other mouse messages are left alone.
  main->ShowWindow(SW_SHOWNORMAL);
  EXPECT_EQ(::SendMessage(TrayHwnd(), WM_TRAY_NOTIFY, 100, WM_LBUTTONUP), 1);
  EXPECT_EQ(::SendMessage(TrayHwnd(), WM_TRAY_NOTIFY, 100, WM_MOUSEMOVE), 1);
  EXPECT_TRUE(main->IsWindowVisible());
  // The main window's own map answers first when it takes the click.
  main->takeTrayClicks = true;
  EXPECT_EQ(::SendMessage(TrayHwnd(), WM_TRAY_NOTIFY, 100, WM_LBUTTONDOWN), 7);
  EXPECT_TRUE(main->IsWindowVisible());
  EXPECT_TRUE(main->commands.empty());
}

TEST_F(ShellNotifyIconTest, RightClickMenuFollowsTheFloatingBallAndSendsCommands) {
  TrayMain* main = MakeMain();
  static_cast<OffscreenBackend*>(app_->GetBackend())->SetCursorPos(CPoint(1800, 1050));
  struct Case {
    const char* what;
    bool ballShown;
    UINT choose;
    std::vector<SStringW> texts;
    std::vector<UINT> ids;
  };
  const Case cases[] = {
      {"ball hidden", false, ID_CMD_SHOW_FLOW,
       {L"text|显示悬浮球", L"text|打开主界面", L"text|退出主程序"},
       {ID_CMD_SHOW_FLOW, ID_CMD_SHOW_MAIN, ID_CMD_EXIT}},
      {"ball shown", true, ID_CMD_HIDE_FLOW,
       {L"text|隐藏悬浮球", L"text|打开主界面", L"text|退出主程序"},
       {ID_CMD_HIDE_FLOW, ID_CMD_SHOW_MAIN, ID_CMD_EXIT}},
      {"open main", true, ID_CMD_SHOW_MAIN, {}, {}},
      {"exit", false, ID_CMD_EXIT, {}, {}},
      {"cancelled", false, 0, {}, {}},
  };
  for (const auto& c : cases) {
    MakeFlow(c.ballShown);
    main->commands.clear();
    std::vector<UINT> ids;
    std::vector<SStringW> texts = RightClickMenu(c.choose, &ids);
    if (!c.texts.empty()) {
      EXPECT_EQ(texts, c.texts) << c.what;
      EXPECT_EQ(ids, c.ids) << c.what;
    }
    driver_->Pump();
    EXPECT_EQ(main->commands, c.choose ? std::vector<UINT>{c.choose} : std::vector<UINT>{}) << c.what;
  }
  // Without a main view (or before it has a ball) showing the ball is offered.
  hub_->m_pViewMain = nullptr;
  std::vector<UINT> ids;
  RightClickMenu(0, &ids);
  EXPECT_EQ(ids.front(), ID_CMD_SHOW_FLOW);
}

TEST_F(ShellNotifyIconTest, MenuKindsAndMissingTemplates) {
  TrayMain* main = MakeMain();
  SShellNotifyIcon* icon = main->Icon();
  icon->SetAttribute(L"menu", L"SMENU:menu_tray_ex");
  std::vector<UINT> ids;
  std::vector<SStringW> texts = RightClickMenu(ID_CMD_EXIT, &ids);
  EXPECT_EQ(ids, (std::vector<UINT>{ID_CMD_SHOW_FLOW, ID_CMD_SHOW_MAIN, ID_CMD_EXIT}));
  driver_->Pump();
  EXPECT_EQ(main->commands, std::vector<UINT>{ID_CMD_EXIT});

  // No menu for a root the kit's menus do not read.
  icon->SetAttribute(L"menu", L"SMENU:menu_not_a_menu");
  bool shown = false;
  driver_->WhenShown(L"", [&](SHostWnd*) {
    shown = true;
    SMenu::EndMenu(0);
  });
  ASSERT_TRUE(Click(WM_RBUTTONDOWN));
  EXPECT_FALSE(shown);
  EXPECT_EQ(SMenu::ActivePopup(), nullptr);
}

TEST_F(ShellNotifyIconTest, CommandsTheMainWindowLeavesAreDropped) {
  TrayMain* main = MakeMain();
  main->takeCommands = false;
  EXPECT_EQ(::SendMessage(TrayHwnd(), WM_COMMAND, ID_CMD_EXIT, 0), 0);
  EXPECT_TRUE(IsWindow(TrayHwnd()));
  EXPECT_EQ(TrayIcons().size(), 1u);
}

TEST_F(ShellNotifyIconTest, ExitFromTheMenuMayDestroyTheMainWindow) {
  // The main window ends the program from the command: the icon goes with it
  // while the message window is still handing the command on.
  class ClosingMain : public TrayMain {
   public:
    ClosingMain() : TrayMain(L"LAYOUT:tray_main") {}
    BOOL ProcessWindowMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
      if (msg == WM_COMMAND && LOWORD(w) == ID_CMD_EXIT) {
        DestroyWindow();
        r = 0;
        return TRUE;
      }
      return TrayMain::ProcessWindowMessage(h, msg, w, l, r, id);
    }
  };
  auto* closing = new ClosingMain;
  main_.reset(closing);
  ASSERT_TRUE(closing->Create(nullptr));
  closing->ShowWindow(SW_SHOW);
  driver_->Pump();
  HWND tray = TrayHwnd();
  RightClickMenu(ID_CMD_EXIT);
  driver_->Pump();
  EXPECT_FALSE(IsWindow(closing->m_hWnd));
  EXPECT_FALSE(IsWindow(tray));
  EXPECT_TRUE(TrayIcons().empty());
}

}  // namespace
