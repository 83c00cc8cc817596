/*
 * Drives one tab control by mouse, keys and code, and records the selection changes it reports. A
 * changing handler can veto a move through cancelTo, and a changed handler logs old and new index
 * pairs, so the log shows which requests took effect. Later steps build on the selection left by
 * earlier ones, so their order matters.
 */
#include <vector>

#include "controls_fixture.h"
#include "platform/kit/stabctrl.h"

using namespace SOUI;

TEST_F(KitControlsTest, TabControlSelectsByClickKeysAndCodeWithCancel) {
  SHostWnd host(L"LAYOUT:tab_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* tab = host.FindChildByName2<STabCtrl>(L"tab");
  ASSERT_NE(tab, nullptr);
  std::vector<std::pair<int, int>> changed;
  // No page has index -1, so nothing is vetoed until this is set to a real index.
  int cancelTo = -1;
  tab->subscribeEvent<EventTabSelChanging>([&](EventArgs* e) {
    auto* ev = static_cast<EventTabSelChanging*>(e);
    if (ev->uNewSel == cancelTo) ev->bCancel = TRUE;
    return true;
  });
  tab->subscribeEvent<EventTabSelChanged>([&](EventArgs* e) {
    auto* ev = static_cast<EventTabSelChanged*>(e);
    changed.push_back({ev->uOldSel, ev->uNewSel});
    return true;
  });
  ASSERT_EQ(tab->GetItemCount(), 3);
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_EQ(tab->GetItem(1)->GetTitle(), L"Sound");
  EXPECT_TRUE(host.FindChildByName(L"t1")->IsVisible(TRUE));
  EXPECT_FALSE(host.FindChildByName(L"t0")->IsVisible(TRUE));
  // Pages lie under the strip.
  EXPECT_EQ(tab->GetItem(0)->GetWindowRect().top, 24);
  EXPECT_EQ(tab->GetItemRect(2), CRect(120, 0, 180, 24));

  // The third header spans 120 to 180 in a strip 24 high, so (10, 10) lies on the first one.
  driver_->ClickAt(&host, CPoint(10, 10));
  EXPECT_EQ(tab->GetCurSel(), 0);
  EXPECT_TRUE(host.FindChildByName(L"t0")->IsVisible(TRUE));
  driver_->KeyPress(VK_RIGHT);
  driver_->KeyPress(VK_RIGHT);
  driver_->KeyPress(VK_RIGHT);  // no page after the last
  EXPECT_EQ(tab->GetCurSel(), 2);
  cancelTo = 0;
  EXPECT_FALSE(tab->SetCurSel(L"p_general"));
  EXPECT_EQ(tab->GetCurSel(), 2);
  EXPECT_TRUE(tab->SetCurSel(L"p_sound"));
  EXPECT_FALSE(tab->SetCurSel(7));
  // One pair for the click, two for the three Right presses and one for p_sound. The press at the
  // last page, the vetoed move and the index 7 leave no entry.
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {1, 2}, {2, 1}}));

  // Pages added and removed keep the selection on its page.
  EXPECT_EQ(tab->InsertItem(L"<page name=\"p_new\" title=\"New\"/>", 0), 0);
  EXPECT_EQ(tab->GetCurSel(), 2);
  EXPECT_EQ(tab->GetItem(2)->GetName(), L"p_sound");
  EXPECT_EQ(tab->InsertItem(L"<notapage/>"), -1);
  EXPECT_TRUE(tab->RemoveItem(0));
  EXPECT_EQ(tab->GetCurSel(), 1);

  // A tab control without a strip switches only from code; its first page shows.
  auto* bare = host.FindChildByName2<STabCtrl>(L"tab_bare");
  EXPECT_EQ(bare->GetCurSel(), 0);
  EXPECT_TRUE(host.FindChildByName(L"empty_msg")->IsVisible(TRUE));
  EXPECT_TRUE(bare->GetItemRect(0).IsRectEmpty());
  EXPECT_EQ(host.FindChildByName(L"list")->GetWindowRect().top, 160);
  bare->SetCurSel(1);
  EXPECT_TRUE(host.FindChildByName(L"list")->IsVisible(TRUE));
  EXPECT_FALSE(host.FindChildByName(L"empty_msg")->IsVisible(TRUE));
}
