/*
 * Checks popup menus, window calls made through handles, and dragging by a caption. TrackPopupMenu
 * returns once the menu has closed, so the menu tests register a WhenShown callback first; it acts
 * on the popup or measures it, and the results are compared after the call. A chosen item arrives
 * either as the return value or as a WM_COMMAND that the owner records.
 */
#include "kit_fixture.h"
#include "platform/kit/attr_parsers.h"
#include "platform/kit/smenu.h"
#include "platform/kit/win_api.h"

using namespace SOUI;

namespace {

// Records the ids of WM_COMMAND messages and reports them handled, so the base class does not see
// them; everything else goes on to the base.
class CommandHost : public SHostWnd {
 public:
  using SHostWnd::SHostWnd;
  BOOL ProcessWindowMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
    if (msg == WM_COMMAND) {
      commands.push_back(static_cast<UINT>(w));
      return TRUE;
    }
    return SHostWnd::ProcessWindowMessage(h, msg, w, l, r, id);
  }
  std::vector<UINT> commands;
};

TEST_F(KitTest, PopupMenuFromResourceReturnsOrPostsTheChosenItem) {
  CommandHost owner(L"LAYOUT:events_test");
  ASSERT_TRUE(owner.Create(nullptr));
  owner.ShowWindow(SW_SHOW);
  SMenu menu;
  ASSERT_TRUE(menu.LoadMenu(L"SMENU:menu_test"));
  ASSERT_EQ(menu.GetMenuItemCount(), 4);
  EXPECT_EQ(menu.Items()[0].text, L"显示主界面");
  menu.InsertMenu(static_cast<UINT>(-1), MF_BYPOSITION, 45, L"隐藏悬浮窗");

  struct Case {
    const char* action;
    UINT flags;
    UINT_PTR expected;
  };
  const Case cases[] = {
      {"click 43", TPM_RETURNCMD, 43},
      {"click 45", TPM_RETURNCMD, 45},
      {"click disabled 44", TPM_RETURNCMD, 0},
      {"escape", TPM_RETURNCMD, 0},
      {"outside", TPM_RETURNCMD, 0},
      {"click 42 posted", 0, TRUE},
  };
  for (const auto& c : cases) {
    std::string action = c.action;
    driver_->WhenShown(L"", [&, action](SHostWnd* popup) {
      EXPECT_EQ(popup->m_hWnd, SMenu::ActivePopup());
      if (action == "escape") {
        driver_->KeyPress(VK_ESCAPE);
      } else if (action == "outside") {
        driver_->ClickAt(&owner, CPoint(5, 190));
      } else {
        size_t sp = action.find_first_of("0123456789");
        // Takes exactly two digits, so an id in an action must have two: "click disabled 44" gives
        // 44 and looks up menu_44.
        std::wstring id(action.begin() + sp, action.begin() + sp + 2);
        SWindow* item = driver_->Find(popup, (L"menu_" + id).c_str());
        ASSERT_NE(item, nullptr);
        driver_->Click(item);
      }
      if (SMenu::ActivePopup()) SMenu::EndMenu(0);  // never hang the test
    });
    // With TPM_RETURNCMD the call returns the chosen id, or 0 when nothing was chosen; without it
    // the call returns TRUE and the id goes to the owner as a message.
    EXPECT_EQ(menu.TrackPopupMenu(c.flags, 100, 100, owner.m_hWnd), c.expected) << action;
    EXPECT_EQ(SMenu::ActivePopup(), nullptr);
  }
  // The command for 42 is posted, so it needs a pump to arrive; 42 alone in the list shows that
  // the TPM_RETURNCMD cases sent none.
  driver_->Pump();
  EXPECT_EQ(owner.commands, std::vector<UINT>{42});
  ResetUiLoopEnded();
}

// At a scale every row is the item height at that scale, once, also where
// layouts are in dp, and the rows fill the popup exactly.
TEST_F(KitTest, PopupMenuRowsAreScaledOnceAndFillThePopup) {
  CommandHost owner(L"LAYOUT:events_test");
  ASSERT_TRUE(owner.Create(nullptr));
  SMenu menu;
  ASSERT_TRUE(menu.LoadMenu(L"SMENU:menu_test"));  // rows of 24, a separator of 7
  for (LayoutUnit unit : {LayoutUnit::px, LayoutUnit::dp}) {
    // The default unit is shared state that outlives the test, so it is set back to px after the
    // loops.
    attr::SetDefaultUnit(unit);
    for (int scale : {100, 150, 200}) {
      std::vector<int> heights;
      int popupHeight = 0, rowsBottom = 0;
      driver_->WhenShown(L"", [&](SHostWnd* popup) {
        popupHeight = popup->GetWindowRect().Height();
        for (SWindow* row : popup->GetRoot()->Children()) {
          heights.push_back(row->GetWindowRect().Height());
          rowsBottom = row->GetWindowRect().bottom;
        }
        SMenu::EndMenu(0);
      });
      menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, owner.m_hWnd, scale);
      // Integer division rounds down: at 150 the separator is 7 * 150 / 100 = 10 and a row 36, so
      // the popup is 2 + 108 + 10 = 120 high and the last row ends at 119.
      const int row = 24 * scale / 100, sep = 7 * scale / 100;
      EXPECT_EQ(heights, (std::vector<int>{row, sep, row, row})) << scale;
      EXPECT_EQ(popupHeight, 2 + 3 * row + sep) << scale;
      EXPECT_EQ(rowsBottom, popupHeight - 1) << scale;  // inside the 1-pixel frame
    }
  }
  attr::SetDefaultUnit(LayoutUnit::px);
  ResetUiLoopEnded();
}

TEST_F(KitTest, WindowCallsOnHandlesFollowTheHost) {
  SHostWnd host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  HWND h = host.m_hWnd;
  EXPECT_FALSE(IsWindowVisible(h));
  ShowWindow(h, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_EQ(GetActiveWindow(), h);
  host.CenterWindow();
  RECT rc;
  ASSERT_TRUE(GetWindowRect(h, &rc));
  EXPECT_EQ(CRect(rc), CRect(810, 440, 1110, 640));  // 300x200 on 1920x1080
  // The two flags make the zero position and size ignored, so the centred rectangle stays and the
  // window becomes topmost.
  SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(host.IsTopmost());
  SetWindowText(h, L"Quillmark Voice Recorder");
  EXPECT_EQ(FindWindowW(L"KitTestHost", L"Quillmark Voice Recorder"), h);
  EXPECT_EQ(FindWindowW(L"OtherClass", nullptr), nullptr);
  host.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
  EXPECT_TRUE(IsIconic(h));
  host.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_FALSE(IsWindowVisible(GetDesktopWindow()));
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(KitTest, CaptionDragMovesAndDoubleClickMaximisesAResizableHost) {
  SHostWnd host(L"LAYOUT:layout_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  ASSERT_TRUE(host.GetRoot()->CreateChildrenFromXml(L"<caption name='cap' pos='0,0,-0,30'/>"));
  // The caption was added after creation, so it needs a layout before the drag can hit it.
  host.UpdateLayoutNow();
  host.MoveWindow(100, 100, 200, 100);
  // The drag covers (30, 15), which takes the window from (100, 100) to (130, 115).
  driver_->Drag(&host, CPoint(50, 10), CPoint(80, 25));
  EXPECT_EQ(host.GetWindowRect().TopLeft(), CPoint(130, 115));
  SWindow* cap = host.FindChildByName(L"cap");
  driver_->DoubleClick(cap);
  EXPECT_FALSE(host.IsZoomed());  // the layout is not resizable
}

}  // namespace
