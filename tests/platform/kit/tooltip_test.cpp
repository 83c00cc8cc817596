/*
 * Checks how tooltips follow the mouse: when they appear, where, with which text and when they go.
 * The tests move the mouse over a host window, then advance the time and pump messages, since a
 * tip's text is set at once but its window shows only after a delay. SplitTipWnd supplies two tips
 * from one element, and the recording classes replace the built-in tooltip to count what a host
 * asks of it.
 */
#include <vector>

#include "controls_fixture.h"
#include "platform/kit/stooltip.h"

using namespace SOUI;

namespace {

struct RecordingTip : IToolTip {
  void UpdateTip(const TIPID& id, const CRect&, const wchar_t* text, int) override {
    updates.push_back(text);
    (void)id;
  }
  void ClearTip() override { ++clears; }
  std::vector<SStringW> updates;
  int clears = 0;
};

struct RecordingFactory : IToolTipFactory {
  IToolTip* CreateToolTip(HWND) override { ++made; return new RecordingTip; }
  void DestroyToolTip(IToolTip* t) override { ++destroyed; delete t; }
  int made = 0, destroyed = 0;
};

// Tips of its own for its left and right halves.
class SplitTipWnd : public SWindow {
  DEF_SOBJECT(SWindow, L"splittip")
 public:
  BOOL OnUpdateToolTip(CPoint pt, SwndToolTipInfo& tipInfo) override {
    CRect rc = GetWindowRect();
    int mid = rc.CenterPoint().x;
    // The middle column itself belongs to the right half.
    bool left = pt.x < mid;
    (left ? rc.right : rc.left) = mid;
    // Both halves report the same window, so the cookie is what tells their tips apart. It comes
    // back as dwLow of the tip id.
    tipInfo.swnd = GetSwnd();
    tipInfo.dwCookie = left ? 1 : 2;
    tipInfo.rcTarget = rc;
    tipInfo.strTip = left ? L"left half" : L"right half";
    return TRUE;
  }
};

}  // namespace

TEST_F(KitControlsTest, ToolTipShowsAfterDelayBelowCursorAndHides) {
  SHostWnd host(L"LAYOUT:tip_test");
  ASSERT_TRUE(host.Create(nullptr, 100, 100, 0, 0));
  host.ShowWindow(SW_SHOW);
  auto* tip = dynamic_cast<SToolTip*>(host.m_pTipCtrl);
  ASSERT_NE(tip, nullptr);
  driver_->MoveMouse(&host, CPoint(30, 20));
  EXPECT_EQ(tip->GetTipText(), L"first\nline");
  EXPECT_FALSE(tip->IsTipShown());
  // The delay ends somewhere between 300 and 600 ms: the tip is still hidden after this step and
  // shown after the next.
  driver_->AdvanceTime(300);
  driver_->Pump();
  EXPECT_FALSE(tip->IsTipShown());
  driver_->AdvanceTime(300);
  driver_->Pump();
  ASSERT_TRUE(tip->IsTipShown());
  CRect rc = tip->GetWindowRect();
  // Screen position: the host at (100, 100) plus the mouse at (30, 20), and 24 pixels further down
  // to clear the cursor.
  EXPECT_EQ(rc.TopLeft(), CPoint(130, 144));
  EXPECT_GT(rc.Height(), MeasureTextSize(SFontDesc::Default(), 100, L"first").cy * 3 / 2);  // two lines
  EXPECT_EQ(driver_->TopHost(), static_cast<SHostWnd*>(tip));

  // Moving inside the element keeps it; a button press hides it.
  driver_->MoveMouse(&host, CPoint(60, 25));
  EXPECT_TRUE(tip->IsTipShown());
  EXPECT_EQ(tip->GetWindowRect(), rc);
  driver_->ClickAt(&host, CPoint(60, 25));
  EXPECT_FALSE(tip->IsTipShown());

  // Another element's tip; an element without one clears it.
  driver_->MoveMouse(&host, CPoint(30, 110));
  EXPECT_EQ(tip->GetTipText(), L"other");
  // The mouse leaves before the delay has passed, so the waiting tip is dropped and the long wait
  // below shows nothing.
  driver_->MoveMouse(&host, CPoint(30, 70));
  EXPECT_TRUE(tip->GetTipText().IsEmpty());
  driver_->AdvanceTime(1000);
  driver_->Pump();
  EXPECT_FALSE(tip->IsTipShown());

  // Shown tips go away after their span.
  driver_->MoveMouse(&host, CPoint(30, 110));
  driver_->AdvanceTime(600);
  driver_->Pump();
  EXPECT_TRUE(tip->IsTipShown());
  driver_->AdvanceTime(5000);
  driver_->Pump();
  EXPECT_FALSE(tip->IsTipShown());
}

TEST_F(KitControlsTest, ToolTipOfAnElementsPartsChangesWithThePartUnderTheMouse) {
  // Must come before the XML below is read, because an element name without a registered class
  // creates no window.
  app_->RegisterFactory(TplSObjectFactory<SplitTipWnd>());
  SHostWnd host(L"LAYOUT:tip_test");
  ASSERT_TRUE(host.Create(nullptr, 100, 100, 0, 0));
  host.ShowWindow(SW_SHOW);
  ASSERT_TRUE(host.GetRoot()->CreateChildrenFromXml(L"<splittip pos='150,10,@100,@30'/>"));
  host.UpdateLayoutNow();
  auto* tip = dynamic_cast<SToolTip*>(host.m_pTipCtrl);
  ASSERT_NE(tip, nullptr);

  // The element spans x 150 to 250, so its halves meet at 200: 160, 190 and 170 are on the left,
  // 220 on the right.
  driver_->MoveMouse(&host, CPoint(160, 20));
  driver_->AdvanceTime(600);
  driver_->Pump();
  ASSERT_TRUE(tip->IsTipShown());
  EXPECT_EQ(tip->GetTipText(), L"left half");
  EXPECT_EQ(tip->GetTipId().dwLow, 1u);
  CRect shown = tip->GetWindowRect();
  driver_->MoveMouse(&host, CPoint(190, 25));  // same half: the tip stays put
  EXPECT_TRUE(tip->IsTipShown());
  EXPECT_EQ(tip->GetWindowRect(), shown);

  // The other half: the tip goes, and comes back with its text below the cursor.
  driver_->MoveMouse(&host, CPoint(220, 20));
  EXPECT_FALSE(tip->IsTipShown());
  EXPECT_EQ(tip->GetTipText(), L"right half");
  EXPECT_EQ(tip->GetTipId().dwLow, 2u);
  driver_->AdvanceTime(600);
  driver_->Pump();
  ASSERT_TRUE(tip->IsTipShown());
  EXPECT_EQ(tip->GetTipText(), L"right half");
  EXPECT_EQ(tip->GetWindowRect().TopLeft(), CPoint(100 + 220, 100 + 20 + 24));

  // And back again.
  driver_->MoveMouse(&host, CPoint(170, 20));
  EXPECT_FALSE(tip->IsTipShown());
  EXPECT_EQ(tip->GetTipText(), L"left half");
}

TEST_F(KitControlsTest, ToolTipStaysOnTheMonitorNearItsCorner) {
  // A pop-up, which stays where it is put, mostly off the screen.
  SHostWnd host(L"LAYOUT:tip_test");
  ASSERT_TRUE(host.Create(nullptr, WS_POPUP, WS_EX_TOOLWINDOW, 1920 - 120, 1080 - 40, 0, 0));
  host.ShowWindow(SW_SHOW);
  auto* tip = dynamic_cast<SToolTip*>(host.m_pTipCtrl);
  ASSERT_NE(tip, nullptr);
  // The mouse is at (1900, 1070) on the screen, so a tip 24 pixels below it would start at 1094,
  // past the bottom edge at 1080. It is moved back until its right and bottom edges meet the
  // monitor's.
  driver_->MoveMouse(&host, CPoint(100, 30));
  driver_->AdvanceTime(600);
  driver_->Pump();
  ASSERT_TRUE(tip->IsTipShown());
  CRect rc = tip->GetWindowRect();
  EXPECT_EQ(rc.right, 1920);
  EXPECT_EQ(rc.bottom, 1080);
}

TEST_F(KitControlsTest, ToolTipFactoryIsReplaceable) {
  RecordingFactory factory;
  SetToolTipFactory(&factory);
  {
    // The inner block ends the host before the counts are compared, and while the factory it uses
    // still exists.
    SHostWnd host(L"LAYOUT:tip_test");
    ASSERT_TRUE(host.Create(nullptr));
    host.ShowWindow(SW_SHOW);
    auto* rec = dynamic_cast<RecordingTip*>(host.m_pTipCtrl);
    ASSERT_NE(rec, nullptr);
    driver_->MoveMouse(&host, CPoint(30, 20));
    driver_->MoveMouse(&host, CPoint(40, 20));
    driver_->MoveMouse(&host, CPoint(30, 70));
    // The second move stays on the same element and brings no new update; the third reaches one
    // without a tip and clears once.
    EXPECT_EQ(rec->updates, std::vector<SStringW>{L"first\nline"});
    EXPECT_EQ(rec->clears, 1);
  }
  // A tooltip the program put in place is its own to free.
  RecordingTip own;
  {
    SHostWnd host(L"LAYOUT:tip_test");
    ASSERT_TRUE(host.Create(nullptr));
    // The factory's tooltip is freed first, as the next line overwrites the only pointer to it
    // here. The host must then leave the replacement alone, since it lives on the stack and cannot
    // be deleted.
    GetToolTipFactory()->DestroyToolTip(host.m_pTipCtrl);
    host.m_pTipCtrl = &own;
  }
  // Unregisters the factory before it goes out of scope, so that no later host is given a dangling
  // pointer.
  SetToolTipFactory(nullptr);
  EXPECT_EQ(factory.made, 2);
  // One tooltip is destroyed with the first host and one by the explicit call; a third would mean
  // that the second host had passed on the program's own.
  EXPECT_EQ(factory.destroyed, 2);
}
