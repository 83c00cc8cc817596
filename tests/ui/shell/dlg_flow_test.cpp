// The floating ball on the offscreen back-end, with a stand-in for the main
// window that records the commands it receives.
#include "ui/shell/dlg_flow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "audio/output_recorder.h"
#include "platform/kit/attr_parsers.h"
#include "platform/kit/render_target.h"
#include "platform/kit/smenu.h"
#include "platform/kit/ui_def.h"
#include "platform/kit/win_api.h"
#include "tests/ui/shell/shell_fixture.h"
#include "ui/shell/shell_messages.h"

using namespace SOUI;

namespace {

// The main window as the ball sees it: the view that owns the window, and the
// window that takes WM_FLOW_COMMAND.
class MainStandIn : public SHostWnd, public IViewMain {
 public:
  MainStandIn() : SHostWnd(L"LAYOUT:main_stand_in") {}
  HWND GetMainHwnd() override { return m_hWnd; }
  void ShowFlowWnd(bool) override {}
  void ShowFlowBall(int) override {}
  void UpdateRecordState(COutputRecorder&, const CFileMoreSetting&) override {}
  BOOL ProcessWindowMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
    if (msg == WM_FLOW_COMMAND) {
      flowCommands.push_back(w);
      r = 0;
      return TRUE;
    }
    return SHostWnd::ProcessWindowMessage(h, msg, w, l, r, id);
  }
  std::vector<WPARAM> flowCommands;
};

class DlgFlowTest : public ShellTest {
 protected:
  DlgFlowTest() : ShellTest(L"UiShellTestHost") {}
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(main_.Create(nullptr));
    main_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    ball_.reset();
    main_.DestroyWindow();
    ShellTest::TearDown();
  }

  // As the main view makes it: on the desktop, WM_INITDIALOG, its view, shown.
  SDlgFlow* MakeBall() {
    ball_ = std::make_unique<SDlgFlow>();
    EXPECT_TRUE(ball_->Create(GetDesktopWindow()));
    ball_->SendMessage(WM_INITDIALOG);
    ball_->SetViewMain(&main_);
    ball_->ShowWindow(SW_SHOW);
    return ball_.get();
  }
  SWindow* Child(const wchar_t* name) { return ball_->FindChildByName(name); }
  bool Enabled(const wchar_t* name) { return (Child(name)->GetState() & WndState_Disable) == 0; }
  bool ShowsSkin(const wchar_t* name, const wchar_t* skin) {
    return Child(name)->GetBkgndSkin() == GETSKIN(skin, ball_->GetScale());
  }

  MainStandIn main_;
  std::unique_ptr<SDlgFlow> ball_;
};

TEST_F(DlgFlowTest, LayoutGivesAToolWindowOffTheTaskbarAndOnTop) {
  SDlgFlow* ball = MakeBall();
  EXPECT_EQ(ball->GetWindowRect().Width(), 240);
  EXPECT_EQ(ball->GetWindowRect().Height(), 92);
  EXPECT_TRUE(ball->IsTranslucent());
  EXPECT_TRUE(ball->IsToolWindow());
  EXPECT_FALSE(ball->IsAppWindow());
  EXPECT_TRUE(ball->IsTopmost());
  EXPECT_EQ(ball->GetWindowText(), L"悬浮窗");
  EXPECT_EQ(ball->GetTimeWnd()->GetWindowText(), L"00:00:00");
  EXPECT_EQ(Child(L"flow_start")->GetToolTipText(), L"开始");
  EXPECT_EQ(Child(L"flow_stop")->GetToolTipText(), L"停止");
  EXPECT_TRUE(Enabled(L"flow_start"));
  EXPECT_FALSE(Enabled(L"flow_stop"));
  EXPECT_TRUE(ShowsSkin(L"flow_start", L"fd_btn_start"));
  EXPECT_NE(GETSKIN(L"fd_btn_pause"), nullptr);
  EXPECT_NE(GETSKIN(L"fd_btn_stop"), nullptr);
}

TEST_F(DlgFlowTest, PlacedNearTheRightEdgeOfTheWholeDesktop) {
  struct Case {
    const char* what;
    std::vector<CRect> screens;  // in enumeration order
    CPoint topLeft;
    int left, right;
  };
  const Case cases[] = {
      {"one monitor", {CRect(0, 0, 1920, 1080)}, CPoint(1920 - 255, 60), 0, 1920},
      {"three side by side, first lower",
       {CRect(0, 100, 1920, 1180), CRect(1920, 0, 3840, 1080), CRect(-1280, 0, 0, 1024)},
       CPoint(3840 - 255, 160), -1280, 3840},
      {"right-most listed first", {CRect(1600, 0, 3200, 900), CRect(0, 0, 1600, 900)}, CPoint(3200 - 255, 60), 0,
       3200},
  };
  for (const auto& c : cases) {
    Backend()->SetScreens(c.screens);
    SDlgFlow* ball = MakeBall();
    EXPECT_EQ(ball->GetWindowRect().TopLeft(), c.topLeft) << c.what;
    EXPECT_EQ(ball->GetWindowRect().Width(), 240) << c.what;
    EXPECT_EQ(ball->GetDesktopLeft(), c.left) << c.what;
    EXPECT_EQ(ball->GetDesktopRight(), c.right) << c.what;
  }
}

// At a higher DPI the ball grows by the scale and keeps its distances to the
// desktop's right and top edges grown by the scale too, so it stays inside.
TEST_F(DlgFlowTest, ScaledToTheDpiWithItsDistancesToTheEdges) {
  const struct {
    int dpiScale;
    CRect rect;
  } cases[] = {
      {100, CRect(1920 - 255, 60, 1920 - 15, 60 + 92)},
      {150, CRect(1920 - 382, 90, 1920 - 382 + 360, 90 + 138)},
      {200, CRect(1920 - 510, 120, 1920 - 30, 120 + 184)},
  };
  // The program's layouts are in dp (its UI definition says so): DPI scaling is on.
  attr::SetDefaultUnit(LayoutUnit::dp);
  for (const auto& c : cases) {
    Backend()->SetDpiScale(c.dpiScale);
    SDlgFlow* ball = MakeBall();
    EXPECT_EQ(ball->GetScale(), c.dpiScale);
    EXPECT_EQ(ball->GetWindowRect(), c.rect) << c.dpiScale;
    // The time text keeps its own height at the scale: nothing cut at its bottom.
    SWindow* time = ball->GetTimeWnd();
    EXPECT_LE(MeasureTextSize(time->GetDrawFont(), c.dpiScale, time->GetWindowText(), DT_SINGLELINE).cy,
              time->GetTextRect().Height())
        << c.dpiScale;
  }
  Backend()->SetDpiScale(100);
  attr::SetDefaultUnit(LayoutUnit::px);
}

TEST_F(DlgFlowTest, DraggedAnywhereAndKeepsItsPlaceWhenClosedAndShownAgain) {
  SDlgFlow* ball = MakeBall();
  CPoint start = ball->GetWindowRect().TopLeft();
  // On the time text: the caption underneath moves the window.
  ASSERT_TRUE(driver_->Drag(ball, CPoint(30, 40), CPoint(-70, 90)));
  CPoint moved = ball->GetWindowRect().TopLeft();
  EXPECT_EQ(moved, CPoint(start.x - 100, start.y + 50));

  // Alt+F4 only hides the ball; it comes back where it was left.
  ball->SendMessage(WM_CLOSE);
  driver_->Pump();
  EXPECT_TRUE(IsWindow(ball->m_hWnd));
  EXPECT_FALSE(ball->IsWindowVisible());
  ball->ShowWindow(SW_SHOW);
  EXPECT_EQ(ball->GetWindowRect().TopLeft(), moved);
  EXPECT_EQ(ball->GetWindowRect().Width(), 240);
}

TEST_F(DlgFlowTest, ButtonsFollowTheRecorderState) {
  SDlgFlow* ball = MakeBall();
  COutputRecorder recorder;
  struct Case {
    const char* what;
    int state;
    const wchar_t* startSkin;
    bool stopEnabled;
  };
  const Case cases[] = {
      {"recording", REC_STATE_RECORDING, L"fd_btn_pause", true},
      {"paused", REC_STATE_RECORDING | REC_STATE_PAUSED, L"fd_btn_start", true},
      {"resumed", REC_STATE_RECORDING, L"fd_btn_pause", true},
      {"stopped", 0, L"fd_btn_start", false},
      {"stop requested while recording", REC_STATE_RECORDING | REC_STATE_STOP, L"fd_btn_pause", true},
  };
  for (const auto& c : cases) {
    recorder.state = c.state;
    ball->UpdateButtons(recorder);
    EXPECT_TRUE(ShowsSkin(L"flow_start", c.startSkin)) << c.what;
    EXPECT_EQ(Enabled(L"flow_stop"), c.stopEnabled) << c.what;
  }
  // The main view writes the elapsed time into the ball.
  ball->GetTimeWnd()->SetWindowText(L"01:02:03");
  EXPECT_EQ(driver_->GetText(L"flow_time"), L"01:02:03");
}

TEST_F(DlgFlowTest, ButtonsSendFlowCommandsToTheMainWindow) {
  SDlgFlow* ball = MakeBall();
  COutputRecorder recorder;
  // Stop starts disabled: a click on it asks nothing.
  driver_->Click(Child(L"flow_stop"));
  driver_->Click(Child(L"flow_start"));
  EXPECT_EQ(main_.flowCommands, (std::vector<WPARAM>{FLOW_CMD_START_PAUSE}));
  recorder.state = REC_STATE_RECORDING;
  ball->UpdateButtons(recorder);
  driver_->Click(Child(L"flow_start"));
  driver_->Click(Child(L"flow_stop"));
  EXPECT_EQ(main_.flowCommands, (std::vector<WPARAM>{FLOW_CMD_START_PAUSE, FLOW_CMD_START_PAUSE, FLOW_CMD_STOP}));
}

TEST_F(DlgFlowTest, DeviceCountEnablesOrDisablesStart) {
  SDlgFlow* ball = MakeBall();
  struct Step {
    WPARAM count;
    bool enabled;
  };
  // Whatever the previous state.
  const Step steps[] = {{0, false}, {0, false}, {3, true}, {1, true}, {0, false}, {1, true}};
  for (const auto& s : steps) {
    ::PostMessage(ball->m_hWnd, WM_DEVICE_LIST, s.count, 0);
    driver_->Pump();
    EXPECT_EQ(Enabled(L"flow_start"), s.enabled) << s.count;
  }
  ball->SendMessage(WM_DEVICE_LIST, 0);
  driver_->Click(Child(L"flow_start"));
  EXPECT_TRUE(main_.flowCommands.empty());
}

TEST_F(DlgFlowTest, CommandsReachTheMainWindow) {
  SDlgFlow* ball = MakeBall();
  // Hide is sent: done when the command returns.
  ball->SendMessage(WM_COMMAND, ID_CMD_HIDE_FLOW);
  EXPECT_EQ(main_.flowCommands, (std::vector<WPARAM>{FLOW_CMD_HIDE_FLOW}));
  // Exit is posted: it arrives once the loop runs.
  ball->SendMessage(WM_COMMAND, ID_CMD_EXIT);
  EXPECT_EQ(main_.flowCommands.size(), 1u);
  driver_->Pump();
  EXPECT_EQ(main_.flowCommands, (std::vector<WPARAM>{FLOW_CMD_HIDE_FLOW, FLOW_CMD_EXIT}));
  // Others are taken and ignored.
  EXPECT_EQ(ball->SendMessage(WM_COMMAND, ID_CMD_SHOW_FLOW), 0);
  driver_->Pump();
  EXPECT_EQ(main_.flowCommands.size(), 2u);

  // Show main restores and raises a hidden main window.
  main_.ShowWindow(SW_HIDE);
  SetForegroundWindow(ball->m_hWnd);
  ball->SendMessage(WM_COMMAND, ID_CMD_SHOW_MAIN);
  EXPECT_TRUE(main_.IsWindowVisible());
  EXPECT_FALSE(main_.IsIconic());
  EXPECT_EQ(GetForegroundWindow(), main_.m_hWnd);
}

TEST_F(DlgFlowTest, DoubleClickTogglesTheMainWindow) {
  SDlgFlow* ball = MakeBall();
  struct Case {
    const char* what;
    int before;  // ShowWindow command
    bool visibleAfter;
  };
  const Case cases[] = {
      {"visible", SW_SHOWNORMAL, false},
      {"hidden", SW_HIDE, true},
      {"minimised", SW_SHOWMINIMIZED, false},
  };
  for (const auto& c : cases) {
    main_.ShowWindow(c.before);
    driver_->DoubleClick(ball->GetTimeWnd());
    EXPECT_EQ(main_.IsWindowVisible(), c.visibleAfter) << c.what;
    if (c.visibleAfter) {
      EXPECT_FALSE(main_.IsIconic()) << c.what;
    }
  }
  EXPECT_TRUE(main_.flowCommands.empty());
}

TEST_F(DlgFlowTest, RightClickMenuOffersHideOpenAndExit) {
  SDlgFlow* ball = MakeBall();
  // Texts put in at run time show their translation context.
  app_->SetTranslator([](const SStringW& text, const SStringW& ctx) { return ctx + L"|" + text; });
  Backend()->SetCursorPos(CPoint(1700, 120));
  struct Case {
    UINT item;
    std::vector<WPARAM> expected;  // what the main window got afterwards
    bool mainShown;
  };
  const Case cases[] = {
      {ID_CMD_HIDE_FLOW, {FLOW_CMD_HIDE_FLOW}, false},
      {ID_CMD_EXIT, {FLOW_CMD_EXIT}, false},
      {ID_CMD_SHOW_MAIN, {}, true},
      {0, {}, false},  // cancelled with Escape
  };
  for (const auto& c : cases) {
    main_.flowCommands.clear();
    main_.ShowWindow(SW_HIDE);
    std::vector<SStringW> texts;
    std::vector<int> tops;
    CRect popupRect;
    driver_->WhenShown(L"", [&](SHostWnd* popup) {
      EXPECT_EQ(popup->m_hWnd, SMenu::ActivePopup());
      popupRect = popup->GetWindowRect();
      for (UINT id : {ID_CMD_HIDE_FLOW, ID_CMD_SHOW_MAIN, ID_CMD_EXIT}) {
        SWindow* item = driver_->Find(popup, (L"menu_" + std::to_wstring(id)).c_str());
        ASSERT_NE(item, nullptr) << id;
        texts.push_back(item->GetWindowText());
        tops.push_back(item->GetWindowRect().top);
      }
      if (c.item) {
        driver_->Click(driver_->Find(popup, (L"menu_" + std::to_wstring(c.item)).c_str()));
      } else {
        driver_->KeyPress(VK_ESCAPE);
      }
      if (SMenu::ActivePopup()) SMenu::EndMenu(0);  // never hang the test
    });
    ball->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    driver_->Pump();
    EXPECT_EQ(texts, (std::vector<SStringW>{L"text|隐藏悬浮球", L"text|打开主界面", L"text|退出主程序"})) << c.item;
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_LT(tops[0], tops[1]);
    EXPECT_LT(tops[1], tops[2]);
    EXPECT_EQ(popupRect.TopLeft(), CPoint(1700, 120)) << c.item;
    EXPECT_EQ(main_.flowCommands, c.expected) << c.item;
    EXPECT_EQ(main_.IsWindowVisible(), c.mainShown) << c.item;
  }
}

}  // namespace
