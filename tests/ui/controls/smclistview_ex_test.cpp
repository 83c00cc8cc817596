#include "ui/controls/smclistview_ex.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kit/ui_def.h"
#include "tests/ui/controls/mclist_fixture.h"

using namespace SOUI;

namespace {

struct SelLog {
  std::vector<std::pair<int, int>> changing, changed;
  int cancelTo = -2;
};

void Record(SMCListViewEx* lv, SelLog& log) {
  lv->subscribeEvent<EventLVSelChanging>([&log](EventArgs* e) {
    auto* ev = static_cast<EventLVSelChanging*>(e);
    log.changing.push_back({ev->iOldSel, ev->iNewSel});
    if (ev->iNewSel == log.cancelTo) ev->bCancel = TRUE;
    return true;
  });
  lv->subscribeEvent<EventLVSelChanged>([&log](EventArgs* e) {
    auto* ev = static_cast<EventLVSelChanged*>(e);
    log.changed.push_back({ev->iOldSel, ev->iNewSel});
    return true;
  });
}

// A list named lv made from `xml` in a new, shown window of the empty
// layout at `scale` %; null where it could not be made.
SMCListViewEx* InEmptyWindow(std::unique_ptr<SHostWnd>& host, const wchar_t* xml, int scale = 100) {
  host = std::make_unique<SHostWnd>(L"LAYOUT:mclist/empty");
  if (!host->Create(nullptr)) return nullptr;
  host->ShowWindow(SW_SHOW);
  if (scale != 100) host->GetRoot()->SSendMessage(UM_SETSCALE, scale);
  if (!host->GetRoot()->CreateChildrenFromXml(xml)) return nullptr;
  host->UpdateLayoutNow();
  return host->FindChildByName2<SMCListViewEx>(L"lv");
}

using McListViewTest = McListTest;

TEST_F(McListViewTest, AnAdapterBeforeTheLayoutIsRefused) {
  SMCListViewEx lv;
  auto* adapter = new NumberedRowsAdapter(5);
  EXPECT_FALSE(lv.SetAdapter(adapter));
  EXPECT_EQ(lv.GetAdapter(), nullptr);
  EXPECT_EQ(adapter->GetRefCount(), 1);
  adapter->Release();

  // Without a header child the view cannot be built.
  SMCListViewEx bare;
  pugi::xml_document doc;
  doc.load_string("<mclistviewex><template itemHeight='20'/></mclistviewex>");
  EXPECT_FALSE(bare.CreateChildren(doc.first_child()));
}

TEST_F(McListViewTest, ShowsThousandsOfRowsWithRecycledPanels) {
  SMCListViewEx* lv = Open(L"LAYOUT:mclist/list", 3000);
  ASSERT_NE(lv, nullptr);
  EXPECT_EQ(adapter_->GetRefCount(), 2);
  // 300 px less a 30 px header: 270 px of 20 px rows.
  EXPECT_EQ(lv->GetHeaderHeight(), 30);
  EXPECT_EQ(lv->GetHeaderCtrl()->GetWindowRect(), CRect(0, 0, 400 - 12, 30));
  EXPECT_EQ(lv->GetVisibleItemCount(), 14);
  EXPECT_TRUE(lv->HasScrollBar(TRUE));
  EXPECT_FALSE(lv->HasScrollBar(FALSE));
  EXPECT_EQ(lv->ScrollInfo(TRUE).nMax, 3000 * 20 - 1);
  EXPECT_EQ(lv->ScrollInfo(TRUE).nPage, 270u);

  // The column windows stand side by side with the header's widths.
  SItemPanel* p = lv->GetItemPanel(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetWindowRect(), CRect(0, 50, 300, 70));
  EXPECT_EQ(p->FindChildByName(L"col2")->GetWindowRect(), CRect(100, 50, 200, 70));
  EXPECT_EQ(p->FindChildByName(L"col3")->GetWindowRect(), CRect(200, 50, 300, 70));
  EXPECT_EQ(p->FindChildByName(L"col2")->GetWindowText(), L"r1 c2");

  // Down the list in big wheel turns and jumps: no new panels once the bins are warm.
  int made = lv->GetCreatedPanelCount();
  for (int i = 0; i < 20; ++i) driver_->Wheel(lv, -120 * 30);
  EXPECT_EQ(lv->GetScrollPos(TRUE), 600 * 20);
  EXPECT_EQ(lv->GetFirstVisibleItem(), 600);
  EXPECT_EQ(Col1(lv->GetItemPanel(605)), L"r605 c1");
  lv->OnScroll(TRUE, SB_THUMBPOSITION, 1500 * 20 + 7);
  EXPECT_EQ(lv->GetFirstVisibleItem(), 1500);
  EXPECT_EQ(lv->GetItemRect(1500).top, 30 - 7);
  EXPECT_EQ(Col1(lv->GetItemPanel(1513)), L"r1513 c1");
  EXPECT_EQ(lv->GetItemPanel(1514), nullptr);
  lv->OnScroll(TRUE, SB_BOTTOM, 0);
  EXPECT_EQ(lv->GetItemRect(2999).bottom, 300);
  EXPECT_EQ(Col1(lv->GetItemPanel(2999)), L"r2999 c1");
  EXPECT_LE(lv->GetCreatedPanelCount(), made + 1);

  // Unbinding lets the adapter go.
  EXPECT_TRUE(lv->SetAdapter(nullptr));
  EXPECT_EQ(adapter_->GetRefCount(), 1);
  EXPECT_EQ(lv->GetVisibleItemCount(), 0);
}

TEST_F(McListViewTest, OneRowChangeRefreshesEveryVisibleRow) {
  SMCListViewEx* lv = Open(L"LAYOUT:mclist/list", 50);
  ASSERT_NE(lv, nullptr);
  int before = adapter_->views;
  adapter_->ChangeRow(3);
  EXPECT_EQ(adapter_->views - before, lv->GetVisibleItemCount());

  // Fewer rows than the view holds: no bar, and a current row past the end is dropped.
  lv->SetSel(40);
  adapter_->SetRows(5);
  EXPECT_EQ(lv->GetSel(), -1);
  EXPECT_EQ(lv->GetVisibleItemCount(), 5);
  EXPECT_FALSE(lv->HasScrollBar(TRUE));
}

TEST_F(McListViewTest, KeysMoveTheCurrentRow) {
  SMCListViewEx* lv = Open(L"LAYOUT:mclist/list", 100);
  ASSERT_NE(lv, nullptr);
  SelLog log;
  Record(lv, log);
  lv->SetFocus();
  struct Case {
    UINT key;
    int sel;   // the current row after the key
    int first; // the first visible row after it
  };
  const Case cases[] = {
      {VK_UP, -1, 0},        // nothing to go up to
      {VK_DOWN, 0, 0},       {VK_DOWN, 1, 0},  {VK_UP, 0, 0},
      {VK_UP, 0, 0},         // row 0 stays
      {VK_NEXT, 26, 13},     // a page down (270 px): the last visible row
      {VK_END, 99, 86},      // the bottom
      {VK_DOWN, 99, 86},     // past the last row: nothing
      {VK_HOME, 0, 0},       // the top, its first row
      {VK_END, 99, 86},      {VK_PRIOR, 73, 73},
  };
  for (const Case& c : cases) {
    driver_->KeyPress(c.key);
    EXPECT_EQ(lv->GetSel(), c.sel) << "key " << c.key;
    EXPECT_EQ(lv->GetFirstVisibleItem(), c.first) << "key " << c.key;
    EXPECT_EQ(Sel(), c.sel == -1 ? std::vector<int>{} : std::vector<int>{c.sel}) << "key " << c.key;
  }
  // Every change fired both events.
  EXPECT_EQ(log.changed.front(), std::make_pair(-1, 0));
  EXPECT_EQ(log.changed.back(), std::make_pair(99, 73));

  // Down on a row below the view brings it in.
  lv->OnScroll(TRUE, SB_TOP, 0);
  lv->SetSel(20);
  driver_->KeyPress(VK_DOWN);
  EXPECT_EQ(lv->GetSel(), 21);
  EXPECT_NE(lv->GetItemPanel(21), nullptr);
  EXPECT_LE(lv->GetItemRect(21).bottom, 300);
}

TEST_F(McListViewTest, ACancelledChangeKeepsTheOldRowAlone) {
  SMCListViewEx* lv = Open(L"LAYOUT:mclist/list", 20);
  ASSERT_NE(lv, nullptr);
  SelLog log;
  Record(lv, log);
  lv->SetSel(4);
  adapter_->ToggleSelection(6);
  log.cancelTo = 7;
  lv->SetSel(7);
  EXPECT_EQ(lv->GetSel(), 4);
  EXPECT_EQ(Sel(), std::vector<int>{4});
  EXPECT_EQ(log.changing.back(), std::make_pair(4, 7));
  EXPECT_EQ(log.changed.size(), 1u);
  Paint();
  EXPECT_TRUE(lv->GetItemPanel(4)->IsChecked());
  EXPECT_FALSE(lv->GetItemPanel(6)->IsChecked());
  EXPECT_FALSE(lv->GetItemPanel(7)->IsChecked());

  // Rows outside the list are ignored; the same row fires only the changing event.
  lv->SetSel(20);
  EXPECT_EQ(lv->GetSel(), 4);
  lv->SetSel(4);
  EXPECT_EQ(log.changing.size(), 3u);
  EXPECT_EQ(log.changed.size(), 1u);
}

TEST_F(McListViewTest, HeaderClickSortsAndHeaderResizeMovesTheColumns) {
  SMCListViewEx* lv = Open(L"LAYOUT:mclist/list", 30);
  ASSERT_NE(lv, nullptr);
  SHeaderCtrl* hd = lv->GetHeaderCtrl();
  driver_->ClickAt(host_.get(), CPoint(150, 15));
  ASSERT_EQ(adapter_->sorts.size(), 1u);
  EXPECT_EQ(adapter_->sorts[0].first, 1);
  // The kit header flipped the clicked column up before asking.
  EXPECT_EQ(adapter_->sorts[0].second, (std::vector<UINT>{ST_NULL, ST_UP, ST_NULL}));
  SHDITEM item;
  hd->GetItem(1, &item);
  EXPECT_EQ(item.sortFlag, ST_DOWN);
  EXPECT_EQ(Col1(lv->GetItemPanel(0)), L"r29 c1");

  // Widening the first column moves the others in every row.
  driver_->Drag(host_.get(), CPoint(98, 15), CPoint(138, 15));
  EXPECT_EQ(hd->GetItemWidth(0), 140);
  SItemPanel* p = lv->GetItemPanel(2);
  EXPECT_EQ(p->GetWindowRect().Width(), 340);
  EXPECT_EQ(p->FindChildByName(L"col2")->GetWindowRect().left, 140);
  EXPECT_EQ(p->FindChildByName(L"col3")->GetWindowRect().left, 240);
}

TEST_F(McListViewTest, HorizontalBarOnlyWhenAllowed) {
  SMCListViewEx* lv = Open(L"LAYOUT:mclist/wide", 3);
  ASSERT_NE(lv, nullptr);
  EXPECT_EQ(lv->GetHeaderHeight(), 40);
  EXPECT_FALSE(lv->HasScrollBar(FALSE));
  EXPECT_FALSE(lv->HasScrollBar(TRUE));
  lv->OnScroll(FALSE, SB_THUMBPOSITION, 100);
  EXPECT_EQ(lv->GetScrollPos(FALSE), 0);

  auto* lv2 = host_->FindChildByName2<SMCListViewEx>(L"lv2");
  ASSERT_NE(lv2, nullptr);
  auto* other = new NumberedRowsAdapter(3);
  ASSERT_TRUE(lv2->SetAdapter(other));
  EXPECT_TRUE(lv2->HasScrollBar(FALSE));
  EXPECT_EQ(lv2->ScrollInfo(FALSE).nMax, 599);
  // Scrolled right, the header and the rows move left together.
  lv2->OnScroll(FALSE, SB_THUMBPOSITION, 100);
  EXPECT_EQ(lv2->GetScrollPos(FALSE), 100);
  EXPECT_EQ(lv2->GetHeaderCtrl()->GetWindowRect().left, -100);
  EXPECT_EQ(lv2->GetItemPanel(0)->GetWindowRect().left, -100);
  EXPECT_EQ(lv2->GetItemPanel(0)->FindChildByName(L"col2")->GetWindowRect().left, 200);
  lv2->SetAdapter(nullptr);
  other->Release();
}

TEST_F(McListViewTest, AttributesOfTheView) {
  SMCListViewEx* lv = Open(L"LAYOUT:mclist/list", 3);
  ASSERT_NE(lv, nullptr);
  EXPECT_EQ(lv->GetSwapLineColor(), RGBA(0xFF, 0, 0, 0xFF));
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    HRESULT hr;
  };
  const Case cases[] = {
      {L"colorSwapLine", L"", E_FAIL},          {L"COLORSWAPLINE", L"#00FF00", S_FALSE},
      {L"colorDropBk", L"", E_FAIL},            {L"colorDropBk", L"nonsense", E_INVALIDARG},
      {L"droplineheight", L"3", S_OK},          {L"dividerSkin", L"skin_none", S_OK},
      {L"hscrollshow", L"false", S_FALSE},      {L"canSwapItem", L"0", S_FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(lv->SetAttribute(c.name, c.value, FALSE), c.hr) << c.name << "=" << c.value;
  EXPECT_EQ(lv->GetSwapLineColor(), RGBA(0, 0xFF, 0, 0xFF));
  EXPECT_EQ(lv->GetDropBkColor(), RGBA(0, 0, 0xFF, 0xFF));
  EXPECT_TRUE(lv->IsFocusable());

  SMCListViewEx fresh;
  EXPECT_EQ(fresh.GetSwapLineColor(), 0xFF000000u);
  EXPECT_EQ(fresh.GetDropBkColor(), 0x00FF0000u);
  EXPECT_EQ(fresh.GetSel(), -1);
}

}  // namespace

namespace {

// Rows of three heights, measured as they are shown.
class TallRowsAdapter : public NumberedRowsAdapter {
 public:
  using NumberedRowsAdapter::NumberedRowsAdapter;
  SIZE GetViewDesiredSize(int row, SItemPanel*, const RECT* rc) override {
    return SIZE{rc->right - rc->left, 20 + 10 * (row % 3)};
  }
};

TEST_F(McListViewTest, FlexibleRowsAndDividers) {
  pugi::xml_document doc;
  doc.load_string(R"(<uidef><skin><colorrect name="skin_row_div" normal="#FF0000"/></skin></uidef>)");
  SUiDef::getSingleton().Init(doc.first_child());
  host_ = std::make_unique<SHostWnd>(L"LAYOUT:mclist/flex");
  ASSERT_TRUE(host_->Create(nullptr));
  host_->ShowWindow(SW_SHOW);
  auto* lv = host_->FindChildByName2<SMCListViewEx>(L"lv");
  ASSERT_NE(lv, nullptr);
  EXPECT_FALSE(lv->GetItemLocator()->IsFixHeight());
  adapter_ = new TallRowsAdapter(50);
  ASSERT_TRUE(lv->SetAdapter(adapter_));
  Paint();
  // Row tops 0, 22, 54, 96, 118, 150, 192, 214, 246 below the 30 px header; 288 is out of view.
  EXPECT_EQ(lv->GetVisibleItemCount(), 9);
  EXPECT_EQ(lv->GetItemRect(2), CRect(0, 30 + 54, 300, 30 + 54 + 40));
  EXPECT_EQ(lv->GetItemPanel(2)->GetWindowRect(), lv->GetItemRect(2));
  // Measured rows count at their height, the rest at the default 25 (+2).
  EXPECT_EQ(lv->ScrollInfo(TRUE).nMax, 288 + 41 * 27 - 2 - 1);
  // The divider band below each row, drawn with the skin.
  EXPECT_EQ(Pixel(250, 30 + 20), 0xFFFF0000u);
  EXPECT_EQ(Pixel(250, 30 + 21), 0xFFFF0000u);
  EXPECT_NE(Pixel(250, 30 + 22), 0xFFFF0000u);
  EXPECT_NE(Pixel(350, 30 + 20), 0xFFFF0000u);  // only as wide as the columns
}

class EvenRowsAdapter : public NumberedRowsAdapter {
 public:
  using NumberedRowsAdapter::NumberedRowsAdapter;
  SIZE GetViewDesiredSize(int, SItemPanel*, const RECT* rc) override { return SIZE{rc->right - rc->left, 40}; }
};

TEST_F(McListViewTest, FlexibleRowsMadeInAScaledWindowTakeItsScale) {
  pugi::xml_document doc;
  doc.load_string(R"(<uidef><skin><colorrect name="skin_row_div" normal="#FF0000"/></skin></uidef>)");
  SUiDef::getSingleton().Init(doc.first_child());
  auto* lv = InEmptyWindow(
      host_, L"<mclistviewex name='lv' pos='0,0,-0,-0' headerHeight='30' dividerSize='2dp' dividerSkin='skin_row_div'>"
      L"<header2><items><item width='150'>a</item><item width='150'>b</item></items></header2>"
      L"<template defHeight='25dp'><text name='col1'/><text name='col2'/></template></mclistviewex>", 150);
  ASSERT_NE(lv, nullptr);
  adapter_ = new EvenRowsAdapter(50);
  ASSERT_TRUE(lv->SetAdapter(adapter_));
  Paint();
  // 40 px rows a 3 px divider apart fill the 270 px below the header: 7 rows.
  EXPECT_EQ(lv->GetVisibleItemCount(), 7);
  EXPECT_EQ(lv->GetItemRect(1).top, 30 + 43);
  // The 43 rows not shown yet count at 25dp = 38 px, as the scroll bar shows.
  EXPECT_EQ(lv->ScrollInfo(TRUE).nMax, 7 * 40 + 43 * 38 + 49 * 3 - 1);
  // The divider band is 3 px.
  EXPECT_EQ(Pixel(100, 30 + 40), 0xFFFF0000u);
  EXPECT_EQ(Pixel(100, 30 + 42), 0xFFFF0000u);
  EXPECT_NE(Pixel(100, 30 + 43), 0xFFFF0000u);
}

TEST_F(McListViewTest, ForbiddenVerticalBarStillShowsAndScrollsTheRows) {
  SMCListViewEx* lv = Open(L"LAYOUT:mclist/noscroll", 100);
  ASSERT_NE(lv, nullptr);
  EXPECT_FALSE(lv->HasScrollBar(TRUE));
  EXPECT_EQ(lv->GetVisibleItemCount(), 14);
  lv->SetFocus();
  driver_->KeyPress(VK_END);
  EXPECT_EQ(lv->GetSel(), 99);
  EXPECT_NE(lv->GetItemPanel(99), nullptr);
}

TEST_F(McListViewTest, AResizeLaysTheRowsOutAgain) {
  SMCListViewEx* lv = Open(L"LAYOUT:mclist/list", 100);
  ASSERT_NE(lv, nullptr);
  lv->Move(CRect(0, 0, 400, 150));
  EXPECT_EQ(lv->ScrollInfo(TRUE).nPage, 120u);
  EXPECT_EQ(lv->GetVisibleItemCount(), 6);
  lv->Move(CRect(0, 0, 250, 300));
  EXPECT_TRUE(lv->HasScrollBar(FALSE));  // 300 px of columns in 238
  EXPECT_EQ(lv->ScrollInfo(TRUE).nPage, 270u - 12u);
  EXPECT_EQ(lv->GetVisibleItemCount(), 13);
  EXPECT_EQ(lv->GetHeaderCtrl()->GetWindowRect().right, 238);
}

// Columns that share the list's width keep sharing it when the window is
// made narrower (shrunk to fit a smaller screen): no horizontal bar for the
// width they had before.
TEST_F(McListViewTest, ColumnsThatShareTheWidthNeedNoBarAfterTheWindowNarrows) {
  auto* lv = InEmptyWindow(
      host_, L"<mclistviewex name='lv' pos='0,0,-0,-0' headerHeight='30'>"
      L"<header2 matchParent='1' fixWidth='1'><items><item width='150'>a</item><item width='150'>b</item></items>"
      L"</header2><template defHeight='25'><text name='col1'/><text name='col2'/></template></mclistviewex>");
  ASSERT_NE(lv, nullptr);
  EXPECT_FALSE(lv->HasScrollBar(FALSE));
  const CRect rc = host_->GetWindowRect();
  host_->SetWindowPos(nullptr, rc.left, rc.top, rc.Width() * 3 / 4, rc.Height(), SWP_NOZORDER);
  host_->UpdateLayoutNow();
  EXPECT_EQ(lv->GetHeaderCtrl()->GetTotalWidth(), lv->GetClientRect().Width());
  EXPECT_FALSE(lv->HasScrollBar(FALSE));
}

}  // namespace
