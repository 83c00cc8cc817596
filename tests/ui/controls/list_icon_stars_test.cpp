/*
 * Drives three custom controls, an icon, a star rating and a list view, inside a host window, and
 * checks their state, layout and painted pixels. SetUp registers the control classes and the two
 * star skins before it creates the host, because the layout refers to them. Tests then fetch a
 * control by name with Get, change the scale through the root with SetScale, and read back single
 * pixels of a new snapshot with Pixel. Mouse and wheel input comes from the driver or is sent
 * straight to a control as a message.
 */
#include <gtest/gtest.h>

#include "platform/kit/slistview.h"
#include "tests/ui/controls/solid_skins.h"
#include "tests/ui/controls/ui_fixture.h"
#include "ui/controls/ctrl_icon_ex.h"
#include "ui/controls/list_view_ex.h"
#include "ui/controls/stars_rating.h"

namespace {

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::CSize;
using SOUI::SCtrlIConEx;
using SOUI::SListViewEx;
using SOUI::SStarsRating;

constexpr std::uint32_t kStar = 0xFFC0C0C0, kStarOn = 0xFFFFB000;

// An element of a row that takes the wheel itself.
class SWheelTaker : public SOUI::SWindow {
  DEF_SOBJECT(SOUI::SWindow, L"wheeltaker")
 public:
  int wheels = 0;

 protected:
  // TRUE reports the wheel as handled, which is what keeps it from the list. The counter tells
  // that case apart from a wheel that never arrived.
  BOOL OnMouseWheel(UINT, short, CPoint) override {
    ++wheels;
    return TRUE;
  }
};

class Rows : public SOUI::SAdapterBase {
 public:
  int GetCount() override { return 20; }
  void GetView(int, SOUI::SItemPanel* panel, pugi::xml_node tmpl) override {
    // A panel can come back with its children already built; expanding the template into it again
    // would double them.
    if (panel->GetChildrenCount() == 0) panel->InitFromTemplate(tmpl);
  }
};

class ListIconStarsTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    auto& f = app_->GetObjectFactoryMgr();
    f.RegisterWindowClass<SCtrlIConEx>();
    f.RegisterWindowClass<SStarsRating>();
    f.RegisterWindowClass<SListViewEx>();
    f.RegisterWindowClass<SWheelTaker>();
    AddSolidSkin(L"stars_fore", 16, 16, {kStar});
    AddSolidSkin(L"stars_chosen", 16, 16, {kStarOn});
    host_ = std::make_unique<SOUI::SHostWnd>(L"LAYOUT:wnd_list_icon_stars");
    ASSERT_TRUE(host_->Create(nullptr));
    host_->ShowWindow(SW_SHOW);
    driver_->Pump();
    host_->UpdateLayoutNow();
  }
  void TearDown() override {
    if (host_) host_->DestroyWindow();
    host_.reset();
    UiControlsTest::TearDown();
  }
  template <class T>
  T* Get(const wchar_t* name) {
    T* t = host_->FindChildByName2<T>(name);
    // A fatal assertion cannot stand in a function that returns a value, so this one only records
    // the failure and null still comes back. Callers assert on the result before they use it.
    EXPECT_NE(t, nullptr) << name;
    return t;
  }
  void SetScale(int scale) {
    host_->GetRoot()->SSendMessage(SOUI::UM_SETSCALE, scale);
    host_->UpdateLayoutNow();
  }
  std::uint32_t Pixel(int x, int y) {
    SOUI::SAutoRefPtr<SOUI::SBitmap> bmp;
    bmp.Attach(host_->Snapshot());
    // 0 stands for a missing snapshot. It differs from the opaque colours the tests expect, so it
    // fails the comparison.
    return bmp ? bmp->PixelAt(x, y) : 0;
  }
  std::unique_ptr<SOUI::SHostWnd> host_;
};

// With no icon loaded this gives a default size, so a failed load shows as a mismatch and not as a
// null dereference.
CSize IconSize(SCtrlIConEx* icon) { return icon->GetIcon() ? icon->GetIcon()->Size() : CSize(); }

TEST_F(ListIconStarsTest, IconIsLoadedAtTheScaledSizeAndAgainAtEachNewScale) {
  SCtrlIConEx* icon = Get<SCtrlIConEx>(L"icon_logo");
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->IsClass(L"iconex") && icon->IsClass(L"icon"));
  EXPECT_EQ(icon->GetIconName(), L"ICON_LOGO");
  EXPECT_EQ(icon->GetBaseSize(), 24);
  struct Case {
    int scale, size;
  };
  // floor(24 x scale / 100 + 0.5)
  const Case cases[] = {{100, 24}, {150, 36}, {200, 48}, {125, 30}, {175, 42}, {110, 26}};
  // The scales go down as well as up, so each size must be worked out from the base of 24 and not
  // from the size before it. At 110 %, 26.4 + 0.5 = 26.9 is floored to 26. The control's window
  // has to follow its picture each time.
  for (const Case& c : cases) {
    SetScale(c.scale);
    EXPECT_EQ(IconSize(icon), CSize(c.size, c.size)) << c.scale;
    EXPECT_EQ(icon->GetWindowRect().Size(), CSize(c.size, c.size)) << c.scale;
  }
  // Set while at 150 %: loaded at 36 at once; 200 % then reloads at 48.
  SetScale(150);
  EXPECT_EQ(icon->SetAttribute(L"src2", L"ICON_LOGO:24"), S_OK);
  EXPECT_EQ(IconSize(icon), CSize(36, 36));
  SetScale(200);
  EXPECT_EQ(IconSize(icon), CSize(48, 48));
  EXPECT_EQ(SCtrlIConEx::ScaledSize(29, 150), 44);  // 43.5 rounds up
}

TEST_F(ListIconStarsTest, IconWithoutASizeKeepsHalfItsWidthAsTheBase) {
  SCtrlIConEx* icon = Get<SCtrlIConEx>(L"icon_nosize");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(IconSize(icon), CSize(32, 32));  // the picture's own size
  EXPECT_EQ(icon->GetBaseSize(), 16);
  // 200 % of the base 16 is 32, the size the picture already has, so only the step to 300 % (48)
  // can show that a reload took place.
  SetScale(200);
  EXPECT_EQ(IconSize(icon), CSize(32, 32));
  SetScale(300);
  EXPECT_EQ(IconSize(icon), CSize(48, 48));
}

TEST_F(ListIconStarsTest, IconFromSrcStaysAndBadNamesLeaveNoIcon) {
  SCtrlIConEx* icon = Get<SCtrlIConEx>(L"icon_logo");
  ASSERT_NE(icon, nullptr);
  // The logo loaded by the layout must not survive the failed load, although the new name is kept.
  EXPECT_NE(icon->SetAttribute(L"src2", L"NO_SUCH_ICON:24"), S_OK);
  EXPECT_EQ(icon->GetIcon(), nullptr);
  EXPECT_EQ(icon->GetIconName(), L"NO_SUCH_ICON");
  SetScale(150);  // nothing to load, nothing breaks
  EXPECT_EQ(icon->GetIcon(), nullptr);
  // An icon through the kit's "src" keeps its picture at a scale change.
  auto* fresh = new SCtrlIConEx;
  // SetScale sends its message to the root, so the control has to hang below it for the scale
  // change to concern it at all.
  host_->GetRoot()->InsertChild(fresh);
  EXPECT_EQ(fresh->SetAttribute(L"src", L"ICON:ICON_LOGO"), S_OK);
  EXPECT_EQ(IconSize(fresh), CSize(32, 32));
  SetScale(200);
  EXPECT_EQ(IconSize(fresh), CSize(32, 32));
}

TEST_F(ListIconStarsTest, StarsSizeAndDrawTheChosenCount) {
  SStarsRating* stars = Get<SStarsRating>(L"stars");
  ASSERT_NE(stars, nullptr);
  EXPECT_TRUE(stars->IsClass(L"starsrating") && stars->IsClass(L"window"));
  EXPECT_EQ(stars->GetStarCount(), 5);
  EXPECT_EQ(stars->GetChosenCount(), 1);
  // 5 x 16 + 4 x 4 plus the margin of 3 on each side.
  EXPECT_EQ(stars->GetWindowRect(), CRect(10, 60, 10 + 102, 60 + 22));
  const CRect client = stars->GetClientRect();
  EXPECT_EQ(client.TopLeft(), CPoint(13, 63));
  // The client area is (13, 63, 109, 79), the window less its margin of 3; the text rectangle lies
  // 1 px further in on each side.
  EXPECT_EQ(stars->GetTextRect(), CRect(14, 64, 108, 78));
  const int y = client.top + 8;
  // The centre of star i: the pitch is 16 + 4 = 20 and half a star is 8, so star 2 has its centre
  // 48 px from the client's left edge.
  auto starX = [&](int i) { return client.left + i * 20 + 8; };
  EXPECT_EQ(Pixel(starX(0), y), kStarOn);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(Pixel(starX(i), y), kStar) << i;
  EXPECT_EQ(Pixel(client.left + 18, y), 0xFFFFFFFFu);  // the gap
  // The attribute also takes hexadecimal, and the new count shows in the next snapshot without a
  // layout pass.
  EXPECT_EQ(stars->SetAttribute(L"starchoosenums", L"0x3"), S_OK);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Pixel(starX(i), y), i < 3 ? kStarOn : kStar) << i;
  EXPECT_EQ(stars->SetAttribute(L"stargap", L"x"), E_INVALIDARG);
  EXPECT_EQ(stars->GetGap(), 4);
}

TEST_F(ListIconStarsTest, TheChosenCountFollowsTheMouse) {
  SStarsRating* stars = Get<SStarsRating>(L"stars");
  ASSERT_NE(stars, nullptr);
  const CRect client = stars->GetClientRect();
  const int y = client.top + 8;
  // The gap counts toward the star on its left: dx 19 is past the first star's 16 px and still
  // gives 1, while dx 20 gives 2.
  struct Move {
    int dx;  // from the client's left edge
    int chosen;
  };
  // Stars 16 wide with a gap of 4: boundaries at 20, 40, 60, 80, 100.
  const Move moves[] = {{19, 1}, {20, 2}, {0, 1}, {59, 3}, {60, 4}, {95, 5},
                        {-2, 1},   // on the margin, left of the first star
                        {45, 3}};
  // The moves run both ways, so the count has to fall as well as rise. The last one leaves it at
  // 3, the value the checks after the loop rely on.
  for (const Move& m : moves) {
    driver_->MoveMouse(host_.get(), CPoint(client.left + m.dx, y));
    EXPECT_EQ(stars->GetChosenCount(), m.chosen) << m.dx;
  }
  // Beyond the last boundary nothing changes; clicks and leaving keep the count.
  stars->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(client.left + 100, y));
  EXPECT_EQ(stars->GetChosenCount(), 3);
  driver_->ClickAt(host_.get(), CPoint(client.left + 45, y));
  // Far outside the control, which ends at (112, 82).
  driver_->MoveMouse(host_.get(), CPoint(390, 290));
  EXPECT_EQ(stars->GetChosenCount(), 3);
  EXPECT_EQ(Pixel(client.left + 48, y), kStarOn);
  EXPECT_EQ(Pixel(client.left + 68, y), kStar);
  // The y coordinate plays no part.
  stars->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(client.left + 5, 1000));
  EXPECT_EQ(stars->GetChosenCount(), 1);
}

TEST_F(ListIconStarsTest, StarsWithoutASkinDrawNothingAndIgnoreTheMouse) {
  SStarsRating* stars = Get<SStarsRating>(L"stars");
  ASSERT_NE(stars, nullptr);
  stars->SetAttribute(L"starfore", L"");
  stars->SetAttribute(L"starchoosenums", L"2");
  // With the skin in place, 70 px from the edge would choose 4 (the cell from 60 to 79), so a
  // count still at 2 shows that the move was ignored.
  stars->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(stars->GetClientRect().left + 70, 70));
  EXPECT_EQ(stars->GetChosenCount(), 2);
  stars->SetAttribute(L"starchoose", L"");
  EXPECT_EQ(Pixel(stars->GetClientRect().left + 8, stars->GetClientRect().top + 8), 0xFFFFFFFFu);
}

TEST_F(ListIconStarsTest, WheelOverARowElementThatTakesItDoesNotScrollTheList) {
  SListViewEx* lv = Get<SListViewEx>(L"lv");
  ASSERT_NE(lv, nullptr);
  EXPECT_TRUE(lv->IsClass(L"listviewex") && lv->IsClass(L"listview"));
  Rows rows;
  ASSERT_TRUE(lv->SetAdapter(&rows));
  host_->UpdateLayoutNow();
  SOUI::SItemPanel* row0 = lv->GetItemPanel(0);
  ASSERT_NE(row0, nullptr);
  // The cast is unchecked: it relies on the layout giving this name to a wheeltaker element.
  auto* taker = static_cast<SWheelTaker*>(row0->FindChildByName(L"taker"));
  SOUI::SWindow* title = row0->FindChildByName(L"title");
  ASSERT_TRUE(taker && title);
  // One notch downward. The list stands at 0, so only this direction has room to scroll; an upward
  // notch would leave 0 whether or not the list received it.
  driver_->Wheel(taker, -120);
  EXPECT_EQ(taker->wheels, 1);
  EXPECT_EQ(lv->GetScrollPos(TRUE), 0);
  // Over an element that lets it go, the view scrolls.
  driver_->Wheel(title, -120);
  EXPECT_GT(lv->GetScrollPos(TRUE), 0);
  // The adapter lives on this function's stack but the list lives until TearDown, so it is
  // detached before it goes out of scope.
  lv->SetAdapter(nullptr);
}

}  // namespace
