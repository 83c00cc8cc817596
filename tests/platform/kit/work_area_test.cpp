// Windows keep to the work area of their monitor: one larger than the area
// is drawn at a smaller scale with all its buttons on the screen, one placed
// off the area is moved onto it; the kit's own pop-ups place themselves.
#include "kit_fixture.h"
#include "platform/kit/attr_parsers.h"
#include "platform/kit/work_area_fit.h"

using namespace SOUI;

namespace {

TEST(FitToWorkArea, ShrinksTheScaleUntilTheWindowFitsThenMovesItOntoTheArea) {
  const CRect fullHd(0, 0, 1920, 1080);
  const struct Case {
    const char* what;
    CRect window;
    int scale;
    bool rescalable;
    CRect area;
    int wantScale;
    CRect want;
  } cases[] = {
      {"fits and stays", CRect(100, 50, 800, 678), 100, true, fullHd, 100, CRect(100, 50, 800, 678)},
      // 700 x 628 dp at 200 %: 1256 px do not fit 1080, 172 % (1081) neither, 171 % does;
      // the centre stays where it was.
      {"too tall at 200", CRect(260, -88, 1660, 1168), 200, true, fullHd, 171, CRect(361, 3, 1558, 1077)},
      // The same at 150 % on a 1366 x 768 screen with a 30 px panel: 118 % is 742 px high, 117 % fits.
      {"too tall at 150", CRect(0, 0, 1050, 942), 150, true, CRect(0, 30, 1366, 768), 117, CRect(115, 33, 934, 768)},
      {"off the right and bottom", CRect(1800, 1000, 2200, 1300), 100, true, fullHd, 100, CRect(1520, 780, 1920, 1080)},
      {"above a top panel", CRect(40, 0, 440, 300), 150, true, CRect(0, 32, 1920, 1080), 150, CRect(40, 32, 440, 332)},
      // A layout in pixels keeps its scale and is cut to the area.
      {"pixels", CRect(0, 0, 800, 1200), 200, false, fullHd, 200, CRect(0, 0, 800, 1080)},
      // No scale small enough: the smallest, and the rest cut.
      {"tiny screen", CRect(0, 0, 1400, 1256), 200, true, CRect(0, 0, 320, 240), kMinFitScale, CRect(0, 0, 320, 240)},
      {"at another monitor", CRect(2000, -50, 2600, 450), 100, true, CRect(1920, 0, 3200, 1024), 100,
       CRect(2000, 0, 2600, 500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SWorkAreaFit fit = FitToWorkArea(c.window, c.scale, c.rescalable, c.area);
    EXPECT_EQ(fit.scale, c.wantScale);
    EXPECT_EQ(fit.rect, c.want) << fit.rect.left << "," << fit.rect.top << " " << fit.rect.Width() << "x"
                                << fit.rect.Height();
  }
}

class WorkAreaTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    attr::SetDefaultUnit(LayoutUnit::dp);
  }
  void TearDown() override {
    attr::SetDefaultUnit(LayoutUnit::px);
    KitTest::TearDown();
  }
  // The tall dialog at `scale`, its rectangle grown around its centre as a
  // program scales a window to the screen's DPI.
  void ScaleAsTheProgramDoes(SHostWnd& host, int scale) {
    const CRect rc = host.GetWindowRect();
    host.GetRoot()->SSendMessage(UM_SETSCALE, scale);
    const int w = rc.Width() * scale / 100, h = rc.Height() * scale / 100;
    const CPoint c = rc.CenterPoint();
    host.SetWindowPos(nullptr, c.x - w / 2, c.y - h / 2, w, h, SWP_NOZORDER);
  }
  static bool Inside(const CRect& inner, const CRect& outer) { return (inner & outer) == inner && !inner.IsRectEmpty(); }
};

TEST_F(WorkAreaTest, ATallDialogAtTwiceTheScaleIsShownSmallerWithItsButtonsOnTheScreen) {
  Backend()->SetScreens({CRect(0, 0, 1920, 1080), CRect(1920, 0, 3200, 1024)});
  Backend()->SetWorkAreas({CRect(0, 0, 1920, 1040), CRect(1920, 0, 3200, 1024)});
  for (const CPoint at : {CPoint(610, 226), CPoint(2200, 200)}) {
    SCOPED_TRACE(at.x);
    SHostWnd host(L"LAYOUT:tall_dialog");
    ASSERT_TRUE(host.Create(nullptr, at.x, at.y, 0, 0));
    ScaleAsTheProgramDoes(host, 200);
    ASSERT_EQ(host.GetWindowRect().Height(), 1256);
    host.ShowWindow(SW_SHOWNORMAL);

    const CRect window = host.GetWindowRect();
    const CRect area = at.x < 1920 ? CRect(0, 0, 1920, 1040) : CRect(1920, 0, 3200, 1024);
    // The largest scale that fits the area's 1040 or 1024 pixels.
    const bool first = at.x < 1920;
    EXPECT_EQ(host.GetScale(), first ? 165 : 163);
    EXPECT_EQ(window.Size(), first ? CSize(1155, 1037) : CSize(1141, 1024));
    EXPECT_TRUE(Inside(window, area)) << window.left << "," << window.top;
    for (const wchar_t* name : {L"btn_ok", L"btn_no", L"txt_top"}) {
      SWindow* w = host.FindChildByName(name);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(Inside(w->GetWindowRect(), host.GetClientRect())) << name;
    }
    EXPECT_EQ(host.FindChildByName(L"btn_ok")->GetWindowRect().Height(), first ? 53 : 52);  // 32 dp
  }
}

TEST_F(WorkAreaTest, AWindowShownOrCentredOffTheAreaComesOnAndPopUpsAndOptedOutOnesStayWhereTheyAre) {
  Backend()->SetScreens({CRect(0, 0, 1366, 768)});
  Backend()->SetWorkAreas({CRect(0, 0, 1366, 738)});
  const CRect corner(1366 - 160, 738 - 90, 1366, 738);
  SHostWnd shown(L"LAYOUT:dlg_modal");
  ASSERT_TRUE(shown.Create(nullptr, 1300, 700, 0, 0));
  shown.ShowWindow(SW_SHOW);
  EXPECT_EQ(shown.GetWindowRect(), corner);

  // One that opts out keeps its place, also as the owner a dialog is centred on.
  SHostWnd owner(L"LAYOUT:host_attrs");
  ASSERT_TRUE(owner.Create(nullptr, 1300, 700, 0, 0));
  EXPECT_FALSE(owner.KeepsOnScreen());
  owner.ShowWindow(SW_SHOWNOACTIVATE);
  EXPECT_EQ(owner.GetWindowRect().TopLeft(), CPoint(1300, 700));
  SHostWnd dialog(L"LAYOUT:dlg_modal");
  ASSERT_TRUE(dialog.Create(owner.m_hWnd, 0, 0, 0, 0));
  dialog.ShowWindow(SW_SHOW);
  dialog.CenterWindow(owner.m_hWnd);
  EXPECT_EQ(dialog.GetWindowRect(), corner);

  // A kit pop-up (a tool window) places itself.
  SHostWnd popup(L"LAYOUT:dlg_modal");
  ASSERT_TRUE(popup.Create(nullptr, WS_POPUP, WS_EX_TOOLWINDOW, 1300, 740, 0, 0));
  popup.ShowWindow(SW_SHOWNOACTIVATE);
  EXPECT_EQ(popup.GetWindowRect().TopLeft(), CPoint(1300, 740));
}

}  // namespace
