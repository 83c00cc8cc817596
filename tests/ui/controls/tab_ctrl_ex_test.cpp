#include "ui/controls/tab_ctrl_ex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/controls/ui_fixture.h"

namespace {

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::EventArgs;
using SOUI::STabCtrlEx;

class TabCtrlExTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SOUI::STabCtrlEx>();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SOUI::STabPageEx>();
  }
  void TearDown() override {
    if (host_) host_->DestroyWindow();
    host_.reset();
    UiControlsTest::TearDown();
  }
  STabCtrlEx* Open(const wchar_t* layout, const wchar_t* name) {
    host_ = std::make_unique<SOUI::SHostWnd>(layout);
    EXPECT_TRUE(host_->Create(nullptr));
    host_->ShowWindow(SW_SHOW);
    driver_->Pump();
    host_->UpdateLayoutNow();
    auto* tab = host_->FindChildByName2<STabCtrlEx>(name);
    EXPECT_NE(tab, nullptr);
    if (tab) {
      tab->GetEventSet()->subscribeEvent<SOUI::EventTabSelChanging>([this](EventArgs* e) {
        auto* c = static_cast<SOUI::EventTabSelChanging*>(e);
        m_log.push_back("changing " + std::to_string(c->uOldSel) + "->" + std::to_string(c->uNewSel));
        if (cancel_) c->bCancel = TRUE;
        return true;
      });
      tab->GetEventSet()->subscribeEvent<SOUI::EventTabSelChanged>([this](EventArgs* e) {
        auto* c = static_cast<SOUI::EventTabSelChanged*>(e);
        m_log.push_back("changed " + std::to_string(c->uOldSel) + "->" + std::to_string(c->uNewSel));
        return true;
      });
    }
    return tab;
  }
  int OriginY(STabCtrlEx* tab) const { return tab->GetScrollView()->GetViewOrigin().y; }
  CPoint TabCenter(STabCtrlEx* tab, int i) const {
    CRect rc = tab->GetItemRect(i);
    return CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  }

  std::unique_ptr<SOUI::SHostWnd> host_;
  std::vector<std::string> m_log;
  bool cancel_ = false;
};

TEST_F(TabCtrlExTest, PagesStackInTheViewAndTheLastIsStretchedToTheView) {
  STabCtrlEx* tab = Open(L"LAYOUT:wnd_tabctrlex", L"tab_main");
  ASSERT_NE(tab, nullptr);
  // The "page" element among the pages is not a page of this control.
  ASSERT_EQ(tab->GetItemCount(), 5);
  EXPECT_EQ(tab->GetCurSel(), 0);
  const int heights[] = {300, 200, 150, 400, 500};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tab->GetItem(i)->GetPageHeight(), heights[i]) << i;
  EXPECT_EQ(tab->GetPageOffset(3), 650);
  EXPECT_EQ(tab->GetScrollView()->GetViewSize().cy, 1550);
  EXPECT_EQ(tab->GetScrollView()->GetWindowRect(), CRect(100, 0, 600, 500));
  // The pages stand in list order: page d starts 650 below the view's top.
  EXPECT_EQ(tab->GetItem(3)->GetWindowRect().top, 650);
  EXPECT_EQ(tab->GetItemRect(1), CRect(0, 40, 100, 80));
}

TEST_F(TabCtrlExTest, ClickingATabScrollsItsPageToTheTop) {
  STabCtrlEx* tab = Open(L"LAYOUT:wnd_tabctrlex", L"tab_main");
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(driver_->ClickAt(host_.get(), TabCenter(tab, 3)));
  EXPECT_EQ(tab->GetCurSel(), 3);
  EXPECT_EQ(OriginY(tab), 650);
  EXPECT_EQ(tab->GetItem(3)->GetWindowRect().top, 0);
  // Our own scrolling does not come back as a selection by hand.
  EXPECT_EQ(m_log, (std::vector<std::string>{"changing 0->3", "changed 0->3"}));

  // Without "autoItemHead" the current tab clicked again does nothing.
  tab->GetScrollView()->SetViewOrigin(CPoint(0, 700));
  m_log.clear();
  ASSERT_TRUE(driver_->ClickAt(host_.get(), TabCenter(tab, 3)));
  EXPECT_EQ(OriginY(tab), 700);
  EXPECT_TRUE(m_log.empty());

  // With it, the page comes back to the top without events.
  ASSERT_EQ(tab->SetAttribute(L"autoItemHead", L"1"), S_FALSE);
  ASSERT_TRUE(driver_->ClickAt(host_.get(), TabCenter(tab, 3)));
  EXPECT_EQ(OriginY(tab), 650);
  EXPECT_TRUE(m_log.empty());
}

TEST_F(TabCtrlExTest, ScrollingByHandSelectsThePageAtTheTop) {
  STabCtrlEx* tab = Open(L"LAYOUT:wnd_tabctrlex", L"tab_main");
  ASSERT_NE(tab, nullptr);
  struct Case { int y; int sel; };
  for (Case c : {Case{520, 2}, Case{649, 2}, Case{650, 3}, Case{0, 0}, Case{1050, 4}, Case{299, 0}, Case{300, 1}}) {
    tab->GetScrollView()->SetViewOrigin(CPoint(0, c.y));
    EXPECT_EQ(tab->GetCurSel(), c.sel) << c.y;
    // No scrolling back: the view stays where the user put it.
    EXPECT_EQ(OriginY(tab), c.y);
  }
  // The wheel over a page moves the view by "scrollSpeed" a notch.
  tab->GetScrollView()->SetViewOrigin(CPoint(0, 0));
  m_log.clear();
  for (int i = 0; i < 6; ++i) driver_->Wheel(tab->GetScrollView(), -120);
  EXPECT_EQ(OriginY(tab), 300);
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_EQ(m_log, (std::vector<std::string>{"changing 0->1", "changed 0->1"}));
}

TEST_F(TabCtrlExTest, KeysWrapAroundAndACancelledChangeKeepsTabAndView) {
  STabCtrlEx* tab = Open(L"LAYOUT:wnd_tabctrlex", L"tab_main");
  ASSERT_NE(tab, nullptr);
  tab->SetFocus();
  struct Case { UINT vk; int sel; int y; };
  const Case cases[] = {
      {VK_LEFT, 4, 1050},  // Left on the first goes to the last (origin clamped to the view)
      {VK_RIGHT, 0, 0},    // Right on the last goes to the first
      {VK_DOWN, 1, 300},   {VK_END, 4, 1050}, {VK_UP, 3, 650}, {VK_HOME, 0, 0},
  };
  for (const Case& c : cases) {
    driver_->KeyPress(c.vk);
    EXPECT_EQ(tab->GetCurSel(), c.sel) << c.vk;
    EXPECT_EQ(OriginY(tab), c.y) << c.vk;
  }
  cancel_ = true;
  m_log.clear();
  ASSERT_TRUE(driver_->ClickAt(host_.get(), TabCenter(tab, 2)));
  EXPECT_EQ(tab->GetCurSel(), 0);
  EXPECT_EQ(OriginY(tab), 0);
  EXPECT_EQ(m_log, (std::vector<std::string>{"changing 0->2"}));
  EXPECT_EQ(tab->OnGetDlgCode(), SOUI::SC_WANTARROWS);
}

TEST_F(TabCtrlExTest, HoverEventsToolTipsAndIconStates) {
  STabCtrlEx* tab = Open(L"LAYOUT:wnd_tabctrlex", L"tab_main");
  ASSERT_NE(tab, nullptr);
  std::vector<std::string> hover;
  tab->GetEventSet()->subscribeEvent<SOUI::EventTabItemHover>([&](EventArgs* e) {
    hover.push_back("hover " + std::to_string(static_cast<SOUI::EventTabItemHover*>(e)->iHover));
    return true;
  });
  tab->GetEventSet()->subscribeEvent<SOUI::EventTabItemLeave>([&](EventArgs* e) {
    hover.push_back("leave " + std::to_string(static_cast<SOUI::EventTabItemLeave*>(e)->iLeave));
    return true;
  });
  driver_->MoveMouse(host_.get(), TabCenter(tab, 1));
  driver_->MoveMouse(host_.get(), TabCenter(tab, 2));
  driver_->MoveMouse(host_.get(), CPoint(50, 450));  // the strip below the tabs
  EXPECT_EQ(hover, (std::vector<std::string>{"hover 1", "leave 1", "hover 2", "leave 2"}));
  EXPECT_EQ(tab->GetHoverItem(), -1);

  SOUI::SwndToolTipInfo info;
  ASSERT_TRUE(tab->OnUpdateToolTip(TabCenter(tab, 0), info));
  EXPECT_EQ(info.strTip, L"General settings");
  EXPECT_EQ(info.dwCookie, 0u);
  EXPECT_EQ(info.rcTarget, tab->GetItemRect(0));
  EXPECT_FALSE(tab->OnUpdateToolTip(TabCenter(tab, 1), info));  // page b has no tip
  EXPECT_FALSE(tab->GetItem(0)->OnUpdateToolTip(CPoint(300, 100), info));

  EXPECT_EQ(tab->GetIconState(2), 2);  // icon index -1: the tab's position
  EXPECT_EQ(tab->GetIconState(3), 5);  // "0x5"
  EXPECT_EQ(tab->GetItem(0)->GetTitle(), L"General");
}

TEST_F(TabCtrlExTest, AttributesParseAndRefuse) {
  STabCtrlEx* tab = Open(L"LAYOUT:wnd_tabctrlex", L"tab_main");
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->SetAttribute(L"textDir", L"vertical"), S_OK);
  EXPECT_EQ(tab->SetAttribute(L"textDir", L"Vertical"), E_INVALIDARG);
  EXPECT_EQ(tab->SetAttribute(L"TABSIZE", L"120,0x20"), S_OK);
  EXPECT_EQ(tab->GetTabWidth(), 120);
  EXPECT_EQ(tab->GetTabHeight(), 32);
  EXPECT_EQ(tab->SetAttribute(L"tabHeight", L"abc"), S_OK);
  EXPECT_EQ(tab->GetTabHeight(), 0);
  // No tab has room: nothing to hit, the strip draws nothing.
  EXPECT_EQ(tab->HitTest(CPoint(10, 10)), -1);
  // A scale change starts from the base sizes.
  tab->SetAttribute(L"tabWidth", L"100");
  tab->SetAttribute(L"tabHeight", L"40");
  tab->SSendMessage(SOUI::UM_SETSCALE, 150);
  EXPECT_EQ(tab->GetTabWidth(), 150);
  EXPECT_EQ(tab->GetTabHeight(), 60);
  tab->SSendMessage(SOUI::UM_SETSCALE, 100);
  EXPECT_EQ(tab->GetTabWidth(), 100);
  // Drawing with vertical text and tab-only offsets must not fail.
  tab->SetAttribute(L"tabHeight", L"40");
  tab->SetAttribute(L"text-y", L"4");
  driver_->Pump();
  EXPECT_TRUE(driver_->Screenshot(host_.get(), ::testing::TempDir() + "/tabctrlex.png"));
}

TEST_F(TabCtrlExTest, InsertingPagesAfterLoading) {
  STabCtrlEx* tab = Open(L"LAYOUT:wnd_tabctrlex_empty", L"tab_empty");
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->GetItemCount(), 0);
  EXPECT_EQ(tab->GetCurSel(), -1);
  EXPECT_EQ(tab->InsertItem(L"<pageex title=\"one\" height=\"100\"", -1), -1);  // does not parse
  EXPECT_EQ(tab->InsertItem(L"<page title=\"one\"/>", -1), -1);
  // The first page of an empty control is selected (with the events).
  EXPECT_EQ(tab->InsertItem(L"<pageex title=\"one\" height=\"100\"/>", -1), 0);
  EXPECT_EQ(tab->GetCurSel(), 0);
  EXPECT_EQ(m_log, (std::vector<std::string>{"changing -1->0", "changed -1->0"}));
  // A page before the current one moves the selection with its page.
  EXPECT_EQ(tab->InsertItem(L"<pageex title=\"zero\" height=\"120\"/>", 0), 0);
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_EQ(tab->GetItem(0)->GetTitle(), L"zero");
  EXPECT_EQ(tab->GetPageOffset(1), 120);
  host_->UpdateLayoutNow();
  EXPECT_EQ(tab->GetItem(1)->GetWindowRect().top, 120);
}

}  // namespace

namespace {

TEST_F(TabCtrlExTest, WithoutAScrollViewTheControlStaysEmpty) {
  ASSERT_TRUE(app_->GetObjectFactoryMgr().UnregisterFactory(SOUI::SObjectInfo{L"scrollview", SOUI::Window}));
  STabCtrlEx* tab = Open(L"LAYOUT:wnd_tabctrlex", L"tab_main");
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->GetScrollView(), nullptr);
  EXPECT_EQ(tab->GetItemCount(), 0);
  EXPECT_EQ(tab->GetCurSel(), -1);
  EXPECT_EQ(tab->InsertItem(L"<pageex title=\"one\"/>", -1), -1);
  driver_->KeyPress(VK_DOWN);
  EXPECT_TRUE(driver_->Screenshot(host_.get(), ::testing::TempDir() + "/tabctrlex_empty.png"));
}

}  // namespace
