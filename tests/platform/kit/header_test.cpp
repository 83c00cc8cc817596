#include <vector>

#include "controls_fixture.h"
#include "platform/kit/kit_cursor.h"
#include "platform/kit/sheaderctrl.h"

using namespace SOUI;

TEST_F(KitControlsTest, HeaderClicksSortsResizesAndSwapsColumns) {
  SHostWnd host(L"LAYOUT:header_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* hdr = host.FindChildByName2<SHeaderCtrl>(L"hdr");
  ASSERT_NE(hdr, nullptr);
  std::vector<std::pair<int, int>> seen;  // event id, item or order
  hdr->subscribeEvent<EventHeaderClick>([&](EventArgs* e) {
    seen.push_back({e->GetID(), static_cast<EventHeaderClick*>(e)->iItem});
    return true;
  });
  hdr->subscribeEvent<EventHeaderItemChanging>([&](EventArgs* e) {
    seen.push_back({e->GetID(), static_cast<EventHeaderItemChanging*>(e)->nWidth});
    return true;
  });
  hdr->subscribeEvent<EventHeaderItemChanged>([&](EventArgs* e) {
    seen.push_back({e->GetID(), static_cast<EventHeaderItemChanged*>(e)->nWidth});
    return true;
  });
  hdr->subscribeEvent<EventHeaderItemSwap>([&](EventArgs* e) {
    auto* ev = static_cast<EventHeaderItemSwap*>(e);
    seen.push_back({e->GetID(), ev->iOldIndex * 10 + ev->iNewIndex});
    return true;
  });

  ASSERT_EQ(hdr->GetItemCount(), 3);
  SHDITEM item;
  hdr->GetItem(0, &item);
  EXPECT_EQ(item.text, L"Name");  // trimmed
  hdr->GetItem(1, &item);
  EXPECT_EQ(item.lParam, 7);
  EXPECT_EQ(hdr->GetTotalWidth(), 240);
  EXPECT_EQ(hdr->GetItemRect(2), CRect(140, 0, 240, 30));

  // Clicks: events with the item; the sort flag flips on the clicked column.
  driver_->ClickAt(&host, CPoint(100, 15));
  driver_->ClickAt(&host, CPoint(100, 15));
  hdr->GetItem(1, &item);
  EXPECT_EQ(item.sortFlag, ST_DOWN);
  driver_->ClickAt(&host, CPoint(10, 15));
  hdr->GetItem(1, &item);
  EXPECT_EQ(item.sortFlag, ST_NULL);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{18000, 1}, {18000, 1}, {18000, 0}}));

  // Dragging the first column's right border makes it 100 wide.
  seen.clear();
  driver_->Drag(&host, CPoint(78, 15), CPoint(98, 15));
  EXPECT_EQ(hdr->GetItemWidth(0), 100);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{18001, 100}, {18002, 100}}));

  // Dragging the last column onto the first moves it to order 0.
  seen.clear();
  driver_->Drag(&host, CPoint(200, 15), CPoint(20, 15));
  EXPECT_EQ(hdr->GetOriItemIndex(0), 2);
  EXPECT_EQ(hdr->GetOriItemIndex(1), 0);
  EXPECT_EQ(hdr->GetItemRect(0).left, 100);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{18003, 2 * 10 + 0}}));

  // A fixed header neither resizes nor swaps nor sorts, but still reports clicks.
  auto* fixed = host.FindChildByName2<SHeaderCtrl>(L"hdr_fixed");
  int clicks = 0;
  fixed->subscribeEvent<EventHeaderClick>([&](EventArgs*) { ++clicks; return true; });
  driver_->Drag(&host, CPoint(78, 55), CPoint(120, 55));
  EXPECT_EQ(fixed->GetItemWidth(0), 80);
  driver_->Drag(&host, CPoint(120, 55), CPoint(10, 55));
  EXPECT_EQ(fixed->GetOriItemIndex(0), 0);
  driver_->ClickAt(&host, CPoint(10, 55));
  fixed->GetItem(0, &item);
  EXPECT_EQ(item.sortFlag, ST_NULL);
  EXPECT_EQ(clicks, 1);
}

TEST_F(KitControlsTest, HeaderShowsTheResizeCursorOnlyOverBordersItCanResize) {
  SHostWnd host(L"LAYOUT:header_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  struct Case {
    CPoint pt;
    const wchar_t* cursor;
  };
  const Case cases[] = {
      {CPoint(78, 15), IDC_SIZEWE},  // the right border of "Name"
      {CPoint(40, 15), IDC_ARROW},   // inside a column
      {CPoint(238, 15), IDC_SIZEWE}, // the last column's border
      {CPoint(78, 55), IDC_ARROW},   // a fixed-width header
      {CPoint(300, 15), IDC_ARROW},  // past the columns
  };
  for (const Case& c : cases) {
    driver_->MoveMouse(&host, c.pt);
    EXPECT_EQ(host.GetShownCursor(), LoadCursor(c.cursor)) << c.pt.x << "," << c.pt.y;
  }
}
