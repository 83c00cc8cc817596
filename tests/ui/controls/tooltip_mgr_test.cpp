/*
 * Moves a simulated mouse over a host window on a virtual clock and checks when the shared tip
 * window appears, where it stands, what it says and what hides it. SetUp() takes the tip from the
 * host's tooltip manager, so tip_ is a borrowed pointer, usable only while the host lives. A tip
 * becomes visible through a mouse move onto an element followed by the full delay, and the last
 * test also feeds the tip directly.
 */
#include "ui/controls/tooltip_mgr.h"

#include <gtest/gtest.h>

#include "platform/kit/win_api.h"
#include "tests/ui/controls/dlg_base_fixture.h"

namespace {

using namespace SOUI;

class TooltipTest : public DlgBaseTest {
 protected:
  void SetUp() override {
    DlgBaseTest::SetUp();
    // With the host at 100, 100, a client point such as 30, 20 is 130, 120 on the screen.
    ASSERT_TRUE(host_.Create(nullptr, 100, 100, 0, 0));
    host_.ShowWindow(SW_SHOW);
    auto* mgr = dynamic_cast<SMgrTooltip*>(host_.m_pTipCtrl);
    // A fatal failure in SetUp() keeps the test body from running, so the tests use tip_
    // unchecked.
    ASSERT_NE(mgr, nullptr);
    tip_ = mgr->GetCommonTip();
    ASSERT_NE(tip_, nullptr);
    ASSERT_NE(tip_->m_hWnd, nullptr);
  }
  void TearDown() override {
    host_.DestroyWindow();
    DlgBaseTest::TearDown();
  }
  void Wait(int ms) {
    // The clock moves first, so that messages caused by expired timers are handled before the test
    // looks.
    driver_->AdvanceTime(ms);
    driver_->Pump();
  }
  // Over "txt_two" (10,10 .. 110,40) until the tip shows.
  void ShowTwoLineTip() {
    driver_->MoveMouse(&host_, CPoint(30, 120));  // "txt_none": clears
    driver_->MoveMouse(&host_, CPoint(30, 20));
    Wait(300);
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(tip_->IsTipShown());
  }
  SStringW ShownText() const { return tip_->FindChildByName(L"txt_tip")->GetWindowText(); }

  SDlgBaseWnd host_{L"LAYOUT:base_tips"};
  STooltipCmn* tip_ = nullptr;
};

TEST_F(TooltipTest, TheCommonTipWindowIsHiddenUntitledForTipsAndHasNoManagerOfItsOwn) {
  EXPECT_FALSE(tip_->IsWindowVisible());
  EXPECT_EQ(tip_->GetWindowText(), L"template_stooltipcmn");
  EXPECT_EQ(dynamic_cast<SMgrTooltip*>(tip_->m_pTipCtrl), nullptr);
  // Without this style, clicking the tip could take the activation away from the host.
  EXPECT_TRUE(tip_->GetExStyle() & WS_EX_NOACTIVATE);
  EXPECT_TRUE(tip_->GetExStyle() & WS_EX_TOPMOST);
}

TEST_F(TooltipTest, ShowsAfterTheDelayBelowTheCursorOnTwoLinesAndHidesAfterTheSpan) {
  driver_->MoveMouse(&host_, CPoint(30, 20));
  // The text is set as soon as the mouse enters; only the showing waits for the delay.
  EXPECT_EQ(tip_->GetTipText(), L"first\nsecond");
  Wait(299);
  EXPECT_FALSE(tip_->IsTipShown());
  Wait(1);
  ASSERT_TRUE(tip_->IsTipShown());
  const CRect shown = tip_->GetWindowRect();
  EXPECT_EQ(shown.TopLeft(), CPoint(130, 120 + STooltipCmn::kBelowCursor));
  EXPECT_EQ(ShownText(), L"first\nsecond");
  // A bound of one and a half lines tells two lines from one without fixing the exact height: a
  // 16-pixel line requires more than 24.
  const CSize oneLine = MeasureTextSize(SFontDesc::Default(), 100, L"first", DT_SINGLELINE);
  EXPECT_GT(shown.Height(), oneLine.cy * 3 / 2);

  // Moving inside the element neither restarts the delay nor moves the tip.
  driver_->MoveMouse(&host_, CPoint(90, 30));
  Wait(299);
  EXPECT_TRUE(tip_->IsTipShown());
  EXPECT_EQ(tip_->GetWindowRect(), shown);

  // Together with the 299 ms above this makes 5000 since the tip appeared, so the move inside the
  // element did not extend the span.
  Wait(5000 - 299);
  EXPECT_FALSE(tip_->IsTipShown());
}

TEST_F(TooltipTest, ButtonPressesHideTheTipAndDoubleClicksLeaveIt) {
  struct Case {
    UINT msg;
    bool stays;
  };
  const Case cases[] = {{WM_LBUTTONDOWN, false}, {WM_LBUTTONUP, false},    {WM_RBUTTONDOWN, false},
                        {WM_RBUTTONUP, false},   {WM_MBUTTONDOWN, false},  {WM_MBUTTONUP, false},
                        {WM_LBUTTONDBLCLK, true}, {WM_RBUTTONDBLCLK, true}};
  for (const auto& c : cases) {
    // Every case starts from a freshly shown tip. One left standing by a double click is cleared
    // by the helper's first move.
    ShowTwoLineTip();
    host_.SendMessage(c.msg, 0, MAKELPARAM(30, 20));
    EXPECT_EQ(tip_->IsTipShown(), c.stays) << c.msg;
  }
}

TEST_F(TooltipTest, LeavingTheElementHidesAndAnotherTipReplacesTheShownOneAtOnce) {
  ShowTwoLineTip();
  const CPoint corner = tip_->GetWindowRect().TopLeft();
  driver_->MoveMouse(&host_, CPoint(30, 70));  // "txt_plain"
  // There is no wait before this check: while a tip is visible, the next one skips the delay and
  // keeps the old corner.
  EXPECT_TRUE(tip_->IsTipShown());
  EXPECT_EQ(ShownText(), L"plain");
  EXPECT_EQ(tip_->GetWindowRect().TopLeft(), corner);

  driver_->MoveMouse(&host_, CPoint(30, 120));  // "txt_none"
  EXPECT_FALSE(tip_->IsTipShown());
  EXPECT_TRUE(tip_->GetTipText().IsEmpty());
  Wait(1000);
  EXPECT_FALSE(tip_->IsTipShown());  // an element without a tip never shows one
}

TEST_F(TooltipTest, ATipNearTheScreensBottomRightCornerStaysOnTheMonitor) {
  host_.MoveWindow(1800, 1000, 300, 200);
  driver_->MoveMouse(&host_, CPoint(100, 30));  // screen 1900, 1030
  Wait(300);
  ASSERT_TRUE(tip_->IsTipShown());
  const CRect rc = tip_->GetWindowRect();
  // From the cursor at 1900 only 20 pixels remain on a 1920 x 1080 monitor, so the tip is pushed
  // back until its edges meet the monitor's.
  EXPECT_EQ(rc.right, 1920);
  EXPECT_EQ(rc.bottom, 1080);
}

TEST_F(TooltipTest, ABackslashNInATipTextIsALineBreakAndAnEmptyTextShowsNothing) {
  // The literal holds a backslash and the letter n as two characters, not a line feed.
  tip_->UpdateTip(TIPID{1, 0}, CRect(), L"one\\ntwo", 100);
  EXPECT_EQ(tip_->GetTipText(), L"one\ntwo");
  EXPECT_EQ(tip_->GetOwnerId().dwHi, 1u);

  tip_->UpdateTip(TIPID{1, 0}, CRect(), L"", 100);
  MSG move{};
  move.hwnd = host_.m_hWnd;
  move.message = WM_MOUSEMOVE;
  move.lParam = MAKELPARAM(5, 5);
  // The move is relayed by hand, so that the empty text gets the same trigger as a real one.
  tip_->RelayEvent(&move);
  Wait(1000);
  EXPECT_FALSE(tip_->IsTipShown());

  // Clearing also gives up the owner, whose id goes from 1 back to 0.
  tip_->ClearTip();
  EXPECT_EQ(tip_->GetOwnerId().dwHi, 0u);
}

}  // namespace
