#include <gtest/gtest.h>

#include <vector>

#include "platform/kit/host_backend.h"
#include "platform/kit/kit_cursor.h"
#include "platform/kit/win_api.h"
#include "tests/ui/controls/mclist_fixture.h"

using namespace SOUI;

namespace {

class McListGestureTest : public McListTest {
 protected:
  SMCListViewEx* OpenList(int rows) {
    lv_ = Open(L"LAYOUT:mclist/list", rows);
    if (lv_) {
      lv_->subscribeEvent<EventLVSelChanging>([this](EventArgs* e) {
        auto* ev = static_cast<EventLVSelChanging*>(e);
        changing_.push_back({ev->iOldSel, ev->iNewSel});
        return true;
      });
    }
    return lv_;
  }
  void Down(CPoint pt, WPARAM keys = 0) {
    Send(WM_MOUSEMOVE, 0, pt);
    Send(WM_LBUTTONDOWN, MK_LBUTTON | keys, pt);
  }
  void MoveHeld(CPoint pt) {
    SetCursor(pt);
    Send(WM_MOUSEMOVE, MK_LBUTTON, pt);
  }
  void Up(CPoint pt, WPARAM keys = 0) { Send(WM_LBUTTONUP, keys, pt); }
  void Click(CPoint pt, WPARAM keys = 0) {
    Down(pt, keys);
    Up(pt, keys);
    Paint();
  }
  // Where the system says the pointer is (screen coordinates of a host point).
  void SetCursor(CPoint pt) {
    POINT p{pt.x, pt.y};
    ClientToScreen(host_->m_hWnd, &p);
    static_cast<OffscreenBackend*>(app_->GetBackend())->SetCursorPos(CPoint(p.x, p.y));
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int r = from;; r += from <= to ? 1 : -1) {
      v.push_back(r);
      if (r == to) break;
    }
    return v;
  }
  SMCListViewEx* lv_ = nullptr;
  std::vector<std::pair<int, int>> changing_;
};

TEST_F(McListGestureTest, PlainShiftAndCtrlClicks) {
  ASSERT_NE(OpenList(40), nullptr);
  Click(RowPoint(lv_, 2));
  EXPECT_EQ(lv_->GetSel(), 2);
  EXPECT_TRUE(lv_->IsFocused());
  changing_.clear();

  // A plain click on another row: first to none, then to the row.
  Click(RowPoint(lv_, 3));
  EXPECT_EQ(changing_, (std::vector<std::pair<int, int>>{{2, -1}, {-1, 3}}));
  EXPECT_EQ(lv_->GetSel(), 3);
  EXPECT_EQ(Sel(), std::vector<int>{3});

  int ends = adapter_->rangeEnds;
  Click(RowPoint(lv_, 7), MK_SHIFT);
  EXPECT_EQ(Sel(), (std::vector<int>{3, 4, 5, 6, 7}));
  Click(RowPoint(lv_, 5), MK_CONTROL);
  EXPECT_EQ(Sel(), (std::vector<int>{3, 4, 6, 7}));
  EXPECT_EQ(adapter_->rangeEnds, ends + 2);
  // Shift and Ctrl leave the current row; the rows show the adapter's selection.
  EXPECT_EQ(lv_->GetSel(), 3);
  for (int r = 2; r <= 8; ++r) EXPECT_EQ(lv_->GetItemPanel(r)->IsChecked() != FALSE, adapter_->IsSelected(r)) << r;

  // A plain click on empty space clears the current row and anchors below the rows.
  adapter_->SetRows(5);
  Paint();
  changing_.clear();
  CPoint below(50, 280);
  Down(below);
  EXPECT_EQ(lv_->GetSel(), -1);
  EXPECT_TRUE(lv_->IsRubberBandActive());
  MoveHeld(RowPoint(lv_, 2));
  EXPECT_EQ(Sel(), (std::vector<int>{4, 3, 2}));
  Up(RowPoint(lv_, 2));
  EXPECT_FALSE(lv_->IsRubberBandActive());
}

TEST_F(McListGestureTest, RubberBandSelectsTheRowsItCrosses) {
  ASSERT_NE(OpenList(40), nullptr);
  int ends = adapter_->rangeEnds;
  Down(RowPoint(lv_, 2));
  EXPECT_TRUE(lv_->IsRubberBandActive());
  MoveHeld(RowPoint(lv_, 6));
  EXPECT_EQ(Sel(), Range(2, 6));
  MoveHeld(RowPoint(lv_, 1));
  EXPECT_EQ(Sel(), Range(2, 1));
  // To the right of the columns the band still follows the rows at its anchor's x.
  MoveHeld(CPoint(350, RowPoint(lv_, 4).y));
  EXPECT_EQ(Sel(), Range(2, 4));

  // Drawn as the band's colour at 64/256 of its opacity (over the selected
  // rows' #DDEEFF), edged with the colour itself.
  EXPECT_EQ(Pixel(150, RowPoint(lv_, 2).y), 0xFF0000FFu);
  std::uint32_t inside = Pixel(250, RowPoint(lv_, 3).y);
  EXPECT_EQ(inside & 0xFF, 0xFFu);
  EXPECT_NEAR(static_cast<int>((inside >> 16) & 0xFF), 0xDD * (255 - 63) / 255, 6);

  Up(RowPoint(lv_, 4));
  EXPECT_FALSE(lv_->IsRubberBandActive());
  EXPECT_EQ(adapter_->rangeEnds, ends + 1);
  EXPECT_EQ(lv_->GetSel(), 2);
  EXPECT_EQ(Sel(), Range(2, 4));
}

// As the program's task list has it: every plain press starts a band.
TEST_F(McListGestureTest, RubberBandAboveTheRowsScrollsUpToTheTop) {
  ASSERT_NE(OpenList(100), nullptr);
  lv_->SetAttribute(L"canSwapItem", L"0");
  lv_->OnScroll(TRUE, SB_THUMBPOSITION, 20 * 20);
  Paint();
  Down(RowPoint(lv_, 22));
  CPoint above(50, 10);  // over the header: the view holds the mouse
  MoveHeld(above);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 400);
  driver_->AdvanceTime(10);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 380);
  driver_->AdvanceTime(10);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 360);
  // One line every 10 ms until the top, the band still anchored at row 22.
  driver_->AdvanceTime(500);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 0);
  EXPECT_EQ(Sel(), Range(22, 0));
  Up(above);
  EXPECT_FALSE(lv_->IsRubberBandActive());
  EXPECT_EQ(Sel(), Range(22, 0));

  // Below the rows it scrolls down the same way.
  Down(RowPoint(lv_, 5));
  MoveHeld(CPoint(50, 320));
  driver_->AdvanceTime(50);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 5 * 20);
  Up(CPoint(50, 320));
}

TEST_F(McListGestureTest, LosingTheFocusEndsTheBand) {
  ASSERT_NE(OpenList(100), nullptr);
  lv_->SetAttribute(L"canSwapItem", L"0");
  lv_->OnScroll(TRUE, SB_THUMBPOSITION, 50 * 20);
  Down(RowPoint(lv_, 55));
  MoveHeld(CPoint(50, 10));
  driver_->AdvanceTime(10);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 980);
  int ends = adapter_->rangeEnds;
  lv_->KillFocus();
  EXPECT_FALSE(lv_->IsRubberBandActive());
  EXPECT_EQ(adapter_->rangeEnds, ends + 1);
  driver_->AdvanceTime(100);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 980);
  Up(CPoint(50, 10));

  // A later band starts the timer again.
  Down(RowPoint(lv_, 52));
  MoveHeld(CPoint(50, 10));
  driver_->AdvanceTime(10);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 960);
  Up(CPoint(50, 10));

  // With no rows a band scrolls nothing and selects nothing.
  adapter_->SetRows(0);
  Down(CPoint(50, 100));
  MoveHeld(CPoint(50, 10));
  driver_->AdvanceTime(50);
  EXPECT_EQ(lv_->GetScrollPos(TRUE), 0);
  EXPECT_EQ(Sel(), std::vector<int>{-1});
  Up(CPoint(50, 10));
}

TEST_F(McListGestureTest, DraggingTheSelectedRowsDropsThemOnAnotherRow) {
  ASSERT_NE(OpenList(40), nullptr);
  Click(RowPoint(lv_, 2));
  Click(RowPoint(lv_, 4), MK_SHIFT);
  ASSERT_EQ(Sel(), Range(2, 4));

  // A plain press on the current row keeps the selection; after 100 ms the
  // move is a drag with a drop line over the row below the pointer.
  Down(RowPoint(lv_, 2));
  EXPECT_FALSE(lv_->IsRubberBandActive());
  EXPECT_EQ(Sel(), Range(2, 4));
  driver_->AdvanceTime(150);
  CPoint upper8 = RowPoint(lv_, 8, -5);
  MoveHeld(upper8);
  EXPECT_TRUE(lv_->IsDragActive());
  CRect r8 = lv_->GetItemRect(8);
  EXPECT_EQ(Pixel(150, r8.top), 0xFFFF0000u);       // two red pixels at the row's top
  EXPECT_EQ(Pixel(150, r8.top + 1), 0xFFFF0000u);
  EXPECT_NE(Pixel(150, r8.top + 2), 0xFFFF0000u);
  Up(upper8);
  EXPECT_FALSE(lv_->IsDragActive());
  ASSERT_EQ(adapter_->drops.size(), 1u);
  EXPECT_EQ(adapter_->drops[0].first, 8);
  EXPECT_EQ(adapter_->drops[0].second, Range(2, 4));

  // Over the lower half the drop goes to the next row.
  Down(RowPoint(lv_, 3));
  driver_->AdvanceTime(150);
  MoveHeld(RowPoint(lv_, 8, 5));
  Up(RowPoint(lv_, 8, 5));
  ASSERT_EQ(adapter_->drops.size(), 2u);
  EXPECT_EQ(adapter_->drops[1].first, 9);

  // Onto a selected row: nothing.
  Down(RowPoint(lv_, 2));
  driver_->AdvanceTime(150);
  MoveHeld(RowPoint(lv_, 4, -5));
  Up(RowPoint(lv_, 4, -5));
  EXPECT_EQ(adapter_->drops.size(), 2u);

  // A quick click on a selected row that is not the current one leaves it alone selected.
  Paint();
  Click(RowPoint(lv_, 3));
  EXPECT_EQ(lv_->GetSel(), 3);
  EXPECT_EQ(Sel(), std::vector<int>{3});

  // With "canSwapItem" 0 a press on a selected row starts a rubber band.
  Click(RowPoint(lv_, 6), MK_SHIFT);
  ASSERT_EQ(lv_->SetAttribute(L"canSwapItem", L"0"), S_FALSE);
  Down(RowPoint(lv_, 3));
  EXPECT_TRUE(lv_->IsRubberBandActive());
  driver_->AdvanceTime(150);
  MoveHeld(RowPoint(lv_, 8));
  EXPECT_FALSE(lv_->IsDragActive());
  EXPECT_EQ(Sel(), Range(3, 8));
  Up(RowPoint(lv_, 8));
}

TEST_F(McListGestureTest, ClicksReachTheRowsOwnControls) {
  ASSERT_NE(OpenList(10), nullptr);
  SItemPanel* p = lv_->GetItemPanel(1);
  SWindow* btn = p->FindChildByName(L"btn_row");
  ASSERT_NE(btn, nullptr);
  int clicks = 0;
  btn->subscribeEvent<EventCmd>([&](EventArgs*) {
    ++clicks;
    return true;
  });
  CPoint at = btn->GetWindowRect().CenterPoint();
  Send(WM_MOUSEMOVE, 0, at);
  EXPECT_TRUE(btn->GetState() & WndState_Hover);
  Down(at);
  EXPECT_TRUE(btn->GetState() & WndState_PushDown);
  Up(at);
  EXPECT_EQ(clicks, 1);
  // Released outside, the button does not fire.
  Down(at);
  MoveHeld(CPoint(at.x + 100, at.y));
  Up(CPoint(at.x + 100, at.y));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(btn->GetState() & WndState_PushDown);
  // The row's own control gives the tip and the cursor.
  SwndToolTipInfo tip;
  ASSERT_TRUE(lv_->OnUpdateToolTip(at, tip));
  EXPECT_EQ(tip.strTip, L"run");
  EXPECT_EQ(tip.swnd, btn->GetSwnd());
  SOUI::SetCursor(nullptr);
  EXPECT_TRUE(lv_->OnSetCursor(at));
  EXPECT_EQ(SOUI::GetCursor(), LoadCursor(L"hand"));
  EXPECT_FALSE(lv_->OnUpdateToolTip(RowPoint(lv_, 1), tip));
  // Leaving the view clears the row's hover.
  Send(WM_MOUSEMOVE, 0, at);
  host_->SendMessage(WM_MOUSELEAVE);
  EXPECT_FALSE(p->GetState() & WndState_Hover);
  EXPECT_FALSE(btn->GetState() & WndState_Hover);
}

}  // namespace
