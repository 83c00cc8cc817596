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
  driver_->AdvanceTime(300);
  driver_->Pump();
  EXPECT_FALSE(tip->IsTipShown());
  driver_->AdvanceTime(300);
  driver_->Pump();
  ASSERT_TRUE(tip->IsTipShown());
  CRect rc = tip->GetWindowRect();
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

TEST_F(KitControlsTest, ToolTipStaysOnTheMonitorNearItsCorner) {
  SHostWnd host(L"LAYOUT:tip_test");
  ASSERT_TRUE(host.Create(nullptr, 1920 - 120, 1080 - 40, 0, 0));
  host.ShowWindow(SW_SHOW);
  auto* tip = dynamic_cast<SToolTip*>(host.m_pTipCtrl);
  ASSERT_NE(tip, nullptr);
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
    SHostWnd host(L"LAYOUT:tip_test");
    ASSERT_TRUE(host.Create(nullptr));
    host.ShowWindow(SW_SHOW);
    auto* rec = dynamic_cast<RecordingTip*>(host.m_pTipCtrl);
    ASSERT_NE(rec, nullptr);
    driver_->MoveMouse(&host, CPoint(30, 20));
    driver_->MoveMouse(&host, CPoint(40, 20));
    driver_->MoveMouse(&host, CPoint(30, 70));
    EXPECT_EQ(rec->updates, std::vector<SStringW>{L"first\nline"});
    EXPECT_EQ(rec->clears, 1);
  }
  // A tooltip the program put in place is its own to free.
  RecordingTip own;
  {
    SHostWnd host(L"LAYOUT:tip_test");
    ASSERT_TRUE(host.Create(nullptr));
    GetToolTipFactory()->DestroyToolTip(host.m_pTipCtrl);
    host.m_pTipCtrl = &own;
  }
  SetToolTipFactory(nullptr);
  EXPECT_EQ(factory.made, 2);
  EXPECT_EQ(factory.destroyed, 2);
}
