#include <vector>

#include "controls_fixture.h"
#include "platform/kit/slistview.h"

using namespace SOUI;

namespace {

class RowAdapter : public SAdapterBase {
 public:
  explicit RowAdapter(int rows) : m_rows(rows) {}
  int GetCount() override { return m_rows; }
  void GetView(int row, SItemPanel* panel, pugi::xml_node tmpl) override {
    if (panel->GetChildrenCount() == 0) panel->InitFromTemplate(tmpl);
    SStringW t;
    t.Format(L"row %d", row);
    panel->FindChildByName(L"title")->SetWindowText(t);
    ++views;
  }
  void SetRows(int rows) { m_rows = rows; notifyDataSetChanged(); }
  int views = 0;

 private:
  int m_rows;
};

struct SelLog {
  std::vector<std::pair<int, int>> changing, changed;
  int cancelAt = -2;
};

void Record(SListView* lv, SelLog& log) {
  lv->subscribeEvent<EventLVSelChanging>([&log](EventArgs* e) {
    auto* ev = static_cast<EventLVSelChanging*>(e);
    log.changing.push_back({ev->iOldSel, ev->iNewSel});
    if (ev->iNewSel == log.cancelAt) ev->bCancel = TRUE;
    return true;
  });
  lv->subscribeEvent<EventLVSelChanged>([&log](EventArgs* e) {
    auto* ev = static_cast<EventLVSelChanged*>(e);
    log.changed.push_back({ev->iOldSel, ev->iNewSel});
    return true;
  });
}

SStringW RowText(SItemPanel* p) { return p ? p->FindChildByName(L"title")->GetWindowText() : SStringW(L"<none>"); }

}  // namespace

TEST_F(KitControlsTest, ListViewScrollsTenThousandRowsWithFewPanels) {
  RowAdapter adapter(10000);  // outlives the view that holds it
  SHostWnd host(L"LAYOUT:list_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* lv = host.FindChildByName2<SListView>(L"lv");
  ASSERT_NE(lv, nullptr);
  ASSERT_TRUE(lv->SetAdapter(&adapter));
  SelLog log;
  Record(lv, log);

  // 400 px high, 40 px a row (38 + divider 2): 10 rows on screen.
  EXPECT_EQ(lv->GetVisibleItemCount(), 10);
  EXPECT_TRUE(lv->HasScrollBar(TRUE));
  EXPECT_EQ(lv->ScrollInfo(TRUE).nMax, 10000 * 40 - 2 - 1);

  // The wheel scrolls a row a notch; 4995 rows down (in a few big turns).
  for (int i = 0; i < 49; ++i) driver_->Wheel(lv, -120 * 100);
  driver_->Wheel(lv, -120 * 95);
  EXPECT_EQ(lv->GetScrollPos(TRUE), 4995 * 40);
  EXPECT_EQ(lv->GetFirstVisibleItem(), 4995);
  EXPECT_EQ(RowText(lv->GetItemPanel(4995)), L"row 4995");

  // Click row 4996, then Down four times to row 5000: the view follows.
  SItemPanel* p = lv->GetItemPanel(4996);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(driver_->ClickAt(&host, p->GetWindowRect().TopLeft() + CPoint(10, 10)));
  EXPECT_EQ(lv->GetSel(), 4996);
  EXPECT_TRUE(lv->IsFocused());
  for (int i = 0; i < 4; ++i) driver_->KeyPress(VK_DOWN);
  EXPECT_EQ(lv->GetSel(), 5000);
  std::vector<std::pair<int, int>> expect{{-1, 4996}, {4996, 4997}, {4997, 4998}, {4998, 4999}, {4999, 5000}};
  EXPECT_EQ(log.changing, expect);
  EXPECT_EQ(log.changed, expect);
  ASSERT_NE(lv->GetItemPanel(5000), nullptr);
  EXPECT_TRUE(lv->GetItemPanel(5000)->IsChecked());
  EXPECT_FALSE(lv->GetItemPanel(4999)->IsChecked());
  EXPECT_LE(lv->GetItemPanel(5000)->GetWindowRect().bottom, lv->GetClientRect().bottom);

  // Only about a screenful of panels exists, however far it scrolled.
  EXPECT_LE(lv->GetCreatedPanelCount(), 12);

  // End selects the last row; Home the first; PageDown the last visible.
  driver_->KeyPress(VK_END);
  EXPECT_EQ(lv->GetSel(), 9999);
  EXPECT_EQ(lv->GetScrollPos(TRUE), lv->GetScrollMaxPos(TRUE));
  driver_->KeyPress(VK_DOWN);
  EXPECT_EQ(lv->GetSel(), 9999);
  driver_->KeyPress(VK_HOME);
  EXPECT_EQ(lv->GetSel(), 0);
  EXPECT_EQ(lv->GetScrollPos(TRUE), 0);
  driver_->KeyPress(VK_UP);
  EXPECT_EQ(lv->GetSel(), 0);
  driver_->KeyPress(VK_NEXT);
  EXPECT_EQ(lv->GetFirstVisibleItem(), 10);
  EXPECT_EQ(lv->GetSel(), 19);
  EXPECT_LE(lv->GetCreatedPanelCount(), 12);
}

TEST_F(KitControlsTest, ListViewSelectionCancelRowClickAndDataChanges) {
  RowAdapter adapter(3);
  SHostWnd host(L"LAYOUT:list_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* lv = host.FindChildByName2<SListView>(L"lv");
  ASSERT_TRUE(lv->SetAdapter(&adapter));
  SelLog log;
  log.cancelAt = 2;
  Record(lv, log);
  EXPECT_FALSE(lv->HasScrollBar(TRUE));
  EXPECT_EQ(lv->GetVisibleItemCount(), 3);

  // A click on the row's text selects the row; a cancelled change keeps the old.
  driver_->ClickAt(&host, lv->GetItemPanel(1)->FindChildByName(L"title")->GetWindowRect().CenterPoint());
  EXPECT_EQ(lv->GetSel(), 1);
  driver_->ClickAt(&host, lv->GetItemPanel(2)->GetWindowRect().TopLeft() + CPoint(10, 10));
  EXPECT_EQ(lv->GetSel(), 1);
  EXPECT_EQ(log.changed.size(), 1u);

  // The row's button keeps its own click (its command bubbles up with its name).
  int commands = 0;
  SWindow* btn = lv->GetItemPanel(0)->FindChildByName(L"btn_row");
  btn->subscribeEvent<EventCmd>([&](EventArgs*) { ++commands; return true; });
  driver_->Click(btn);
  EXPECT_EQ(commands, 1);
  EXPECT_EQ(lv->GetSel(), 1);

  // Without notify no events fire.
  lv->SetSel(0);
  EXPECT_EQ(lv->GetSel(), 0);
  EXPECT_EQ(log.changed.size(), 1u);

  // Growing the data shows a bar; shrinking below the selection drops it.
  adapter.SetRows(50);
  EXPECT_TRUE(lv->HasScrollBar(TRUE));
  EXPECT_EQ(lv->GetVisibleItemCount(), 10);
  lv->SetSel(40);
  adapter.SetRows(20);
  EXPECT_EQ(lv->GetSel(), -1);
  adapter.SetRows(0);
  EXPECT_EQ(lv->GetVisibleItemCount(), 0);
  EXPECT_FALSE(lv->HasScrollBar(TRUE));

  // The selected row paints in its colour (a render check).
  adapter.SetRows(3);
  lv->SetSel(1);
  SBitmap* bmp = host.Snapshot();
  ASSERT_NE(bmp, nullptr);
  CRect r = lv->GetItemPanel(1)->GetWindowRect();
  EXPECT_EQ(bmp->PixelAt(r.left + 2, r.top + 2) & 0xFFFFFF, 0x3060C0u);
  CRect r0 = lv->GetItemPanel(0)->GetWindowRect();
  EXPECT_EQ(bmp->PixelAt(r0.left + 2, r0.top + 2) & 0xFFFFFF, 0xFFFFFFu);
  bmp->Release();
}

TEST_F(KitControlsTest, ListViewWithoutTemplateRefusesAdapter) {
  SHostWnd host(L"LAYOUT:list_test");
  ASSERT_TRUE(host.Create(nullptr));
  SListView bare;
  RowAdapter adapter(3);
  EXPECT_FALSE(bare.SetAdapter(&adapter));
}

TEST_F(KitControlsTest, ListViewRowsFollowAScaleChange) {
  RowAdapter adapter(100);
  SHostWnd host(L"LAYOUT:list_dp_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* lv = host.FindChildByName2<SListView>(L"lv");
  ASSERT_TRUE(lv->SetAdapter(&adapter));
  EXPECT_EQ(lv->GetItemRect(1).top, 40);
  adapter.SetRows(2);  // eight panels wait in the bin

  // At 150 % a row is 57 px and its divider 3 px, in the scroll range too.
  host.GetRoot()->SSendMessage(UM_SETSCALE, 150);
  host.UpdateLayoutNow();
  adapter.SetRows(100);
  Paint(host);
  EXPECT_EQ(lv->GetItemRect(1), CRect(0, 60, lv->GetClientRect().right, 117));
  EXPECT_EQ(lv->ScrollInfo(TRUE).nMax, 100 * 60 - 3 - 1);
  ASSERT_EQ(lv->GetVisibleItemCount(), 7);
  // Every row, also those whose panels waited in the bin, is laid out at 150 %.
  for (int row = 0; row < 7; ++row) {
    SItemPanel* p = lv->GetItemPanel(row);
    EXPECT_EQ(p->GetWindowRect(), lv->GetItemRect(row)) << row;
    EXPECT_EQ(p->FindChildByName(L"title")->GetWindowRect().left - p->GetWindowRect().left, 15) << row;
  }
  EXPECT_LE(lv->GetCreatedPanelCount(), 10);
}
