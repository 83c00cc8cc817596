#include <utility>
#include <vector>

#include "controls_fixture.h"
#include "platform/kit/sscrollview.h"

using namespace SOUI;

namespace {

using OriginChange = std::pair<CPoint, CPoint>;

void RecordOrigins(SScrollView* sv, std::vector<OriginChange>* changes) {
  sv->subscribeEvent<EventScrollViewOriginChanged>([changes](EventArgs* e) {
    auto* ev = static_cast<EventScrollViewOriginChanged*>(e);
    changes->push_back({ev->ptOldOrigin, ev->ptNewOrigin});
    return true;
  });
}

// The test layout's view, in `host` made and shown; null where it failed.
SScrollView* ShownView(SHostWnd& host) {
  if (!host.Create(nullptr)) return nullptr;
  host.ShowWindow(SW_SHOW);
  return host.FindChildByName2<SScrollView>(L"sv");
}

SWND HitAt(SHostWnd& host, CPoint pt) { return host.GetRoot()->SwndFromPoint(pt); }

}  // namespace

TEST_F(KitControlsTest, ScrollViewMovesItsChildrenWithTheWheelBarsAndCode) {
  SHostWnd host(L"LAYOUT:scroll_test");
  auto* sv = ShownView(host);
  ASSERT_NE(sv, nullptr);
  SWindow* far = host.FindChildByName(L"btn_far");
  std::vector<OriginChange> changes;
  RecordOrigins(sv, &changes);
  int clicks = 0;
  far->subscribeEvent<EventCmd>([&](EventArgs*) { ++clicks; return true; });

  // A 400x300 view in 200x100 needs both bars (10 wide), leaving 190x90.
  EXPECT_EQ(sv->GetVisibleBars(), SSB_BOTH);
  EXPECT_EQ(sv->GetClientRect(), CRect(0, 0, 190, 90));
  EXPECT_EQ(far->GetWindowRect(), CRect(250, 150, 290, 170));

  driver_->Wheel(sv, -120);  // one notch down: scrollSpeed pixels
  EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 30));
  EXPECT_EQ(host.FindChildByName(L"w_corner")->GetWindowRect().top, -30);
  driver_->Wheel(sv, 120);
  driver_->Wheel(sv, 120);  // already at the top: nothing
  EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 0));

  sv->SetViewOrigin(CPoint(1000, 1000));  // clamped to the end of the view
  EXPECT_EQ(sv->GetViewOrigin(), CPoint(210, 210));
  EXPECT_EQ(sv->GetScrollPos(TRUE), 210);
  EXPECT_EQ(sv->GetScrollPos(FALSE), 210);
  sv->SetViewOrigin(CPoint(210, 210));
  driver_->Wheel(sv, -120);  // at the end: nothing

  // A click above the thumb scrolls a page back.
  driver_->ClickAt(&host, CPoint(195, 5));
  EXPECT_EQ(sv->GetViewOrigin(), CPoint(210, 120));
  EXPECT_EQ(far->GetWindowRect(), CRect(40, 30, 80, 50));
  EXPECT_EQ(HitAt(host, CPoint(45, 35)), far->GetSwnd());
  EXPECT_EQ(HitAt(host, CPoint(195, 35)), sv->GetSwnd());  // the bar, not what lies under it
  driver_->ClickAt(&host, CPoint(45, 35));
  EXPECT_EQ(clicks, 1);

  EXPECT_EQ(changes, (std::vector<OriginChange>{{CPoint(0, 0), CPoint(0, 30)},
                                                {CPoint(0, 30), CPoint(0, 0)},
                                                {CPoint(0, 0), CPoint(210, 210)},
                                                {CPoint(210, 210), CPoint(210, 120)}}));
}

// An element that takes the focus, by the keys or by code, is brought into
// the view by the least move; one already in view moves nothing.
TEST_F(KitControlsTest, ScrollViewShowsTheElementThatTakesTheFocus) {
  SHostWnd host(L"LAYOUT:scroll_test");
  auto* sv = ShownView(host);
  ASSERT_NE(sv, nullptr);
  SWindow* near = host.FindChildByName(L"btn_near");
  SWindow* far = host.FindChildByName(L"btn_far");
  near->SetFocus();
  EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 0));
  driver_->KeyPress(VK_TAB);
  ASSERT_TRUE(far->IsFocused());
  EXPECT_EQ(sv->GetViewOrigin(), CPoint(100, 80));  // its far corner at the client's
  EXPECT_EQ(far->GetWindowRect(), CRect(150, 70, 190, 90));
  driver_->KeyPress(VK_TAB);
  ASSERT_TRUE(near->IsFocused());
  EXPECT_EQ(sv->GetViewOrigin(), CPoint(5, 25));  // its near corner at the client's
  far->SetFocus();
  EXPECT_EQ(sv->GetViewOrigin(), CPoint(100, 80));
}

TEST_F(KitControlsTest, ScrollViewMadeByNameTakesItsViewFromStackedChildren) {
  SHostWnd host(L"LAYOUT:scroll_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* sv = sobj_cast<SScrollView>(app_->CreateWindowByName(L"scrollview"));
  ASSERT_NE(sv, nullptr);
  host.GetRoot()->InsertChild(sv);
  sv->SSendMessage(WM_CREATE);
  sv->SetAttribute(L"pos", L"0,120,@200,@100");
  sv->SetAttribute(L"sbWid", L"16");
  sv->SetAttribute(L"sbArrowSize", L"0");
  sv->SetAttribute(L"scrollSpeed", L"50");
  sv->SetAttribute(L"viewSize", L"-1,-1");
  sv->SetAttribute(L"layout", L"vbox");
  ASSERT_TRUE(sv->CreateChildrenFromXml(
      L"<window name='pg0' size='-2,60'/><window name='pg1' size='-2,50'/><window name='pg2' size='-2,40'/>"));
  host.UpdateLayoutNow();
  std::vector<OriginChange> changes;
  RecordOrigins(sv, &changes);

  // Only the height overflows: one bar, the pages as wide as what is left.
  EXPECT_EQ(sv->GetViewSize(), CSize(184, 150));
  EXPECT_EQ(sv->GetVisibleBars(), SSB_VERT);
  SWindow* pg1 = host.FindChildByName(L"pg1");
  EXPECT_EQ(pg1->GetWindowRect(), CRect(0, 180, 184, 230));
  driver_->Wheel(sv, -120);
  EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 50));  // 50 is also the end
  EXPECT_EQ(pg1->GetWindowRect().top, 130);

  // The view follows its content; a shorter one pulls the origin back.
  host.FindChildByName(L"pg2")->SetAttribute(L"height", L"100");
  host.UpdateLayoutNow();
  EXPECT_EQ(sv->GetViewSize().cy, 210);
  sv->SetViewOrigin(CPoint(0, 110));
  host.FindChildByName(L"pg2")->SetAttribute(L"height", L"10");
  host.UpdateLayoutNow();
  EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 20));
  EXPECT_EQ(changes, (std::vector<OriginChange>{{CPoint(0, 0), CPoint(0, 50)},
                                                {CPoint(0, 50), CPoint(0, 110)},
                                                {CPoint(0, 110), CPoint(0, 20)}}));

  // A program that moves the view with the events muted hears nothing.
  sv->GetEventSet()->setMutedState(true);
  sv->SetViewOrigin(CPoint(0, 0));
  sv->GetEventSet()->setMutedState(false);
  EXPECT_EQ(changes.size(), 3u);
  EXPECT_EQ(pg1->GetWindowRect().top, 180);

  // Wider bars leave less room for the pages.
  EXPECT_EQ(sv->SetAttribute(L"sbWid", L"20"), S_OK);
  Paint(host);  // lays out what asked for it
  EXPECT_EQ(pg1->GetWindowRect().Width(), 180);
}
